/*
 * Turns string files into a map from label to text and answers lookups with the escapes in a text
 * filled in. Loading reads the file, inflates it when it begins with the compressed magic, then
 * scans the text for rows and cells without an XML parser and adds a label and value for each
 * usable row. A lookup copies the stored text, replaces its percent escapes with arguments or
 * other labels' texts, and gives a fixed placeholder when an escape can't be resolved. Adding rows
 * starts a new paste allowance, which later lookups draw down.
 */
#include "engine/platform/stringtable.h"

#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <zlib.h>

namespace ZB50 {

namespace {

constexpr char kStartupStrings[] = "strings.xml";
// The marks leave out the closing '>' so that tags with attributes match too.
constexpr std::string_view kRowMark = "<Row";
constexpr std::string_view kCellMark = "<Data";

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 10 27 00 00
// (hex) gives 10000.
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void LogRefused(const TString& name, const char* reason) {
    LogLine(FormatTyped(TString("String table %s refused: %s"), name, TString(reason)));
}

// XML character data as TinyXML decodes it: the five named entities and
// numeric references in UTF-8; any other "&" stays as it is.
std::string DecodeCellText(std::string_view raw) {
    static const struct {
        std::string_view text;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            // Text up to the next '&' is copied in one piece; without another '&', find gives npos
            // and min turns that into the end of the cell.
            const size_t amp = std::min(raw.find('&', i), raw.size());
            out.append(raw.substr(i, amp - i));
            i = amp;
            continue;
        }
        std::string_view rest = raw.substr(i);
        if (rest.size() > 2 && rest[1] == '#') {
            // The reference is its digits and the ';' right after them: the
            // first other character ends the search (a search for the ';'
            // from every open "&#" would cost the square of the cell).
            bool hex = rest[2] == 'x';
            // Only a small 'x' marks hexadecimal. "&#X41;" therefore has no digits at this place
            // and is kept as plain text.
            size_t digitsAt = hex ? 3 : 2;
            size_t end = digitsAt;
            uint32_t code = 0;
            for (; end < rest.size(); ++end) {
                char c = rest[end];
                int digit = c >= '0' && c <= '9'          ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
                if (digit < 0) break;
                // Larger than any character: dropped below.
                if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            // At least one digit and the ';' are required. For "&#65;" end stops at 4, code is 65,
            // 'A' is written and i moves on by 5.
            if (end > digitsAt && end < rest.size() && rest[end] == ';') {
                char utf8[4];
                // A reference to character 0 is consumed but writes nothing, so it can't put a
                // terminator into the text.
                int n = code ? EncodeUtf8(code, utf8) : 0;
                out.append(utf8, static_cast<size_t>(n));
                i += end + 1;
                continue;
            }
        }
        bool named = false;
        // Every name starts with a letter.
        if (rest.size() > 1 && rest[1] != '#') {
            for (const auto& entity : kEntities) {
                // What was decoded is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
                if (rest.starts_with(entity.text)) {
                    out += entity.c;
                    i += entity.text.size();
                    named = true;
                    break;
                }
            }
        }
        // Only the '&' itself is copied here; the next round takes the characters after it as
        // ordinary text.
        if (!named) out += raw[i++];
    }
    return out;
}

// The text of the first cell at or after pos within a row; advances pos.
bool NextCell(std::string_view row, size_t& pos, std::string& cell) {
    size_t mark = row.find(kCellMark, pos);
    if (mark == std::string_view::npos) return false;
    // The '>' is searched behind the mark, which skips the tag's attributes. The text then runs to
    // the next '<', or to the end of the row when there is none.
    size_t open = row.find('>', mark + kCellMark.size());
    if (open == std::string_view::npos) return false;
    size_t close = row.find('<', open + 1);
    if (close == std::string_view::npos) close = row.size();
    cell = DecodeCellText(row.substr(open + 1, close - open - 1));
    // pos stays on the '<' that ended this cell, so the next call can't find the same cell again.
    // When no cell is found, pos and cell are left as they were.
    pos = close;
    return true;
}

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Spaces are kept, so "Füße 5" becomes "xxxx x" although it takes eight bytes.
void ReplaceCharactersWithX(std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One 'x' a character, as the engine's text counts them.
    for (const char* p = text.c_str(); *p != 0;)
        out += NextUtf8Char(p) == ' ' ? ' ' : 'x';
    text = std::move(out);
}

} // namespace

// ---- loading -----------------------------------------------------------------

int InflateLimited(const uint8_t* in, size_t inSize, size_t limit, std::vector<uint8_t>& out) {
    // The buffer starts near what the stream can yield at a common ratio and
    // doubles as it fills, so a header's claim alone allocates nothing.
    constexpr size_t kFirstChunk = 64u << 10;
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    z.next_in = const_cast<Bytef*>(in);
    // zlib counts input in a uInt, which can be narrower than size_t, hence the cap.
    z.avail_in = static_cast<uInt>(std::min<size_t>(inSize, UINT32_MAX));
    int rc = Z_OK;
    size_t used = 0;
    while (rc == Z_OK) {
        if (used == out.size()) {
            if (used >= limit) break;
            // With a limit of 100000 the buffer is first 65536 bytes, then 100000: doubling would
            // give 131072, and min holds it to the limit.
            out.resize(std::min(limit, std::max(kFirstChunk, used * 2)));
        }
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - used, UINT32_MAX));
        const uInt room = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        // The drop in avail_out is the number of bytes written by this call. used must be exact,
        // since it is both the next write position and the final length.
        used += room - z.avail_out;
    }
    if (rc == Z_OK) {
        // The limit is reached: a whole stream only if nothing more comes out.
        Bytef probe = 0;
        // The output may be exactly full while inflate has yet to read the end of the stream. One
        // spare byte lets it finish; if that byte gets filled, the stream is longer than the
        // limit.
        z.next_out = &probe;
        z.avail_out = 1;
        rc = inflate(&z, Z_NO_FLUSH) == Z_STREAM_END && z.avail_out == 1 ? Z_STREAM_END : Z_BUF_ERROR;
    }
    inflateEnd(&z);
    // Trimmed on failure too, so the caller can use the part that did come out.
    out.resize(used);
    if (rc == Z_STREAM_END) return Z_OK;
    // Input that ends before the stream does is damaged, as zlib's one-call
    // uncompress reports it.
    if (rc == Z_NEED_DICT || (rc == Z_BUF_ERROR && used < limit)) return Z_DATA_ERROR;
    // Z_BUF_ERROR gets here only with the limit reached and the stream not finished; other zlib
    // errors pass through unchanged.
    return rc;
}

bool TStringTable::Load(const TString& name) {
    auto file = std::make_unique<TFile>();
    if (!file->Open(name, kFileRead)) {
        // A missing table is the caller's to report; one that is there but
        // no file is not.
        if (file->GetOpenRefusal() != TOpenRefusal::kMissing)
            LogRefused(name, DescribeOpenRefusal(file->GetOpenRefusal()));
        return false;
    }
    // The open file's own size, checked before anything is allocated for it.
    const int32_t size = file->GetSize();
    if (size < 0 || static_cast<uint32_t>(size) > kStringFileMaxBytes) {
        LogRefused(name, "the file is too large");
        return false;
    }
    // The extra byte keeps data() non-null for an empty file, which LoadBytes would otherwise turn
    // down; such a file loads as a table without rows.
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1, 0);
    int32_t got = file->Read(bytes.data(), size);
    file.reset();
    return LoadBytes(bytes.data(), static_cast<size_t>(got > 0 ? got : 0), name);
}

bool TStringTable::Reload(const TString& name) {
    // The old rows go first, so a failed reload leaves the table empty. Load alone adds to what is
    // there.
    mTable.clear();
    return Load(name);
}

bool TStringTable::LoadBytes(const uint8_t* bytes, size_t size, const TString& name) {
    if (!bytes) return false;
    // Without the magic the bytes are taken as plain text, up to the first zero byte if there is
    // one.
    if (size < 4 || std::memcmp(bytes, kCompressedStringMagic, 4) != 0) {
        const char* text = reinterpret_cast<const char*>(bytes);
        AddRows(text, strnlen(text, size));
        return true;
    }
    if (size < kCompressedStringHeaderSize) {
        LogRefused(name, "its compressed header is cut short");
        return false;
    }
    uint32_t packed = ReadLE32(bytes + 4);
    // Subtracting the header size below can't wrap around, because shorter input has already been
    // refused.
    uint32_t unpacked = ReadLE32(bytes + 8);
    // Both sizes are checked before anything is allocated for them.
    if (packed > size - kCompressedStringHeaderSize) {
        LogRefused(name, "its compressed size runs past the end of the file");
        return false;
    }
    if (unpacked > kStringFileMaxBytes) {
        LogRefused(name, "its uncompressed size is too large");
        return false;
    }
    std::vector<uint8_t> text;
    // The header's uncompressed size is the output limit, so a stream that holds more than it
    // claims is cut there.
    int rc = InflateLimited(bytes + kCompressedStringHeaderSize, packed, unpacked, text);
    if (rc != Z_OK) {
        // What did come out is still used.
        LogLine(FormatTyped(TString("String table %s: compressed text is damaged (zlib %d), %u bytes used"),
                            name, rc, static_cast<unsigned>(text.size())));
    }
    // Taken before the terminator is added, so the added zero is never counted as text. The added
    // byte also gives a non-null pointer when nothing came out.
    const size_t produced = text.size();
    text.push_back(0);
    const char* start = reinterpret_cast<const char*>(text.data());
    AddRows(start, strnlen(start, produced));
    return true;
}

void TStringTable::Clear() {
    mTable.clear();
    ResetPasteBudget();
}

// These three belong together: clearing the labels without the total would charge the same texts
// twice.
void TStringTable::ResetPasteBudget() {
    mCharged.clear();
    mTablePasted = 0;
    mTableSpent = false;
}

void TStringTable::AddRows(const char* text, size_t length) {
    ResetPasteBudget();
    std::string_view all(text, length);
    size_t rowStart = all.find(kRowMark);
    while (rowStart != std::string_view::npos) {
        // A row reaches to the next row mark, or to the end of the text for the last one; closing
        // tags are not looked at.
        size_t next = all.find(kRowMark, rowStart + kRowMark.size());
        std::string_view row =
            all.substr(rowStart, next == std::string_view::npos ? std::string_view::npos : next - rowStart);
        size_t pos = 0;
        std::string label, value;
        // The first cell is the label, the second the value, and further cells are ignored. A row
        // without cells is skipped, and one with only a label stores an empty text. A label seen
        // again replaces the earlier value, so load order decides which text wins.
        if (NextCell(row, pos, label)) {
            if (!NextCell(row, pos, value)) value.clear();
            mTable[TString(label.c_str(), static_cast<int32_t>(label.size()))] =
                TString(value.c_str(), static_cast<int32_t>(value.size()));
        }
        rowStart = next;
    }
}

// ---- lookup ------------------------------------------------------------------

const TString* TStringTable::Find(const TString& label) const {
    auto it = mTable.find(label);
    return it == mTable.end() ? nullptr : &it->second;
}

bool TStringTable::GetRaw(const TString& label, TString* text) const {
    const TString* found = Find(label);
    if (!found) return false;
    if (text) *text = *found;
    return true;
}

TString TStringTable::GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5) {
    // All five are handed over, so "%5%" passes the range check in Resolve and pastes whatever a5
    // holds.
    const TString args[kMaxStringArguments] = {a1, a2, a3, a4, a5};
    return Lookup(label, kMaxStringArguments, args);
}

TString TStringTable::Lookup(const TString& label, int argCount, const TString* args) {
    TString result;
    // Cleared for each lookup, because a refusal by an earlier label must not silence the log line
    // for this one.
    mRefusedQuietly = false;
    if (Resolve(label, argCount, args, result)) return result;
    if (!mQuiet && !mRefusedQuietly) LogLine(TString(" ##### : Missing string for label '") + label + "'");
    return TString(kMissingString);
}

bool TStringTable::Resolve(const TString& label, int argCount, const TString* args, TString& resolved) {
    TString raw;
    if (!GetRaw(label, &raw)) return false;
    // Without an argument array every numbered escape fails the range check below.
    if (!args) argCount = 0;
    std::string_view text(raw.c_str(), static_cast<size_t>(raw.ByteLength()));
    std::string out;
    size_t pasted = 0;
    // A label's first lookup since the load counts against the table's bound,
    // what it pasted included when it fails.
    const bool first =
        mCharged.insert(std::string(label.c_str(), static_cast<size_t>(label.ByteLength()))).second;
    // Labels' texts and arguments pasted in, within one bound for the text
    // and one for the table.
    auto paste = [&](std::string_view piece) {
        // Only pasted pieces are counted, not the label's own literal text. The total includes the
        // piece at hand before the check, so nothing over the bound reaches out.
        pasted += piece.size();
        if (pasted > kStringMaxPastedBytes) {
            LogLine(FormatTyped(TString("String %s refused: its escapes paste more than %u bytes"), label,
                                static_cast<unsigned>(kStringMaxPastedBytes)));
            return false;
        }
        if (first) {
            // Written as a subtraction so that the sum can't overflow; mTablePasted grows only
            // after this check and so never exceeds the maximum.
            if (piece.size() > kStringTableMaxPastedBytes - mTablePasted) {
                // Once per load: a table of many such labels would otherwise log each.
                if (!mTableSpent)
                    LogLine(
                        FormatTyped(TString("String %s refused: the table's texts have pasted more than %u "
                                            "bytes since it was loaded; later ones give #####"),
                                    label, static_cast<unsigned>(kStringTableMaxPastedBytes)));
                mTableSpent = true;
                // Set on every such refusal, not just the logged one, so that Lookup doesn't
                // report the label as missing.
                mRefusedQuietly = true;
                return false;
            }
            mTablePasted += piece.size();
        }
        out += piece;
        return true;
    };
    auto textOf = [](const TString& t) {
        return std::string_view(t.c_str(), static_cast<size_t>(t.ByteLength()));
    };
    // Byte by byte: '%' never occurs inside a UTF-8 sequence.
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        size_t close = text.find('%', i + 1);
        std::string_view name;
        size_t next;
        if (close == std::string_view::npos) {
            LogLine(TString("Non-matched percent (%) escape found in string ") + label + ", '" + raw + "'");
            // In "100%" nothing follows the percent, so the name is empty and a plain '%' is
            // written.
            name = text.substr(i + 1);
            next = i + 1;
        } else {
            name = text.substr(i + 1, close - i - 1);
            next = close + 1;
        }
        // Two percents in a row enclose an empty name and stand for one '%'.
        if (name.empty()) {
            out += '%';
        } else if (AllDigits(name)) {
            // Capped at one above the maximum at each digit, so a long number can't overflow:
            // "%999%" gives 6, which fails the check against five arguments.
            int n = 0;
            for (char digit : name)
                n = std::min(n * 10 + (digit - '0'), kMaxStringArguments + 1);
            if (n < 1 || n > argCount) return false;
            std::string_view arg(args[n - 1].c_str(), static_cast<size_t>(args[n - 1].ByteLength()));
            // Only a leading '%' makes an argument special, so "50%" is pasted as it is. The empty
            // test must come first, as arg[0] needs a character.
            if (arg.empty() || arg[0] != '%') {
                if (!paste(arg)) return false;
            } else if (arg == "%%") {
                out += '%';
            } else if (arg.size() > 2 && arg.back() == '%') {
                // An argument such as "%OK%" names a label: its inner two characters are looked up
                // and that label's text is pasted instead.
                std::string inner(arg.substr(1, arg.size() - 2));
                const TString* value = Find(TString(inner.c_str()));
                if (!value || !paste(textOf(*value))) return false;
            } else {
                return false;
            }
        } else {
            // A pasted text goes straight to out and its own escapes are not expanded, so labels
            // naming each other can't loop. An unknown name fails the whole text.
            std::string inner(name);
            const TString* value = Find(TString(inner.c_str(), static_cast<int32_t>(inner.size())));
            if (!value || !paste(textOf(*value))) return false;
        }
        i = next;
    }
    // Negative means the setting has not been read yet; the answer is then kept, which spares
    // later lookups the read.
    if (mStringTest < 0) {
        TString setting;
        mStringTest = ReadFileLayerSetting("stringtest", &setting) && setting.ToInt() != 0 ? 1 : 0;
    }
    if (mStringTest == 1) ReplaceCharactersWithX(out);
    resolved = TString(out.c_str(), static_cast<int32_t>(out.size()));
    return true;
}

void TStringTable::CollectFlashStrings(std::vector<TString>& out) const {
    // The caller's list may already hold entries, so the change in size tells whether a "FLASH_"
    // label was found. The second pass runs only when there was none.
    size_t before = out.size();
    for (const auto& [label, text] : mTable)
        if (std::strncmp(label.c_str(), "FLASH_", 6) == 0) out.push_back(label);
    if (out.size() != before) return;
    for (const auto& [label, text] : mTable) {
        int a = 0, b = 0;
        // One number is enough: "flash07_12" converts two, "flash7" converts one, and "flashy"
        // none.
        if (std::sscanf(label.c_str(), "flash%2d_%2d", &a, &b) != 0) out.push_back(label);
    }
}

// ---- start-up ----------------------------------------------------------------

bool LoadStartupStringTables(TStringTable& table) {
    // The main table comes first because Reload empties the map; the files found afterwards add
    // rows and replace texts of the same label.
    bool loaded = table.Reload(kStartupStrings);
    for (const char* prefix : {"user:", "common:"}) {
        size_t prefixBytes = std::strlen(prefix);
        TString name;
        while (ListFolderFiles(prefix, name, false)) {
            const char* own = name.c_str() + prefixBytes;
            // The name must begin with "string" after the prefix, while ".xml" may stand anywhere
            // in it. A failed load here doesn't change the result, which speaks for the main table
            // alone.
            if (std::strncmp(own, "string", 6) == 0 && std::strstr(own, ".xml")) table.Load(name);
        }
    }
    return loaded;
}

} // namespace ZB50

#pragma once

// Texts shown to the player, looked up by label. Tables are read from
// spreadsheets saved as XML ("<Row" ... "<Data ...>label<" ... "<Data
// ...>text<"), plain or compressed ("ZXML": compressed size, uncompressed
// size, zlib stream). A text's "%" escapes insert arguments ("%1%" to "%5%"),
// other labels' raw texts ("%label%") or a percent sign ("%%").

#include "engine/platform/keyedhash.h"
#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace ZB50 {

// What a failed lookup gives.
constexpr char kMissingString[] = "#####";
constexpr char kCompressedStringMagic[] = "ZXML";
constexpr size_t kCompressedStringHeaderSize = 12;
// Larger string files, or texts that claim to uncompress larger, are refused:
// a table keeps a few hundred bytes per row, so this bounds it near 250 MB.
constexpr uint32_t kStringFileMaxBytes = 16u << 20;
constexpr int kMaxStringArguments = 5;
// What the escapes of one looked-up text may paste in all (labels' texts and
// arguments); a text whose escapes ask for more is refused, so that many
// references to one long label cannot ask for gigabytes.
constexpr size_t kStringMaxPastedBytes = 1u << 20;
// What the lookups of a table may paste in all from one load (or clearing) to
// the next, each label counted at its first lookup only: a table of many
// labels each pasting near the bound is refused past this, not copied whole.
constexpr size_t kStringTableMaxPastedBytes = 16u << 20;

// Inflates a zlib stream into out, which grows with what the stream yields,
// never past limit bytes (whatever the stream's header or a caller claims).
// The zlib result: Z_OK for a whole stream, Z_BUF_ERROR when it reached the
// limit or was cut short, another code when damaged; out holds what came out.
int InflateLimited(const uint8_t* in, size_t inSize, size_t limit, std::vector<uint8_t>& out);

class TStringTable {
public:
    // Adds the rows of a file (later rows replace texts of labels already
    // present). False when the file cannot be opened or is refused.
    bool Load(const TString& name);
    // Empties the table, then Load.
    bool Reload(const TString& name);
    // Adds the rows of a file's bytes; the name is for log lines.
    bool LoadBytes(const uint8_t* bytes, size_t size, const TString& name);

    // Lookup with up to five arguments (missing ones empty).
    TString GetString(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                      const TString& a3 = TString(), const TString& a4 = TString(),
                      const TString& a5 = TString());
    // The resolved text of a label, or "#####" (logged unless quiet).
    TString Lookup(const TString& label, int argCount, const TString* args);

    // Labels beginning with "FLASH_" in table order; without any, those that
    // read as "flash%2d_%2d".
    void CollectFlashStrings(std::vector<TString>& out) const;

    void SetQuiet(bool quiet) { mQuiet = quiet; }
    bool IsQuiet() const { return mQuiet; }
    void Clear();
    size_t GetCount() const { return mTable.size(); }
    // The raw text of a label; false when absent.
    bool GetRaw(const TString& label, TString* text) const;

private:
    bool Resolve(const TString& label, int argCount, const TString* args, TString& result);
    const TString* Find(const TString& label) const;
    void AddRows(const char* text, size_t length);
    void ResetPasteBudget();

    std::map<TString, TString> mTable;
    // Labels looked up since the last load, and what their lookups pasted.
    std::unordered_set<std::string, TKeyedHash> mCharged;
    size_t mTablePasted = 0;
    bool mTableSpent = false;     // the bound was reached (and logged)
    bool mRefusedQuietly = false; // the last lookup was refused past it
    bool mQuiet = false;
    int mStringTest = -1; // the setting "stringtest", read at the first found text
};

// The start-up loads: "strings.xml", then the files directly in the user
// folder, then in the common folder, whose own names begin with "string" and
// contain ".xml". True when "strings.xml" loaded.
bool LoadStartupStringTables(TStringTable& table);

} // namespace ZB50

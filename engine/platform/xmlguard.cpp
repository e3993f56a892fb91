#include "engine/platform/xmlguard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

// Where TinyXML's parse returns null: it stops there.
constexpr std::size_t kStop = SIZE_MAX;

// TinyXML's character classes: every byte past ASCII is a letter.
bool IsSpace(unsigned char c) {
    return std::isspace(c) != 0 || c == '\n' || c == '\r';
}
bool IsNameStart(unsigned char c) {
    return c >= 127 || std::isalpha(c) != 0 || c == '_';
}
bool IsNameChar(unsigned char c) {
    return c >= 127 || std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

enum class TKind { kElement, kDeclaration, kComment, kCData, kUnknown };

// Follows TinyXML's parser (UTF-8, white space condensed or not: the
// positions are the same) step by step, counting what it would build. Every
// position past the text reads as zero, as TinyXML's padded copy does, and
// kStop reads as zero too.
class TXmlScan {
public:
    TXmlScan(std::string_view text, const TXmlLimits& limits) : mText(text), mLimits(limits) {}

    std::string Run() {
        std::size_t p = SkipSpace(0);
        while (At(p) != 0) {
            p = SkipSpace(p);
            if (At(p) != '<') break;
            const TKind kind = Identify(p);
            const std::size_t start = p;
            if (kind == TKind::kElement) {
                p = Element(p);
            } else {
                Count(p, 1);
                p = Other(kind, p);
            }
            if (!mRefusal.empty()) break;
            // Where the parse would fail, the scan stops; failing closed, a
            // node it could not follow to its end is refused rather than
            // trusted to stop TinyXML where it stopped the scan.
            if (p == kStop) {
                Refuse(start, "markup that does not parse to its end");
                break;
            }
            p = SkipSpace(p);
        }
        return mRefusal;
    }

    const TXmlShape& Shape() const { return mShape; }

private:
    unsigned char At(std::size_t p) const {
        return p < mText.size() ? static_cast<unsigned char>(mText[p]) : 0;
    }

    bool Starts(std::size_t p, std::string_view tag, bool anyCase = false) const {
        for (std::size_t i = 0; i < tag.size(); ++i) {
            const unsigned char c = At(p == kStop ? p : p + i);
            if (c == 0) return false;
            const unsigned char t = static_cast<unsigned char>(tag[i]);
            if (c != t && !(anyCase && c < 128 && std::tolower(c) == std::tolower(t))) return false;
        }
        return true;
    }

    // SkipWhiteSpace, byte-order marks included.
    std::size_t SkipSpace(std::size_t p) const {
        if (At(p) == 0) return kStop;
        for (;;) {
            const unsigned char c = At(p);
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                ++p;
            } else if (c == 0xEF && ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) ||
                                     (At(p + 1) == 0xBF && (At(p + 2) == 0xBE || At(p + 2) == 0xBF)))) {
                p += 3;
            } else if (c != 0 && IsSpace(c)) {
                ++p;
            } else {
                return p;
            }
        }
    }

    std::size_t Name(std::size_t p) const {
        if (!IsNameStart(At(p)) || At(p) == 0) return kStop;
        while (At(p) != 0 && IsNameChar(At(p)))
            ++p;
        return p;
    }

    // GetChar: a multi-byte sequence goes by its lead byte alone.
    std::size_t Char(std::size_t p) const {
        const int length = TiXmlBase::utf8ByteTable[At(p)];
        if (length == 1) return At(p) == '&' ? Entity(p) : p + 1;
        return length > 0 ? p + static_cast<std::size_t>(length) : kStop;
    }

    // GetEntity. A character reference reaches for the next ';' anywhere on;
    // one that fails ends the parse, so every byte is reached once.
    std::size_t Entity(std::size_t p) const {
        if (At(p + 1) == '#' && At(p + 2) != 0) {
            const bool hex = At(p + 2) == 'x';
            if (hex && At(p + 3) == 0) return kStop;
            const std::size_t semicolon = mText.find(';', p + (hex ? 3 : 2));
            if (semicolon == std::string_view::npos) return kStop;
            for (std::size_t q = semicolon - 1; At(q) != (hex ? 'x' : '#'); --q)
                if (!(hex ? std::isxdigit(At(q)) : std::isdigit(At(q)))) return kStop;
            return semicolon + 1;
        }
        for (std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (Starts(p, name)) return p + name.size();
        return p + 1;
    }

    // ReadText up to a one-byte end that is kept whitespace and all.
    std::size_t TextUpTo(std::size_t p, unsigned char end) const {
        while (p < mText.size() && At(p) != end)
            p = Char(p);
        if (At(p) != 0) ++p;
        return At(p) != 0 ? p : kStop;
    }

    std::size_t Attribute(std::size_t p) const {
        p = Name(SkipSpace(p));
        p = SkipSpace(p);
        if (At(p) != '=') return kStop;
        p = SkipSpace(p + 1);
        if (At(p) == '\'' || At(p) == '"') return TextUpTo(p + 1, At(p));
        while (At(p) != 0 && !IsSpace(At(p)) && At(p) != '/' && At(p) != '>') {
            if (At(p) == '\'' || At(p) == '"') return kStop;
            ++p;
        }
        return p;
    }

    // An element's text, up to the '<' after it. White space goes a byte at
    // a time, other characters as GetChar takes them; below the lead bytes
    // of multi-byte sequences both are one byte.
    std::size_t Text(std::size_t p) const {
        p = SkipSpace(p);
        while (p < mText.size()) {
            const unsigned char c = At(p);
            if (c == '<') break;
            p = c < 0xC2 && c != '&' ? p + 1 : IsSpace(c) ? p + 1 : Char(p);
        }
        if (At(p) == 0 || At(p + 1) == 0) return kStop;
        return p;
    }

    TKind Identify(std::size_t p) const {
        if (Starts(p, "<?xml", true)) return TKind::kDeclaration;
        if (Starts(p, "<!--")) return TKind::kComment;
        if (Starts(p, "<![CDATA[")) return TKind::kCData;
        if (Starts(p, "<!")) return TKind::kUnknown;
        if (At(p + 1) != 0 && IsNameStart(At(p + 1))) return TKind::kElement;
        return TKind::kUnknown;
    }

    // Any node but an element, from its '<'.
    std::size_t Other(TKind kind, std::size_t p) const {
        switch (kind) {
        case TKind::kComment:
            p = std::min(mText.find("-->", p + 4), mText.size());
            return At(p) != 0 ? p + 3 : p;
        case TKind::kCData:
            p = std::min(mText.find("]]>", p + 9), mText.size());
            return At(p) != 0 && At(p + 3) != 0 ? p + 3 : kStop;
        case TKind::kDeclaration:
            for (p += 5; At(p) != 0;) {
                if (At(p) == '>') return p + 1;
                p = SkipSpace(p);
                if (Starts(p, "version", true) || Starts(p, "encoding", true) ||
                    Starts(p, "standalone", true)) {
                    p = Attribute(p);
                } else {
                    while (At(p) != 0 && At(p) != '>' && !IsSpace(At(p)))
                        ++p;
                }
            }
            return kStop;
        default:
            p = std::min(mText.find('>', p + 1), mText.size());
            return At(p) == '>' ? p + 1 : p;
        }
    }

    // An element and everything in it, from its '<', with an open-element
    // stack of its own instead of TinyXML's recursion.
    std::size_t Element(std::size_t p) {
        std::vector<std::pair<std::size_t, std::size_t>> open; // name start, length
        bool entering = true;
        for (;;) {
            if (entering) {
                const int depth = static_cast<int>(open.size()) + 1;
                mShape.depth = std::max(mShape.depth, depth);
                if (depth > mLimits.maxDepth)
                    return Refuse(p, "elements nested deeper than " + std::to_string(mLimits.maxDepth) +
                                         " levels");
                if (!Count(p, static_cast<uint64_t>(depth))) return kStop;
                const std::size_t name = SkipSpace(p + 1);
                p = Name(name);
                if (At(p) == 0) return kStop;
                const std::size_t nameLength = p - name;
                int attributes = 0;
                for (;;) {
                    p = SkipSpace(p);
                    if (At(p) == 0) return kStop;
                    if (At(p) == '/') {
                        if (At(p + 1) != '>') return kStop;
                        p += 2;
                        break;
                    }
                    if (At(p) == '>') {
                        ++p;
                        open.emplace_back(name, nameLength);
                        break;
                    }
                    mShape.attributes = std::max(mShape.attributes, ++attributes);
                    if (attributes > mLimits.maxAttributes)
                        return Refuse(p, "an element with more than " +
                                             std::to_string(mLimits.maxAttributes) + " attributes");
                    if (!Count(p, 0)) return kStop;
                    p = Attribute(p);
                    if (At(p) == 0) return kStop;
                }
                entering = false;
                // Done when the outermost element closed itself; a nested one
                // that did goes on with its parent's content.
                if (open.empty()) return p;
            }
            // The content of the innermost open element: texts, other nodes,
            // child elements, then its end tag.
            const uint64_t depth = open.size();
            p = SkipSpace(p);
            if (At(p) == 0) return kStop;
            if (At(p) != '<') {
                if (!Count(p, depth + 1)) return kStop;
                p = Text(p);
            } else if (Starts(p, "</")) {
                const auto [name, length] = open.back();
                if (!Starts(p + 2, mText.substr(name, length))) return kStop;
                p = SkipSpace(p + 2 + length);
                if (At(p) != '>') return kStop;
                ++p;
                open.pop_back();
                if (open.empty()) return p;
            } else if (const TKind kind = Identify(p); kind == TKind::kElement) {
                entering = true;
            } else {
                if (!Count(p, depth + 1)) return kStop;
                p = Other(kind, p);
            }
        }
    }

    bool Count(std::size_t p, uint64_t depth) {
        ++mShape.nodes;
        mShape.depthTotal += depth;
        if (mShape.nodes > mLimits.maxNodes) {
            Refuse(p,
                   "more than " + std::to_string(mLimits.maxNodes) + " nodes (elements, attributes, texts)");
            return false;
        }
        if (mShape.depthTotal > mLimits.maxDepthTotal) {
            Refuse(p,
                   "nodes nested so that their depths add up past " + std::to_string(mLimits.maxDepthTotal));
            return false;
        }
        return true;
    }

    std::size_t Refuse(std::size_t p, std::string what) {
        const std::size_t end = std::min(p, mText.size());
        const auto line =
            std::count(mText.begin(), mText.begin() + static_cast<std::ptrdiff_t>(end), '\n') + 1;
        mRefusal = std::move(what) + " (line " + std::to_string(line) + ")";
        return kStop;
    }

    std::string_view mText;
    const TXmlLimits& mLimits;
    TXmlShape mShape;
    std::string mRefusal;
};

} // namespace

uint64_t XmlTreePrice(const TXmlShape& shape, std::size_t textBytes) {
    return static_cast<uint64_t>(shape.nodes) * kXmlNodeBytes + static_cast<uint64_t>(textBytes) * kXmlTextByteBytes;
}

std::string CheckXmlText(std::string_view text, const TXmlLimits& limits, TXmlShape* shape) {
    if (text.size() > limits.maxBytes) return "larger than " + std::to_string(limits.maxBytes) + " bytes";
    TXmlScan scan(text.substr(0, text.find('\0')), limits);
    std::string refusal = scan.Run();
    if (shape) *shape = scan.Shape();
    return refusal;
}

} // namespace ZB50

/*
 * Turns the text of COLLADA elements and attributes into numbers, names, matrices and ids, and
 * steps through sibling elements. The list parsers pull tokens from one forward-only walker,
 * convert each strictly, and hand back an empty list when they fail. A caller that states a count
 * gets that many values, and tokens beyond it are not looked at. The single-value parsers write
 * their output only on success, while the attribute check merely judges range and leaves the
 * reading to TinyXML.
 */
#include "engine/core/colladatext.h"

#include "engine/platform/log.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr int kMatrixValues = 16;
constexpr int kMatrixSide = 4;
constexpr int kTranslationColumn = 3;

// Takes plain char, so the negative bytes of UTF-8 text are harmless here; std::isspace is
// undefined for them.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Walks the white-space separated tokens of a text.
class TTokens {
public:
    explicit TTokens(std::string_view text) : mText(text) {}

    // Tokens are views into the walked text, which must outlive them. At the end of the text the
    // token keeps its former value.
    bool Next(std::string_view& token) {
        while (mPos < mText.size() && IsSpace(mText[mPos]))
            ++mPos;
        if (mPos >= mText.size()) return false;
        const std::size_t start = mPos;
        while (mPos < mText.size() && !IsSpace(mText[mPos]))
            ++mPos;
        token = mText.substr(start, mPos - start);
        return true;
    }

private:
    std::string_view mText;
    std::size_t mPos = 0;
};

// A leading "+" is accepted, as the C conversions accept it, but not "+-".
std::string_view DropPlus(std::string_view token) {
    // std::from_chars rejects a leading plus, so "+5" becomes "5", while "+-5", "++5" and a lone
    // "+" still fail.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-') return token.substr(1);
    return token;
}

bool ParseFloatToken(std::string_view token, float& out) {
    token = DropPlus(token);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Tested before the range error, because from_chars sets the end past the whole number even
    // then: "1e999x" fails here, while "1e999" goes on to strtod and becomes infinity.
    if (end != token.data() + token.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: what the C conversion gives.
        value = std::strtod(std::string(token).c_str(), nullptr);
    } else if (ec != std::errc()) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

// The whole token must be an int in range: "12.5" stops at the point and fails. A token like "12x"
// fails with 12 already in out, so callers pass a local.
bool ParseIntToken(std::string_view token, std::int32_t& out) {
    token = DropPlus(token);
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    return ec == std::errc() && end == token.data() + token.size();
}

// A count never makes the list grow before its values are seen.
std::size_t ReserveFor(std::string_view text, std::int64_t count) {
    // Tokens need a separator between them, so s characters hold at most (s + 1) / 2: the 5 of "1
    // 2 3" give 3. Callers refuse negative counts first, as the cast would make them huge.
    const std::int64_t most = static_cast<std::int64_t>(text.size() / 2 + 1);
    return static_cast<std::size_t>(count < most ? count : most);
}

// The first n values; with pad, zeros stand in for those the text lacks.
bool ParseFirstInts(std::string_view text, std::int32_t n, bool pad, std::vector<std::int32_t>& out) {
    out.clear();
    if (n < 0) return false;
    out.reserve(ReserveFor(text, n));
    TTokens tokens(text);
    std::string_view token;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t value = 0;
        // Padding covers only missing tokens; a malformed one fails either way. For "4 7" and n =
        // 4, padding gives 4 7 0 0, and without it the list fails.
        if (!tokens.Next(token)) {
            if (!pad) break;
            out.resize(static_cast<std::size_t>(n), 0);
            return true;
        }
        if (!ParseIntToken(token, value)) break;
        out.push_back(value);
    }
    if (out.size() == static_cast<std::size_t>(n)) return true;
    out.clear();
    return false;
}

} // namespace

bool ParseFloatList(std::string_view text, std::int32_t count, std::vector<float>& out) {
    out.clear();
    if (count < 0) return false;
    out.reserve(ReserveFor(text, count));
    TTokens tokens(text);
    std::string_view token;
    for (std::int32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        if (!tokens.Next(token) || !ParseFloatToken(token, value)) {
            out.clear();
            return false;
        }
        out.push_back(value);
    }
    return true;
}

// Takes however many values there are, so empty text succeeds with an empty list.
bool ParseIntList(std::string_view text, std::vector<std::int32_t>& out) {
    out.clear();
    TTokens tokens(text);
    std::string_view token;
    while (tokens.Next(token)) {
        std::int32_t value = 0;
        if (!ParseIntToken(token, value)) {
            out.clear();
            return false;
        }
        out.push_back(value);
    }
    return true;
}

bool ParseIntListCounted(std::string_view text, std::int32_t n, std::vector<std::int32_t>& out) {
    return ParseFirstInts(text, n, false, out);
}

bool ParseIntListPadded(std::string_view text, std::int32_t n, std::vector<std::int32_t>& out) {
    return ParseFirstInts(text, n, true, out);
}

std::int64_t CountColladaValues(std::string_view text) {
    TTokens tokens(text);
    std::string_view token;
    std::int64_t n = 0;
    while (tokens.Next(token))
        ++n;
    return n;
}

TString TColladaNameList::operator[](std::size_t i) const {
    // Names lie end to end in mText, and mEnds holds where each stops. "Hip" and "Knee" give
    // "HipKnee" with ends 3 and 7, so name 1 starts at 3 and is 4 bytes long. The index is not
    // checked.
    const std::uint32_t begin = i == 0 ? 0 : mEnds[i - 1];
    return TString(mText.data() + begin, static_cast<std::int32_t>(mEnds[i] - begin));
}

bool TColladaNameList::PushBack(std::string_view name) {
    // Ends are 32-bit, so the text may not outgrow them. Subtracting keeps the test itself from
    // overflowing, and a refused name changes nothing.
    if (name.size() > UINT32_MAX - mText.size()) return false;
    mText.append(name);
    mEnds.push_back(static_cast<std::uint32_t>(mText.size()));
    return true;
}

void TColladaNameList::Clear() {
    // Storage goes too: a refused list keeps nothing.
    std::string().swap(mText);
    std::vector<std::uint32_t>().swap(mEnds);
}

void TColladaNameList::Reserve(std::size_t names, std::size_t bytes) {
    mEnds.reserve(names);
    mText.reserve(bytes);
}

bool ParseNameList(std::string_view text, std::int32_t count, TColladaNameList& out) {
    out.Clear();
    if (count < 0) return false;
    out.Reserve(ReserveFor(text, count), 0);
    TTokens tokens(text);
    std::string_view token;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!tokens.Next(token) || !out.PushBack(token)) {
            out.Clear();
            return false;
        }
    }
    return true;
}

bool ParseColladaMatrix(std::string_view text, float unitScale, TMat4& out) {
    std::vector<float> values;
    if (!ParseFloatList(text, kMatrixValues, values)) return false;
    for (int r = 0; r < kMatrixSide; ++r)
        for (int c = 0; c < kMatrixSide; ++c)
            out.m[r][c] = values[r * kMatrixSide + c];
    // Values come row by row, so the translation is values 3, 7 and 11. With a unit scale of 0.01,
    // a value 7 of 250 becomes 2.5 in row 1; the last row stays unscaled.
    for (int r = 0; r < kTranslationColumn; ++r)
        out.m[r][kTranslationColumn] *= unitScale;
    return true;
}

bool ParseColladaInt(std::string_view text, std::int32_t& out) {
    TTokens tokens(text);
    std::string_view token, extra;
    std::int32_t value = 0;
    // A second token fails the parse: "12 13" is refused, not read as 12.
    if (!tokens.Next(token) || !ParseIntToken(token, value) || tokens.Next(extra)) return false;
    out = value;
    return true;
}

// Judges range only: a missing attribute or one without digits passes. ReadSkin calls it before
// querying its count.
bool ColladaIntAttributeInRange(const TString& document, const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (!value) return true;
    // What the int query reads: white space, a sign, digits.
    const char* p = value;
    while (IsSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t magnitude = 0;
    // Growth stops once the value passes INT32_MAX, so however many digits follow, the 64-bit
    // magnitude cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*p - '0');
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (magnitude <= (negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX})) return true;
    LogLine(TString::Format("Collada %s: %s %s \"%s\" is past the int range", document.c_str(),
                            element.Value(), name, value));
    return false;
}

// The view points into the element's own text, so it lasts only while that stays unchanged. A null
// element or one without text gives an empty view.
std::string_view ColladaElementText(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

// "#skin1" gives "skin1". Anything without the "#" leaves the id empty, which matters to
// ReadController, as it ignores the result and looks up the id.
bool ColladaReferenceId(const char* reference, TString& id) {
    id = TString();
    if (!reference || reference[0] != '#') return false;
    id = TString(reference + 1);
    return true;
}

// Start with a null previous, then pass back the last element until null returns; the parent is
// used only for the first step.
const TiXmlElement* IterateChildElements(const TiXmlNode* parent, const char* name,
                                         const TiXmlElement* previous) {
    if (previous) return previous->NextSiblingElement(name);
    return parent ? parent->FirstChildElement(name) : nullptr;
}

} // namespace ZB50

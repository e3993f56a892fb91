#pragma once

// How the COLLADA reader takes numbers, names, matrices and references out of
// element text and attributes. Values are separated by any white space; a
// list that holds a token that is not a number, or fewer values than it
// promises, is refused rather than read past its text.

#include "engine/platform/matrix.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TiXmlElement;
class TiXmlNode;

namespace ZB50 {

// The first count values; false when the text holds fewer or a non-number
// (the list is then empty). Extra values are not read.
bool ParseFloatList(std::string_view text, std::int32_t count, std::vector<float>& out);
// Every value of the text; false on a non-number (the list is then empty).
// An empty text is an empty list.
bool ParseIntList(std::string_view text, std::vector<std::int32_t>& out);
// The first n values; false when the text holds fewer or a non-number.
bool ParseIntListCounted(std::string_view text, std::int32_t n, std::vector<std::int32_t>& out);
// The first n values, zeros standing in for those the text lacks; false on a
// non-number.
bool ParseIntListPadded(std::string_view text, std::int32_t n, std::vector<std::int32_t>& out);
// The number of white-space separated values of a text, numbers or not.
std::int64_t CountColladaValues(std::string_view text);
// Names kept as one text and where each ends: a name costs its bytes and
// four more, where a TString of its own would take a hundred or so for a
// two-byte name. A name is made as a TString when it is read.
class TColladaNameList {
public:
    std::size_t size() const { return mEnds.size(); }
    bool empty() const { return mEnds.empty(); }
    // Name i (below size()).
    TString operator[](std::size_t i) const;
    // False, adding nothing, once the text would pass 4 GB.
    bool PushBack(std::string_view name);
    void Clear();
    void Reserve(std::size_t names, std::size_t bytes);
    // What the list holds, in bytes.
    std::size_t GetBytes() const { return mText.capacity() + mEnds.capacity() * sizeof(std::uint32_t); }

private:
    std::string mText;
    std::vector<std::uint32_t> mEnds;
};

// The first count names, each a whole token; false when there are fewer.
bool ParseNameList(std::string_view text, std::int32_t count, TColladaNameList& out);
// Sixteen values row by row as written, so the translation stays in the
// fourth column; that column of the first three rows is scaled to metres.
bool ParseColladaMatrix(std::string_view text, float unitScale, TMat4& out);

// One whole decimal integer (surrounding white space allowed); false for
// anything else or a value out of the int range.
bool ParseColladaInt(std::string_view text, std::int32_t& out);

// False, with a log line naming the document, element and value, when the
// attribute starts with a number past the int range, which TinyXML's int
// query would wrap round; true when it is absent, in range or no number.
bool ColladaIntAttributeInRange(const TString& document, const TiXmlElement& element, const char* name);

// The text of the element's first child when that is a text node, else "".
std::string_view ColladaElementText(const TiXmlElement* element);
// The id a URL reference names: the text after its leading "#". False (and
// an empty id) for a missing attribute or a reference without "#".
bool ColladaReferenceId(const char* reference, TString& id);
// The first child element of that name when previous is null, else the next
// sibling element of that name after previous; null when there is none.
const TiXmlElement* IterateChildElements(const TiXmlNode* parent, const char* name,
                                         const TiXmlElement* previous);

} // namespace ZB50

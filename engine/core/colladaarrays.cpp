/*
 * Turns the sources of a COLLADA document into number or name lists and into checked windows over
 * them. Array elements must be read before the accessor of their source, because the accessor is
 * tied to a list that already exists, found by id or taken from the shared record of the array
 * read last. The layout is then read from the XML and tested against that list's size, and an
 * accessor is stored only when it fits. Accessors point straight into the array maps, which works
 * because map entries stay at their address while others are added.
 */
#include "engine/core/colladaarrays.h"

#include "engine/core/colladatext.h"
#include "engine/platform/log.h"

#include <array>
#include <string>
#include <string_view>
#include <tinyxml.h>

namespace ZB50 {
namespace {

// Names must be written in lower case here, since the look-up lowers just the text it is asked
// for.
struct TParamType {
    std::string_view name;
    std::int32_t values;
};

} // namespace

// A null type is looked up as empty text. The scan compares whole names, so "Float3x4" becomes
// "float3x4" and gives 12.
std::int32_t GetParamValueCount(const char* type) {
    // Function-local and constant, so any loader thread may read it.
    static constexpr std::array<TParamType, 46> kTypes = {{
        {"bool", 1},
        {"datetime", 1},
        {"float", 1},
        {"int", 1},
        {"morphmethodtype", 1},
        {"name", 1},
        {"ncname", 1},
        {"nodetype", 1},
        {"string", 1},
        {"idref", 1},
        {"token", 1},
        {"uint", 1},
        {"upaxistype", 1},
        {"urifragmenttype", 1},
        {"versiontype", 1},
        {"fx_sampler_filter_common", 1},
        {"fx_sampler_wrap_common", 1},
        {"fx_surface_face_enum", 1},
        {"fx_surface_type_enum", 1},
        {"fx_opaque_enum", 1},
        {"fx_surface_format_hint_channels_enum", 1},
        {"fx_surface_format_hint_precision_enum", 1},
        {"fx_surface_format_hint_range_enum", 1},
        {"fx_surface_format_hint_option_enum", 1},
        {"bool2", 2},
        {"float2", 2},
        {"int2", 2},
        {"bool3", 3},
        {"float3", 3},
        {"int3", 3},
        {"bool4", 4},
        {"float4", 4},
        {"int4", 4},
        {"float2x2", 4},
        {"int2x2", 4},
        {"float2x3", 6},
        {"float3x2", 6},
        {"float7", 7},
        {"float2x4", 8},
        {"float4x2", 8},
        {"float3x3", 9},
        {"int3x3", 9},
        {"float3x4", 12},
        {"float4x3", 12},
        {"float4x4", 16},
        {"int4x4", 16},
    }};
    std::string lower(type ? type : "");
    // Lowered by hand for A to Z, so the result does not depend on the process locale as tolower
    // would.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const TParamType& entry : kTypes)
        if (entry.name == lower) return entry.values;
    // An unknown type still takes up one position, which keeps the params after it in step.
    return 1;
}

// Attributes that are missing or are no number leave the layout's defaults. Three named float
// params select 0, 1, 2; an unnamed float followed by a named float2 selects 1, 2.
TColladaAccessorLayout ReadAccessorLayout(const TiXmlElement& accessor, bool arrayHasValues) {
    TColladaAccessorLayout layout;
    int value = 0;
    if (accessor.QueryIntAttribute("count", &value) == TIXML_SUCCESS) layout.count = value;
    value = 0;
    if (accessor.QueryIntAttribute("offset", &value) == TIXML_SUCCESS) layout.offset = value;
    value = 0;
    if (accessor.QueryIntAttribute("stride", &value) == TIXML_SUCCESS) layout.stride = value;
    if (layout.stride == 0) layout.stride = 1;
    // Leaves the selection empty. With a count above 0 over an empty array, AccessorFitsArray then
    // still refuses, as its end index is at least 0.
    if (layout.count <= 0 || !arrayHasValues) return layout;

    std::uint32_t p = 0;
    for (const TiXmlElement* param = IterateChildElements(&accessor, "param", nullptr); param;
         param = IterateChildElements(&accessor, "param", param)) {
        const auto n = static_cast<std::uint32_t>(GetParamValueCount(param->Attribute("type")));
        const char* name = param->Attribute("name");
        // Unnamed params hold values nobody reads: skip their positions.
        if (name && name[0] != '\0')
            for (std::uint32_t i = 0; i < n; ++i)
                layout.selected.push_back(p + i);
        // Advances for unnamed params too, or the named ones after them would read the wrong
        // values.
        p += n;
    }
    return layout;
}

// Tests the largest index reached. Count 4, offset 0, stride 3 and selection 0, 1, 2 end at 0 + 3
// × 3 + 2 = 11: an array of 12 values fits, one of 11 does not.
TString AccessorFitsArray(const TColladaAccessorLayout& layout, std::size_t arraySize) {
    for (const auto& [name, value] : {std::pair("count", layout.count), std::pair("offset", layout.offset),
                                      std::pair("stride", layout.stride)})
        if (value < 0) return TString::Format("%s %d is negative", name, value);
    // A count of 0 keeps no array and reads nothing.
    if (layout.count == 0) return TString();
    std::int64_t last = 0;
    for (std::uint32_t s : layout.selected)
        last = std::max<std::int64_t>(last, s);
    // Each term is below 2^31, their product below 2^62: no overflow.
    const std::int64_t end =
        std::int64_t{layout.offset} + std::int64_t{layout.count - 1} * layout.stride + last;
    if (end >= static_cast<std::int64_t>(arraySize))
        return TString::Format("its last element ends at index %lld, past an array of %zu values",
                               static_cast<long long>(end), arraySize);
    // Elements that overlap would make each value of the array into several
    // elements' worth: sixteen matrices from sixteen values at stride 1.
    if (layout.count > 1 && !layout.selected.empty() && last >= layout.stride)
        return TString::Format("its elements of stride %d overlap: each selects %lld values", layout.stride,
                               static_cast<long long>(last + 1));
    return TString();
}

// The callers pass a field of mCurrent as current, so the reset clears that field as well and it
// must be set again on both paths below.
template <class TArray, class Parse>
bool TColladaArrays::ReadArray(const TiXmlElement& element, std::map<TString, TArray>& arrays,
                               const TArray*& current, Parse parse) {
    const char* id = element.Attribute("id");
    mCurrent = TCurrentArrays();
    mCurrent.id = TString(id ? id : "");
    const auto found = arrays.find(mCurrent.id);
    // A repeated id becomes the current array without being parsed, and gives true even if the
    // first read of it failed.
    if (found != arrays.end()) {
        current = &found->second;
        return true;
    }
    // Entered before the count is checked, so a failed read leaves an empty list that accessors
    // can still find and be refused over.
    TArray& list = arrays[mCurrent.id];
    current = &list;
    int count = 0;
    if (!ColladaIntAttributeInRange(mDocument, element, "count") ||
        element.QueryIntAttribute("count", &count) != TIXML_SUCCESS)
        return false;
    return parse(ColladaElementText(&element), count, list);
}

bool TColladaArrays::ReadFloatArray(const TiXmlElement& element) {
    return ReadArray(element, mFloatArrays, mCurrent.floats, ParseFloatList);
}

bool TColladaArrays::ReadIntArray(const TiXmlElement& element) {
    return ReadArray(element, mIntArrays, mCurrent.ints, ParseIntListCounted);
}

bool TColladaArrays::ReadNameArray(const TiXmlElement& element) {
    return ReadArray(element, mNameArrays, mCurrent.names, ParseNameList);
}

// Looks for the array by id first, then falls back on the current one. A source without a common
// technique or accessor is no error.
bool TColladaArrays::ReadAccessor(const TiXmlElement& source) {
    const char* rawId = source.Attribute("id");
    const TString sourceId(rawId ? rawId : "");
    // Tested before any array is looked up: the current array changes with each array read, and a
    // second call must not tie the source to another one.
    if (mFloatAccessors.count(sourceId) || mIntAccessors.count(sourceId) || mNameAccessors.count(sourceId))
        return true;
    const TiXmlElement* technique = source.FirstChildElement("technique_common");
    const TiXmlElement* accessor = technique ? technique->FirstChildElement("accessor") : nullptr;
    if (!accessor) return true;
    for (const char* number : {"count", "offset", "stride"})
        if (!ColladaIntAttributeInRange(mDocument, *accessor, number)) return false;

    TString arrayId;
    const bool named = ColladaReferenceId(accessor->Attribute("source"), arrayId);
    // One id may be present in several maps; floats then win over ints, and ints over names.
    const std::vector<float>* floats = named ? FindFloatArray(arrayId) : nullptr;
    const std::vector<std::int32_t>* ints = named ? FindIntArray(arrayId) : nullptr;
    const TColladaNameList* names = named ? FindNameArray(arrayId) : nullptr;
    if (!floats && !ints && !names) {
        // A source that names itself means the array it has just read.
        if (!named || arrayId != sourceId) return false;
        // At most one of these is set, which settles the accessor's kind; all are null before the
        // first array is read.
        floats = mCurrent.floats;
        ints = mCurrent.ints;
        names = mCurrent.names;
    }
    if (!floats && !ints && !names) return false;
    if (mRefusedAccessors.count(sourceId)) return false;

    // Refused before anything reads its elements or sizes a list by its
    // count: a huge count that a negative offset cancels would pass a check
    // of its last index alone.
    const std::size_t size = floats ? floats->size() : ints ? ints->size() : names->size();
    TColladaAccessorLayout layout = ReadAccessorLayout(*accessor, size > 0);
    const TString refusal = AccessorFitsArray(layout, size);
    if (!refusal.IsEmpty()) {
        LogLine(TString::Format("Collada %s: accessor of \"%s\" refused: %s", mDocument.c_str(), sourceId.c_str(),
                                refusal.c_str()));
        // Nothing is stored in the accessor maps, so a look-up of this source gives null.
        mRefusedAccessors.insert(sourceId);
        return false;
    }
    // Must test the kinds in the same order as the size above, or the layout would have been
    // checked against a different array.
    if (floats)
        mFloatAccessors.emplace(sourceId, TColladaFloatAccessor(floats, std::move(layout)));
    else if (ints)
        mIntAccessors.emplace(sourceId, TColladaIntAccessor(ints, std::move(layout)));
    else
        mNameAccessors.emplace(sourceId, TColladaNameAccessor(names, std::move(layout)));
    return true;
}

} // namespace ZB50

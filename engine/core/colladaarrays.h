#pragma once

// The arrays and accessors of a COLLADA document's sources. Arrays are kept
// by their id and accessors by their source's id, each read once: a second
// element with an id already read changes nothing. An accessor is a window of
// elements over one array; every read through it is bounds-checked, so a bad
// index in the document can be refused instead of reading past an array.

#include "engine/core/colladatext.h"
#include "engine/platform/tstring.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class TiXmlElement;

namespace ZB50 {

// Values per element of a parameter type (case ignored); 1 for types it does
// not know.
std::int32_t GetParamValueCount(const char* type);

// What an accessor element gives, whatever the array's kind.
struct TColladaAccessorLayout {
    std::int32_t count = 0;
    std::int32_t offset = 0;
    std::int32_t stride = 1;
    // Positions within an element, one per value of every named parameter.
    std::vector<std::uint32_t> selected;
};

// Reads count, offset, stride (0 read as 1; a negative one is kept, for
// AccessorFitsArray to refuse) and, when the array holds values, the
// selected positions of the accessor element's params.
TColladaAccessorLayout ReadAccessorLayout(const TiXmlElement& accessor, bool arrayHasValues);

// Whether every element of the layout, up to its last selected value (its
// first value when it selects none), lies in an array of arraySize values;
// counts, offsets and strides are unsigned in the format, so a negative one
// never does. Nor do elements that overlap, whose selected values reach
// past their stride. An empty text when it fits, else why not.
TString AccessorFitsArray(const TColladaAccessorLayout& layout, std::size_t arraySize);

template <class T, class TArray = std::vector<T>> class TColladaAccessor {
public:
    TColladaAccessor() = default;
    // An accessor of count 0 keeps no array.
    TColladaAccessor(const TArray* array, TColladaAccessorLayout layout)
        : mArray(layout.count > 0 ? array : nullptr), mLayout(std::move(layout)) {
        if (!mArray) mLayout.selected.clear();
        for (std::uint32_t s : mLayout.selected)
            mLastSelected = std::max<std::int64_t>(mLastSelected, s);
    }

    // Element i lies in the accessor and every value it selects in the array.
    bool IsValidIndex(std::int64_t i) const {
        // An array that failed to read is kept empty: nothing in it is valid.
        if (!mArray || mArray->empty() || i < 0 || i >= mLayout.count) return false;
        if (mLastSelected < 0) return true;
        const std::int64_t first = i * mLayout.stride + mLayout.offset;
        return first >= 0 && first + mLastSelected < static_cast<std::int64_t>(mArray->size());
    }

    // The value at i × stride + selected[k] + offset; T() for a position the
    // accessor does not select or the array does not hold.
    T Get(std::int64_t i, std::size_t k) const {
        if (!mArray || k >= mLayout.selected.size()) return T();
        const std::int64_t at = i * mLayout.stride + mLayout.selected[k] + mLayout.offset;
        if (at < 0 || at >= static_cast<std::int64_t>(mArray->size())) return T();
        return (*mArray)[static_cast<std::size_t>(at)];
    }
    T GetName(std::int64_t i, std::size_t k) const requires std::same_as<T, TString> { return Get(i, k); }

    const TArray* GetArray() const { return mArray; }
    std::int32_t GetCount() const { return mLayout.count; }
    std::int32_t GetOffset() const { return mLayout.offset; }
    std::int32_t GetStride() const { return mLayout.stride; }
    const std::vector<std::uint32_t>& GetSelected() const { return mLayout.selected; }
    std::size_t GetSelectedCount() const { return mLayout.selected.size(); }

private:
    const TArray* mArray = nullptr;
    TColladaAccessorLayout mLayout;
    std::int64_t mLastSelected = -1;
};

using TColladaFloatAccessor = TColladaAccessor<float>;
using TColladaIntAccessor = TColladaAccessor<std::int32_t>;
using TColladaNameAccessor = TColladaAccessor<TString, TColladaNameList>;

class TColladaArrays {
public:
    // The array read last, whichever source read it; exactly one list is set
    // once any array has been read.
    struct TCurrentArrays {
        TString id;
        const std::vector<std::int32_t>* ints = nullptr;
        const std::vector<float>* floats = nullptr;
        const TColladaNameList* names = nullptr;
    };

    // The document's name, for the log lines of refused counts.
    explicit TColladaArrays(TString document = TString()) : mDocument(std::move(document)) {}
    TColladaArrays(const TColladaArrays&) = delete;
    TColladaArrays& operator=(const TColladaArrays&) = delete;

    // Each takes the array element; false when its count is missing or its
    // text holds fewer values than the count (the array is then kept empty).
    bool ReadFloatArray(const TiXmlElement& element);
    bool ReadIntArray(const TiXmlElement& element);
    // Name_array and IDREF_array alike.
    bool ReadNameArray(const TiXmlElement& element);
    // Takes the source element; false when its accessor names no array.
    bool ReadAccessor(const TiXmlElement& source);

    const std::vector<float>* FindFloatArray(const TString& id) const { return Find(mFloatArrays, id); }
    const std::vector<std::int32_t>* FindIntArray(const TString& id) const { return Find(mIntArrays, id); }
    const TColladaNameList* FindNameArray(const TString& id) const { return Find(mNameArrays, id); }
    const TColladaFloatAccessor* FindFloatAccessor(const TString& id) const {
        return Find(mFloatAccessors, id);
    }
    const TColladaIntAccessor* FindIntAccessor(const TString& id) const { return Find(mIntAccessors, id); }
    const TColladaNameAccessor* FindNameAccessor(const TString& id) const { return Find(mNameAccessors, id); }

    const TCurrentArrays& GetCurrentArrays() const { return mCurrent; }

private:
    template <class M> static const typename M::mapped_type* Find(const M& map, const TString& id) {
        const auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second;
    }
    template <class TArray, class Parse>
    bool ReadArray(const TiXmlElement& element, std::map<TString, TArray>& arrays, const TArray*& current,
                   Parse parse);

    std::map<TString, std::vector<std::int32_t>> mIntArrays;
    std::map<TString, std::vector<float>> mFloatArrays;
    std::map<TString, TColladaNameList> mNameArrays;
    std::map<TString, TColladaFloatAccessor> mFloatAccessors;
    std::map<TString, TColladaIntAccessor> mIntAccessors;
    std::map<TString, TColladaNameAccessor> mNameAccessors;
    // Sources whose accessor was refused: refused again without a line.
    std::set<TString> mRefusedAccessors;
    TCurrentArrays mCurrent;
    TString mDocument;
};

} // namespace ZB50

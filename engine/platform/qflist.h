#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ZB50 {

namespace qflist_detail {

template <class T>
concept OwnerOrdered = requires(const T& a, const T& b) {
    { a.owner_before(b) } -> std::convertible_to<bool>;
};

template <class T>
concept Ordered = OwnerOrdered<T> || requires(const T& a, const T& b) {
    { a < b } -> std::convertible_to<bool>;
};

// Shared pointers sort by their shared count, so every copy of one pointer sorts
// alike; pointers by address; everything else by its own less-than.
template <class T> bool Less(const T& a, const T& b) {
    if constexpr (OwnerOrdered<T>)
        return a.owner_before(b);
    else
        return std::less<T>()(a, b);
}

} // namespace qflist_detail

// Container interface that hides the storage: callers walk and edit through
// iterator objects the list makes on the heap and the caller owns.
//
// Misuse never touches memory outside the list. Operations that answer a truth
// value answer false and change nothing (erasing at an end, an iterator of another
// list, popping an empty linked list); operations that must hand back an element
// or move an iterator throw std::out_of_range (reading an end or an empty list,
// stepping past either end); comparing iterators of different lists or kinds throws
// std::invalid_argument.
template <class T> class TQfList {
public:
    class TIteratorData {
    public:
        // A new iterator of the same class at the same position; null when out of memory.
        virtual std::unique_ptr<TIteratorData> Clone() const = 0;
        virtual ~TIteratorData() = default;
        virtual T& Get() = 0;
        virtual const T& Get() const = 0;
        // One step in the iterator's own direction.
        virtual void Next() = 0;
        // One step against it.
        virtual void Prev() = 0;
        // Same position; the other iterator must be of the same list and kind.
        virtual bool Equals(const TIteratorData& other) const = 0;

    protected:
        TIteratorData() = default;
        TIteratorData(const TIteratorData&) = default;
        TIteratorData& operator=(const TIteratorData&) = default;
    };

    using TIterator = std::unique_ptr<TIteratorData>;

    // Iterator of a read-only list: the same object with element writes shut off.
    class TConstIterator {
    public:
        TConstIterator() = default;
        explicit TConstIterator(TIterator data) : m_data(std::move(data)) {}

        explicit operator bool() const { return m_data != nullptr; }
        const T& Get() const { return std::as_const(*m_data).Get(); }
        void Next() { m_data->Next(); }
        void Prev() { m_data->Prev(); }
        bool Equals(const TConstIterator& other) const { return m_data->Equals(*other.m_data); }
        TConstIterator Clone() const { return TConstIterator(m_data->Clone()); }

    private:
        TIterator m_data;
    };

    TQfList() = default;
    TQfList(const TQfList&) = delete;
    TQfList& operator=(const TQfList&) = delete;

    virtual T& GetFirst();
    virtual T& GetLast();
    // Iterator factories answer null only when the iterator cannot be allocated.
    virtual TIterator Begin() = 0;
    virtual TConstIterator Begin() const = 0;
    virtual TIterator End() = 0;
    virtual TConstIterator End() const = 0;
    virtual TIterator ReverseBegin() = 0;
    virtual TConstIterator ReverseBegin() const = 0;
    virtual TIterator ReverseEnd() = 0;
    virtual TConstIterator ReverseEnd() const = 0;
    // Puts value in front of the element the iterator designates (at an End
    // iterator: at the back; at a ReverseEnd iterator: at the front). The iterator
    // object is not moved.
    virtual bool InsertBefore(const TIteratorData& it, const T& value) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PushBack(const T& value) = 0;
    virtual bool PushFront(const T& value) = 0;
    virtual bool PopBack() = 0;
    virtual bool PopFront() = 0;
    // Removes the designated element; the iterator may then only be deleted.
    virtual bool Erase(const TIteratorData& it) = 0;
    virtual bool Clear() = 0;
    virtual bool Sort() = 0;
    // Appends every element of other in its order; other may be this list.
    virtual bool AppendAll(const TQfList& other);
    virtual std::size_t GetSize() const = 0;
    virtual bool IsVector() const = 0;
    virtual ~TQfList() = default;

    const T& GetFirst() const;
    const T& GetLast() const;
};

template <class T> T& TQfList<T>::GetFirst() {
    TIterator it = Begin();
    if (!it) throw std::bad_alloc();
    return it->Get();
}

template <class T> T& TQfList<T>::GetLast() {
    TIterator it = End();
    if (!it) throw std::bad_alloc();
    it->Prev();
    return it->Get();
}

template <class T> const T& TQfList<T>::GetFirst() const {
    TConstIterator it = Begin();
    if (!it) throw std::bad_alloc();
    return it.Get();
}

template <class T> const T& TQfList<T>::GetLast() const {
    TConstIterator it = End();
    if (!it) throw std::bad_alloc();
    it.Prev();
    return it.Get();
}

template <class T> bool TQfList<T>::AppendAll(const TQfList& other) {
    if (&other == this) {
        // Walking a list while pushing onto it would chase its own growing end (or
        // read storage the array just moved), so copy the current elements first.
        std::vector<T> snapshot;
        snapshot.reserve(GetSize());
        TConstIterator it = other.Begin();
        TConstIterator end = other.End();
        if (!it || !end) return false;
        for (; !it.Equals(end); it.Next())
            snapshot.push_back(it.Get());
        for (const T& value : snapshot)
            if (!PushBack(value)) return false;
        return true;
    }
    TConstIterator it = other.Begin();
    if (!it) return false;
    for (;;) {
        TConstIterator end = other.End();
        if (!end) return false;
        if (it.Equals(end)) return true;
        if (!PushBack(it.Get())) return false;
        it.Next();
    }
}

// Doubly linked list; each node holds a copy of its element.
template <class T> class TQfLinkList final : public TQfList<T> {
public:
    using Base = TQfList<T>;
    using typename Base::TConstIterator;
    using typename Base::TIterator;
    using typename Base::TIteratorData;

private:
    struct TNodeBase {
        TNodeBase* prev;
        TNodeBase* next;
    };
    struct TNode : TNodeBase {
        T value;
        explicit TNode(const T& v) : TNodeBase{nullptr, nullptr}, value(v) {}
    };

public:
    // Forward iterator: designates its node; the list's sentinel is the End position.
    class TQfLinkListIter final : public TIteratorData {
    public:
        TQfLinkListIter(TQfLinkList* list, TNodeBase* node) : m_list(list), m_node(node) {}
        TIterator Clone() const override { return TIterator(new (std::nothrow) TQfLinkListIter(*this)); }
        T& Get() override { return m_list->ValueAt(m_node); }
        const T& Get() const override { return m_list->ValueAt(m_node); }
        void Next() override {
            if (m_node == m_list->Sentinel()) throw std::out_of_range("TQfLinkList: step past the end");
            m_node = m_node->next;
        }
        void Prev() override {
            if (m_node->prev == m_list->Sentinel())
                throw std::out_of_range("TQfLinkList: step before the first element");
            m_node = m_node->prev;
        }
        bool Equals(const TIteratorData& other) const override {
            auto* o = dynamic_cast<const TQfLinkListIter*>(&other);
            if (!o || o->m_list != m_list)
                throw std::invalid_argument("TQfLinkList: comparing iterators of different lists or kinds");
            return m_node == o->m_node;
        }

    private:
        friend class TQfLinkList;
        TQfLinkList* m_list;
        TNodeBase* m_node;
    };

    // Reverse iterator: keeps the node just after the element it designates.
    class TQfLinkListReverseIter final : public TIteratorData {
    public:
        TQfLinkListReverseIter(TQfLinkList* list, TNodeBase* after) : m_list(list), m_after(after) {}
        TIterator Clone() const override {
            return TIterator(new (std::nothrow) TQfLinkListReverseIter(*this));
        }
        T& Get() override { return m_list->ValueAt(m_after->prev); }
        const T& Get() const override { return m_list->ValueAt(m_after->prev); }
        void Next() override {
            if (m_after->prev == m_list->Sentinel())
                throw std::out_of_range("TQfLinkList: step past the reverse end");
            m_after = m_after->prev;
        }
        void Prev() override {
            if (m_after == m_list->Sentinel())
                throw std::out_of_range("TQfLinkList: step before the last element");
            m_after = m_after->next;
        }
        bool Equals(const TIteratorData& other) const override {
            auto* o = dynamic_cast<const TQfLinkListReverseIter*>(&other);
            if (!o || o->m_list != m_list)
                throw std::invalid_argument("TQfLinkList: comparing iterators of different lists or kinds");
            return m_after == o->m_after;
        }

    private:
        friend class TQfLinkList;
        TQfLinkList* m_list;
        TNodeBase* m_after;
    };

    TQfLinkList() { m_head.prev = m_head.next = &m_head; }
    ~TQfLinkList() override { Clear(); }

    TIterator Begin() override { return Forward(m_head.next); }
    TConstIterator Begin() const override { return TConstIterator(Mutable().Begin()); }
    TIterator End() override { return Forward(&m_head); }
    TConstIterator End() const override { return TConstIterator(Mutable().End()); }
    TIterator ReverseBegin() override { return Reverse(&m_head); }
    TConstIterator ReverseBegin() const override { return TConstIterator(Mutable().ReverseBegin()); }
    TIterator ReverseEnd() override { return Reverse(m_head.next); }
    TConstIterator ReverseEnd() const override { return TConstIterator(Mutable().ReverseEnd()); }

    bool InsertBefore(const TIteratorData& it, const T& value) override {
        TNodeBase* before = nullptr;
        if (auto* f = dynamic_cast<const TQfLinkListIter*>(&it); f && f->m_list == this) {
            before = f->m_node;
        } else if (auto* r = dynamic_cast<const TQfLinkListReverseIter*>(&it); r && r->m_list == this) {
            // In front of the designated element, so the iterator keeps designating it.
            before = r->m_after->prev == &m_head ? r->m_after : r->m_after->prev;
        } else {
            return false;
        }
        return Link(before, value);
    }

    bool IsEmpty() const override { return m_count == 0; }
    bool PushBack(const T& value) override { return Link(&m_head, value); }
    bool PushFront(const T& value) override { return Link(m_head.next, value); }

    bool PopBack() override {
        if (m_count == 0) return false;
        Unlink(m_head.prev);
        return true;
    }
    bool PopFront() override {
        if (m_count == 0) return false;
        Unlink(m_head.next);
        return true;
    }

    bool Erase(const TIteratorData& it) override {
        TNodeBase* node = nullptr;
        if (auto* f = dynamic_cast<const TQfLinkListIter*>(&it); f && f->m_list == this)
            node = f->m_node;
        else if (auto* r = dynamic_cast<const TQfLinkListReverseIter*>(&it); r && r->m_list == this)
            node = r->m_after->prev;
        if (node == nullptr || node == &m_head) return false;
        Unlink(node);
        return true;
    }

    bool Clear() override {
        while (m_count != 0)
            Unlink(m_head.next);
        return true;
    }

    // Stable merge sort: runs are merged into bins of doubling size, then the bins
    // are merged from the smallest up; no allocation. Element types without an
    // order (plain records) answer false.
    bool Sort() override {
        if constexpr (!qflist_detail::Ordered<T>) {
            return false;
        } else {
            SortNodes();
            return true;
        }
    }

    std::size_t GetSize() const override { return m_count; }
    bool IsVector() const override { return false; }

private:
    TNodeBase* Sentinel() { return &m_head; }
    TQfLinkList& Mutable() const { return const_cast<TQfLinkList&>(*this); }

    T& ValueAt(TNodeBase* node) {
        if (node == &m_head) throw std::out_of_range("TQfLinkList: no element at this position");
        return static_cast<TNode*>(node)->value;
    }

    TIterator Forward(TNodeBase* node) { return TIterator(new (std::nothrow) TQfLinkListIter(this, node)); }
    TIterator Reverse(TNodeBase* after) {
        return TIterator(new (std::nothrow) TQfLinkListReverseIter(this, after));
    }

    bool Link(TNodeBase* before, const T& value) {
        TNode* node = new (std::nothrow) TNode(value);
        if (node == nullptr) return false;
        node->prev = before->prev;
        node->next = before;
        before->prev->next = node;
        before->prev = node;
        ++m_count;
        return true;
    }

    void Unlink(TNodeBase* node) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        --m_count;
        delete static_cast<TNode*>(node);
    }

    void SortNodes() requires qflist_detail::Ordered<T> {
        if (m_count < 2) return;
        constexpr int kBins = 64;
        TNodeBase* bins[kBins] = {};
        TNodeBase* node = m_head.next;
        while (node != &m_head) {
            TNodeBase* carry = node;
            node = node->next;
            carry->next = nullptr;
            int i = 0;
            for (; i < kBins - 1 && bins[i] != nullptr; ++i) {
                carry = Merge(bins[i], carry);
                bins[i] = nullptr;
            }
            bins[i] = bins[i] ? Merge(bins[i], carry) : carry;
        }
        TNodeBase* sorted = nullptr;
        for (TNodeBase* bin : bins)
            if (bin != nullptr) sorted = sorted ? Merge(bin, sorted) : bin;
        // Rebuild the back links and close the ring through the sentinel.
        TNodeBase* prev = &m_head;
        for (TNodeBase* n = sorted; n != nullptr; n = n->next) {
            prev->next = n;
            n->prev = prev;
            prev = n;
        }
        prev->next = &m_head;
        m_head.prev = prev;
    }

    // Merges two sorted chains linked by next only; a's elements came first, so
    // they win ties.
    static TNodeBase* Merge(TNodeBase* a, TNodeBase* b) requires qflist_detail::Ordered<T> {
        TNodeBase head{nullptr, nullptr};
        TNodeBase* tail = &head;
        while (a != nullptr && b != nullptr) {
            if (qflist_detail::Less(static_cast<TNode*>(b)->value, static_cast<TNode*>(a)->value)) {
                tail->next = b;
                b = b->next;
            } else {
                tail->next = a;
                a = a->next;
            }
            tail = tail->next;
        }
        tail->next = a != nullptr ? a : b;
        return head.next;
    }

    TNodeBase m_head; // sentinel: next is the first node, prev the last
    std::size_t m_count = 0;
};

// Contiguous array. Pushing and popping at the front and sorting are not offered
// (they answer false).
template <class T> class TQfVectorList final : public TQfList<T> {
public:
    using Base = TQfList<T>;
    using typename Base::TConstIterator;
    using typename Base::TIterator;
    using typename Base::TIteratorData;

public:
    // Positions are indices, so a stale iterator is caught by bounds checks rather
    // than reading moved storage.
    class TQfVectorListIter final : public TIteratorData {
    public:
        TQfVectorListIter(TQfVectorList* list, std::size_t pos) : m_list(list), m_pos(pos) {}
        TIterator Clone() const override { return TIterator(new (std::nothrow) TQfVectorListIter(*this)); }
        T& Get() override { return m_list->ValueAt(m_pos); }
        const T& Get() const override { return m_list->ValueAt(m_pos); }
        void Next() override {
            if (m_pos >= m_list->m_items.size()) throw std::out_of_range("TQfVectorList: step past the end");
            ++m_pos;
        }
        void Prev() override {
            if (m_pos == 0) throw std::out_of_range("TQfVectorList: step before the first element");
            --m_pos;
        }
        bool Equals(const TIteratorData& other) const override {
            auto* o = dynamic_cast<const TQfVectorListIter*>(&other);
            if (!o || o->m_list != m_list)
                throw std::invalid_argument("TQfVectorList: comparing iterators of different lists or kinds");
            return m_pos == o->m_pos;
        }

    private:
        friend class TQfVectorList;
        TQfVectorList* m_list;
        std::size_t m_pos;
    };

    // Reverse iterator: keeps the index just after the element it designates.
    class TQfVectorListReverseIter final : public TIteratorData {
    public:
        TQfVectorListReverseIter(TQfVectorList* list, std::size_t after) : m_list(list), m_after(after) {}
        TIterator Clone() const override {
            return TIterator(new (std::nothrow) TQfVectorListReverseIter(*this));
        }
        T& Get() override { return m_list->ValueAt(Designated()); }
        const T& Get() const override { return m_list->ValueAt(Designated()); }
        void Next() override {
            if (m_after == 0) throw std::out_of_range("TQfVectorList: step past the reverse end");
            --m_after;
        }
        void Prev() override {
            if (m_after >= m_list->m_items.size())
                throw std::out_of_range("TQfVectorList: step before the last element");
            ++m_after;
        }
        bool Equals(const TIteratorData& other) const override {
            auto* o = dynamic_cast<const TQfVectorListReverseIter*>(&other);
            if (!o || o->m_list != m_list)
                throw std::invalid_argument("TQfVectorList: comparing iterators of different lists or kinds");
            return m_after == o->m_after;
        }

    private:
        friend class TQfVectorList;
        // The reverse end designates nothing: report it as an index past the array.
        std::size_t Designated() const { return m_after == 0 ? m_list->m_items.size() : m_after - 1; }
        TQfVectorList* m_list;
        std::size_t m_after;
    };

    TQfVectorList() = default;

    TIterator Begin() override { return Forward(0); }
    TConstIterator Begin() const override { return TConstIterator(Mutable().Begin()); }
    TIterator End() override { return Forward(m_items.size()); }
    TConstIterator End() const override { return TConstIterator(Mutable().End()); }
    TIterator ReverseBegin() override { return Reverse(m_items.size()); }
    TConstIterator ReverseBegin() const override { return TConstIterator(Mutable().ReverseBegin()); }
    TIterator ReverseEnd() override { return Reverse(0); }
    TConstIterator ReverseEnd() const override { return TConstIterator(Mutable().ReverseEnd()); }

    bool InsertBefore(const TIteratorData& it, const T& value) override {
        std::size_t index = 0;
        if (auto* f = dynamic_cast<const TQfVectorListIter*>(&it); f && f->m_list == this)
            index = f->m_pos;
        else if (auto* r = dynamic_cast<const TQfVectorListReverseIter*>(&it); r && r->m_list == this)
            index = r->m_after == 0 ? 0 : r->m_after - 1;
        else
            return false;
        if (index > m_items.size()) return false;
        try {
            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), value);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool IsEmpty() const override { return m_items.empty(); }

    bool PushBack(const T& value) override {
        try {
            m_items.push_back(value);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool PushFront(const T&) override { return false; }

    bool PopBack() override {
        if (!m_items.empty()) m_items.pop_back();
        return true;
    }
    bool PopFront() override { return false; }

    bool Erase(const TIteratorData& it) override {
        std::size_t index = 0;
        if (auto* f = dynamic_cast<const TQfVectorListIter*>(&it); f && f->m_list == this)
            index = f->m_pos;
        else if (auto* r = dynamic_cast<const TQfVectorListReverseIter*>(&it); r && r->m_list == this)
            index = r->Designated();
        else
            return false;
        if (index >= m_items.size()) return false;
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    bool Clear() override {
        m_items.clear();
        return true;
    }
    bool Sort() override { return false; }

    std::size_t GetSize() const override { return m_items.size(); }
    bool IsVector() const override { return true; }

private:
    TQfVectorList& Mutable() const { return const_cast<TQfVectorList&>(*this); }

    T& ValueAt(std::size_t index) {
        if (index >= m_items.size()) throw std::out_of_range("TQfVectorList: no element at this position");
        return m_items[index];
    }

    TIterator Forward(std::size_t pos) { return TIterator(new (std::nothrow) TQfVectorListIter(this, pos)); }
    TIterator Reverse(std::size_t after) {
        return TIterator(new (std::nothrow) TQfVectorListReverseIter(this, after));
    }

    std::vector<T> m_items;
};

} // namespace ZB50

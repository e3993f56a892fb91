/*
 * Exercises a linked list and an array-backed list that share one interface for iterating,
 * inserting, erasing and appending. Typed tests run the shared contract against both storages;
 * plain tests then pin down where the two differ, such as sorting and work at the front. The
 * helpers Fill, Forward and Backward load a list and turn a walk in either direction into a
 * vector, so most checks compare whole sequences. Each test builds its own lists, so no order
 * between tests matters.
 */
#include "engine/platform/qflist.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

// Taking the list as const makes this walk use the const iterators, which are handled by value
// with a dot, while Backward goes through the mutable ones with an arrow. Between them the helpers
// cover both forms.
template <class List> std::vector<int> Forward(const List& list) {
    std::vector<int> out;
    auto it = list.Begin();
    for (auto end = list.End(); !it.Equals(end); it.Next())
        out.push_back(it.Get());
    return out;
}

template <class List> std::vector<int> Backward(List& list) {
    std::vector<int> out;
    auto it = list.ReverseBegin();
    for (auto end = list.ReverseEnd(); !it->Equals(*end); it->Next())
        out.push_back(it->Get());
    return out;
}

// ASSERT_TRUE needs a function returning void. A refused push ends Fill alone; the calling test
// carries on with a shorter list.
template <class List> void Fill(List& list, std::initializer_list<int> values) {
    for (int v : values)
        ASSERT_TRUE(list.PushBack(v));
}

using Ints = std::vector<int>;

// Behaviour both storages share.
template <class List> class QfListBoth : public testing::Test {};
using ListKinds = testing::Types<TQfLinkList<int>, TQfVectorList<int>>;
// Each TYPED_TEST below is built once per storage, with TypeParam naming the list under test.
TYPED_TEST_SUITE(QfListBoth, ListKinds);

TYPED_TEST(QfListBoth, EndsAndWalks) {
    TypeParam list;
    EXPECT_TRUE(list.IsEmpty());
    Fill(list, {1, 2, 3});
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(list.GetFirst(), 1);
    EXPECT_EQ(list.GetLast(), 3);
    EXPECT_EQ(std::as_const(list).GetLast(), 3);
    // GetFirst hands out a reference, so the assignment changes the stored element. That is why
    // the reverse walk below ends in 10.
    list.GetFirst() = 10;
    EXPECT_EQ(Forward(list), (Ints{10, 2, 3}));

    // The reverse walk reads 3, 2, 1 and then meets ReverseEnd; stepping back
    // retraces it.
    auto it = list.ReverseBegin();
    auto rend = list.ReverseEnd();
    Ints seen;
    for (; !it->Equals(*rend); it->Next())
        seen.push_back(it->Get());
    EXPECT_EQ(seen, (Ints{3, 2, 10}));
    // Prev on a reverse iterator moves towards the back of the list: from ReverseEnd it lands on
    // the front element, 10, and then on 2.
    it->Prev();
    EXPECT_EQ(it->Get(), 10);
    it->Prev();
    EXPECT_EQ(it->Get(), 2);

    auto f = list.End();
    f->Prev();
    EXPECT_EQ(f->Get(), 3);
}

TYPED_TEST(QfListBoth, InsertBefore) {
    TypeParam list;
    Fill(list, {2, 3});
    // End is a valid place to insert and acts as an append: {2, 3} becomes {2, 3, 4}, and the
    // insert at Begin then gives {1, 2, 3, 4}.
    EXPECT_TRUE(list.InsertBefore(*list.End(), 4));
    EXPECT_TRUE(list.InsertBefore(*list.Begin(), 1));
    EXPECT_EQ(Forward(list), (Ints{1, 2, 3, 4}));

    auto mid = list.Begin();
    mid->Next();
    EXPECT_TRUE(list.InsertBefore(*mid, 9));
    EXPECT_EQ(Forward(list), (Ints{1, 9, 2, 3, 4}));

    // Reverse iterators insert in front of the element they designate, and at
    // ReverseEnd at the very front.
    auto r = list.ReverseBegin();
    // "Before" means forward order even for a reverse iterator: r stands on 4, so 7 lands between
    // 3 and 4, and a backward walk meets it after 4.
    EXPECT_TRUE(list.InsertBefore(*r, 7));
    EXPECT_TRUE(list.InsertBefore(*list.ReverseEnd(), 0));
    EXPECT_EQ(Forward(list), (Ints{0, 1, 9, 2, 3, 7, 4}));

    TypeParam empty;
    EXPECT_TRUE(empty.InsertBefore(*empty.Begin(), 5));
    EXPECT_EQ(Forward(empty), (Ints{5}));
}

TYPED_TEST(QfListBoth, EraseAndClear) {
    TypeParam list;
    Fill(list, {1, 2, 3, 4});
    auto it = list.Begin();
    it->Next();
    EXPECT_TRUE(list.Erase(*it));
    // A reverse iterator erases the very element it reads. With 2 already gone from {1, 2, 3, 4},
    // this removes 4 and leaves {1, 3}.
    EXPECT_TRUE(list.Erase(*list.ReverseBegin())); // the last element
    EXPECT_EQ(Forward(list), (Ints{1, 3}));
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(Forward(list), (Ints{1}));
    EXPECT_TRUE(list.Clear());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetSize(), 0u);
}

TYPED_TEST(QfListBoth, AppendAllKeepsOrderFromEitherKind) {
    TQfLinkList<int> linked;
    TQfVectorList<int> vec;
    Fill(linked, {1, 2});
    Fill(vec, {3, 4});
    TypeParam list;
    Fill(list, {0});
    EXPECT_TRUE(list.AppendAll(linked));
    EXPECT_TRUE(list.AppendAll(vec));
    EXPECT_EQ(Forward(list), (Ints{0, 1, 2, 3, 4}));
    // Appending copies the elements; the source list keeps its own.
    EXPECT_EQ(Forward(linked), (Ints{1, 2}));

    TQfLinkList<int> none;
    EXPECT_TRUE(list.AppendAll(none));
    EXPECT_EQ(list.GetSize(), 5u);
}

// The append has to stop at the end the list had when the call began. Following the growing end
// would never finish, so five elements must become exactly ten.
TYPED_TEST(QfListBoth, AppendAllOfItselfDoublesOnce) {
    TypeParam list;
    EXPECT_TRUE(list.AppendAll(list));
    EXPECT_TRUE(list.IsEmpty());
    // Enough elements that the array has to grow while appending.
    Fill(list, {1, 2, 3, 4, 5});
    EXPECT_TRUE(list.AppendAll(list));
    EXPECT_EQ(Forward(list), (Ints{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

TYPED_TEST(QfListBoth, ClonesMoveIndependently) {
    TypeParam list;
    Fill(list, {1, 2, 3});
    auto a = list.Begin();
    // Clone gives a second iterator at the same position that moves on its own: stepping b leaves
    // a on 1, and the two are equal again once a has stepped too.
    auto b = a->Clone();
    EXPECT_TRUE(a->Equals(*b));
    b->Next();
    EXPECT_FALSE(a->Equals(*b));
    EXPECT_EQ(a->Get(), 1);
    EXPECT_EQ(b->Get(), 2);
    a->Next();
    EXPECT_TRUE(a->Equals(*b));

    auto r = list.ReverseBegin();
    auto rc = r->Clone();
    rc->Next();
    EXPECT_EQ(r->Get(), 3);
    EXPECT_EQ(rc->Get(), 2);

    auto c = std::as_const(list).Begin();
    auto cc = c.Clone();
    cc.Next();
    EXPECT_EQ(c.Get(), 1);
    EXPECT_EQ(cc.Get(), 2);
    EXPECT_FALSE(c.Equals(cc));
}

// Misuse is reported in two ways. Reading or stepping outside the list and comparing unrelated
// iterators throw, while Erase and InsertBefore return false and leave the contents alone.
TYPED_TEST(QfListBoth, MisuseStaysInsideTheList) {
    TypeParam list;
    EXPECT_THROW(list.GetFirst(), std::out_of_range);
    EXPECT_THROW(list.GetLast(), std::out_of_range);
    EXPECT_THROW(list.Begin()->Get(), std::out_of_range);
    EXPECT_THROW(list.ReverseBegin()->Get(), std::out_of_range);
    EXPECT_FALSE(list.Erase(*list.End()));
    EXPECT_FALSE(list.Erase(*list.ReverseEnd()));

    Fill(list, {1, 2});
    auto end = list.End();
    EXPECT_THROW(end->Get(), std::out_of_range);
    EXPECT_THROW(end->Next(), std::out_of_range);
    EXPECT_THROW(list.Begin()->Prev(), std::out_of_range);
    EXPECT_THROW(list.ReverseEnd()->Next(), std::out_of_range);
    EXPECT_THROW(list.ReverseBegin()->Prev(), std::out_of_range);
    EXPECT_FALSE(list.Erase(*end));

    // Iterators of another list, or of the other direction, are refused.
    TypeParam other;
    Fill(other, {7});
    EXPECT_FALSE(list.Erase(*other.Begin()));
    EXPECT_FALSE(list.InsertBefore(*other.Begin(), 5));
    EXPECT_THROW((void)list.Begin()->Equals(*other.Begin()), std::invalid_argument);
    EXPECT_THROW((void)list.Begin()->Equals(*list.ReverseEnd()), std::invalid_argument);
    EXPECT_EQ(Forward(list), (Ints{1, 2}));
    EXPECT_EQ(Forward(other), (Ints{7}));
}

TEST(QfLinkList, Basics) {
    TQfLinkList<int> list;
    EXPECT_FALSE(list.IsVector());
    EXPECT_FALSE(list.PopBack()); // empty: refused, nothing happens
    EXPECT_FALSE(list.PopFront());
    EXPECT_TRUE(list.PushFront(2));
    EXPECT_TRUE(list.PushFront(1));
    EXPECT_TRUE(list.PushBack(3));
    EXPECT_EQ(Forward(list), (Ints{1, 2, 3}));
    EXPECT_EQ(Backward(list), (Ints{3, 2, 1}));
    EXPECT_TRUE(list.PopFront());
    EXPECT_EQ(Forward(list), (Ints{2, 3}));
}

TEST(QfLinkList, InsertKeepsIteratorsOnTheirElement) {
    TQfLinkList<int> list;
    Fill(list, {1, 2, 3});
    auto it = list.Begin();
    it->Next();
    // Inserting moves no iterator: it stays on 2, and the new 9 is one step back. In the reverse
    // case below, r stays on 3 and reaches 8 with Next.
    EXPECT_TRUE(list.InsertBefore(*it, 9));
    EXPECT_EQ(it->Get(), 2);
    it->Prev();
    EXPECT_EQ(it->Get(), 9);

    auto r = list.ReverseBegin();
    EXPECT_TRUE(list.InsertBefore(*r, 8));
    EXPECT_EQ(r->Get(), 3);
    r->Next();
    EXPECT_EQ(r->Get(), 8);
    EXPECT_EQ(Forward(list), (Ints{1, 9, 2, 8, 3}));
}

TEST(QfLinkList, SortIsStable) {
    struct Item {
        int key;
        int tag;
        bool operator<(const Item& o) const { return key < o.key; }
    };
    TQfLinkList<Item> list;
    // The tag is the position in push order and operator< ignores it, so equal keys show whether
    // their order survived: key 3 must come out with tags 0, 2, 5.
    const Item items[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}, {0, 6}};
    for (const Item& i : items)
        list.PushBack(i);
    EXPECT_TRUE(list.Sort());
    std::vector<std::pair<int, int>> got;
    for (auto it = list.Begin(), end = list.End(); !it->Equals(*end); it->Next())
        got.emplace_back(it->Get().key, it->Get().tag);
    const std::vector<std::pair<int, int>> want = {{0, 6}, {1, 1}, {1, 4}, {2, 3}, {3, 0}, {3, 2}, {3, 5}};
    EXPECT_EQ(got, want);
}

TEST(QfLinkList, SortMatchesStableSortOnLongRuns) {
    // A fixed seed keeps the input the same on each run. With only 50 possible values, the lists
    // of 64 and 1000 are certain to hold duplicates.
    std::mt19937 rng(1234);
    for (int n : {0, 1, 2, 3, 7, 64, 1000}) {
        TQfLinkList<int> list;
        std::vector<int> want;
        for (int i = 0; i < n; ++i) {
            const int v = static_cast<int>(rng() % 50);
            list.PushBack(v);
            want.push_back(v);
        }
        std::stable_sort(want.begin(), want.end());
        EXPECT_TRUE(list.Sort());
        EXPECT_EQ(Forward(list), want) << n;
        // Back links are rebuilt too.
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(Backward(list), want) << n;
        EXPECT_EQ(list.GetSize(), static_cast<std::size_t>(n));
    }
}

TEST(QfLinkList, SortsPointersByAddressAndSharedPointersByOwner) {
    int cells[4] = {};
    TQfLinkList<int*> pointers;
    // The cells lie in one array, so address order is index order, and the pointer pushed twice
    // must appear twice.
    for (int i : {2, 0, 3, 0, 1})
        pointers.PushBack(&cells[i]);
    EXPECT_TRUE(pointers.Sort());
    std::vector<int*> got;
    for (auto it = pointers.Begin(), end = pointers.End(); !it->Equals(*end); it->Next())
        got.push_back(it->Get());
    EXPECT_EQ(got, (std::vector<int*>{&cells[0], &cells[0], &cells[1], &cells[2], &cells[3]}));

    // Aliases of one owner are equal in owner order, so they stay in their order
    // whatever they point at.
    auto owner = std::make_shared<std::pair<int, int>>(1, 2);
    std::shared_ptr<int> second(owner, &owner->second);
    std::shared_ptr<int> first(owner, &owner->first);
    auto other = std::make_shared<int>(3);
    TQfLinkList<std::shared_ptr<int>> shared;
    shared.PushBack(second);
    shared.PushBack(other);
    shared.PushBack(first);
    // Five owners: the three local pointers owner, second and first, plus the list's copies of
    // second and first. Clearing the list brings it back to three.
    EXPECT_EQ(owner.use_count(), 5);
    EXPECT_TRUE(shared.Sort());
    std::vector<int> order;
    for (auto it = shared.Begin(), end = shared.End(); !it->Equals(*end); it->Next())
        order.push_back(*it->Get());
    // Which of the two owners sorts first depends on allocation, so the expected order is worked
    // out at run time. Either way 2 stays ahead of 1, as pushed.
    const bool ownerFirst = owner.owner_before(other);
    EXPECT_EQ(order, ownerFirst ? (Ints{2, 1, 3}) : (Ints{3, 2, 1}));
    shared.Clear();
    EXPECT_EQ(owner.use_count(), 3);
}

TEST(QfLinkList, UnorderedElementsRefuseToSort) {
    struct Record {
        int a;
    };
    TQfLinkList<Record> list;
    list.PushBack({2});
    list.PushBack({1});
    // Record has no operator<, yet the call still compiles; Sort returns false and leaves the
    // elements in place.
    EXPECT_FALSE(list.Sort());
    EXPECT_EQ(list.GetFirst().a, 2);
}

TEST(QfVectorList, FrontOperationsAndSortAreRefused) {
    TQfVectorList<int> list;
    EXPECT_TRUE(list.IsVector());
    EXPECT_TRUE(list.PopBack()); // empty: nothing to do, still true
    Fill(list, {3, 1, 2});
    // The array form answers these three calls with false and changes nothing, so code that may
    // hold either kind must check the result.
    EXPECT_FALSE(list.PushFront(0));
    EXPECT_FALSE(list.PopFront());
    EXPECT_FALSE(list.Sort());
    EXPECT_EQ(Forward(list), (Ints{3, 1, 2}));
    EXPECT_EQ(Backward(list), (Ints{2, 1, 3}));
}

TEST(QfVectorList, StaleIteratorIsCaughtNotRead) {
    TQfVectorList<int> list;
    Fill(list, {1, 2, 3});
    auto last = list.End();
    last->Prev();
    // The iterator stands on the third element. After the pop only two remain, so Get throws and
    // Erase refuses.
    EXPECT_TRUE(list.PopBack());
    EXPECT_THROW(last->Get(), std::out_of_range);
    EXPECT_FALSE(list.Erase(*last));
}

TEST(QfList, ElementsAreReleasedWithTheList) {
    auto p = std::make_shared<int>(1);
    {
        TQfLinkList<std::shared_ptr<int>> linked;
        TQfVectorList<std::shared_ptr<int>> vec;
        linked.PushBack(p);
        linked.PushBack(p);
        vec.PushBack(p);
        EXPECT_TRUE(vec.AppendAll(linked));
        // Six owners: p itself, two in linked, and three in vec, one pushed and two copied by
        // AppendAll. Erasing one from linked leaves five, and the end of the block leaves only p.
        EXPECT_EQ(p.use_count(), 6);
        EXPECT_TRUE(linked.Erase(*linked.Begin()));
        EXPECT_EQ(p.use_count(), 5);
    }
    EXPECT_EQ(p.use_count(), 1);
}

} // namespace
} // namespace ZB50

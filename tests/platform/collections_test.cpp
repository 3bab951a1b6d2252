/*
 * Checks the two array classes: CObArray, which holds pointers to objects, and CStringArray, which
 * holds strings by value. Item carries an id for checking order and a counter for checking
 * destruction, and OwningList shows how a derived class takes ownership of what the base merely
 * links to. The tests cover positions, growth and shrinking, out-of-range calls, appending, moving
 * and lifetime.
 */
#include "platform/collections.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts destructions so tests see who deletes what.
class Item : public CObject {
public:
    // The counter is optional, and it has to outlive the item because the destructor writes to it.
    explicit Item(int id, int* destroyed = nullptr) : id(id), destroyed_(destroyed) {}
    ~Item() override {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }
    int id;

private:
    int* destroyed_;
};

// A collection that owns its items, as the schema's collections do.
class OwningList : public CObArray {
public:
    // Runs before the base destructor, while the links are still there to walk. Empty slots do no
    // harm, since deleting null does nothing.
    ~OwningList() override {
        for (CObject* item : *this)
            delete item;
    }
};

// The cast is unchecked, so the list may hold only Items and the slot must not be empty.
int Id(const CObArray& list, INT_PTR index) {
    return static_cast<Item*>(list.GetAt(index))->id;
}

std::vector<int> Ids(const CObArray& list) {
    std::vector<int> ids;
    // An empty slot is shown as -1 and kept away from Id, which would dereference it.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        ids.push_back(list.GetAt(i) == nullptr ? -1 : Id(list, i));
    return ids;
}

TEST(CObArrayTest, OrderedListOperations) {
    Item a(1), b(2), c(3), d(4);
    CObArray list;
    EXPECT_TRUE(list.IsEmpty());
    // The upper bound is the size minus one, so an empty list gives -1.
    EXPECT_EQ(list.GetUpperBound(), -1);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&c), 1);
    // Later elements move up: {1, 3} becomes {1, 2, 3}.
    list.InsertAt(1, &b);
    list.InsertAt(3, &d); // at the end
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.GetSize(), 4);
    EXPECT_EQ(list.GetCount(), 4);

    list.SetAt(0, &d);
    list[1] = nullptr; // slots may be empty
    EXPECT_EQ(Ids(list), (std::vector<int>{4, -1, 3, 4}));

    // Takes a start and a count: slots 1 and 2 of {4, -1, 3, 4} go, leaving {4, 4}.
    list.RemoveAt(1, 2);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 4}));
    // The last argument repeats the same pointer, here twice.
    list.InsertAt(1, &a, 2);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 1, 1, 4}));
    // Shrinking drops elements from the end.
    list.SetSize(2);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 1}));
    list.SetSize(3);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 1, -1})) << "padded with an empty link";
    list.RemoveAll();
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(CObArrayTest, PositionsOutsideTheListThrowAndChangeNothing) {
    Item a(1);
    CObArray list;
    list.Add(&a);
    EXPECT_THROW(list.GetAt(1), std::invalid_argument);
    EXPECT_THROW(list.GetAt(-1), std::invalid_argument);
    EXPECT_THROW(list[1], std::invalid_argument);
    EXPECT_THROW(list.SetAt(1, &a), std::invalid_argument);
    // With one element, position 1 would still be valid for inserting at the end, so 2 is the
    // first one refused.
    EXPECT_THROW(list.InsertAt(2, &a), std::invalid_argument);
    EXPECT_THROW(list.InsertAt(0, &a, -1), std::invalid_argument);
    EXPECT_THROW(list.RemoveAt(1), std::invalid_argument);
    // The start is valid, but the range of two runs past the end.
    EXPECT_THROW(list.RemoveAt(0, 2), std::invalid_argument);
    EXPECT_THROW(list.RemoveAt(-1), std::invalid_argument);
    EXPECT_THROW(list.SetSize(-1), std::invalid_argument);
    // Every refused call above must have left the single element in place.
    EXPECT_EQ(Ids(list), (std::vector<int>{1}));
}

TEST(CObArrayTest, AppendKeepsOrderAndAcceptsItself) {
    Item a(1), b(2), c(3);
    CObArray list;
    CObArray more;
    list.Add(&a);
    more.Add(&b);
    more.Add(&c);
    EXPECT_EQ(list.Append(more), 1);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    // The result is the index of the first added element, the old size 3. The source grows during
    // the call, so its size must be fixed beforehand.
    EXPECT_EQ(list.Append(list), 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST(CObArrayTest, LinksAreNotOwnedButDerivedOwnersAreDestroyedWhole) {
    int destroyed = 0;
    {
        CObArray links;
        // Declared after the list, so it is destroyed first. The list then ends with a dangling
        // link, which is harmless only because it never follows it.
        Item kept(1, &destroyed);
        links.Add(&kept);
        links.RemoveAll();
        links.Add(&kept);
    }
    EXPECT_EQ(destroyed, 1) << "only the stack item's own end";

    destroyed = 0;
    CObject* owner = new OwningList;
    static_cast<OwningList*>(owner)->Add(new Item(1, &destroyed));
    static_cast<OwningList*>(owner)->Add(new Item(2, &destroyed));
    // Works only because CObject's destructor is virtual.
    delete owner; // through the base: the owning destructor runs
    EXPECT_EQ(destroyed, 2);
}

TEST(CObArrayTest, MovingLeavesTheSourceEmpty) {
    Item a(1);
    CObArray list;
    list.Add(&a);
    CObArray moved(std::move(list));
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
    EXPECT_EQ(list.GetSize(), 0);
    // The link moves over and still points to the same item.
    EXPECT_EQ(Ids(moved), (std::vector<int>{1}));
}

TEST(CStringArrayTest, ArrayOfStrings) {
    CStringArray names;
    EXPECT_EQ(names.Add(L"Width"), 0);
    EXPECT_EQ(names.Add(L"General"), 1);
    // The list runs from {Width, General} through {Width, "", General} and {Width, Height,
    // General} to {Width, Height, Geometry}. Appending Extra then returns 3, and removing the
    // first leaves the three expected below.
    names.InsertAt(1, L"");
    names[1] = L"Height";
    EXPECT_EQ(names.GetAt(1), L"Height");
    names.SetAt(2, L"Geometry");
    CStringArray more;
    more.Add(L"Extra");
    EXPECT_EQ(names.Append(more), 3);
    names.RemoveAt(0);
    const std::vector<std::wstring> expected = {L"Height", L"Geometry", L"Extra"};
    ASSERT_EQ(names.GetSize(), 3);
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        EXPECT_EQ(names[i], expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_THROW(names.GetAt(3), std::invalid_argument);
    names.SetSize(4);
    EXPECT_EQ(names.GetAt(3), L"") << "padded with an empty string";
    EXPECT_EQ(more.GetAt(0), L"Extra") << "appending copies";
}

} // namespace

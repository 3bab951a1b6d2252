// The list types the schema's collections are built on: CObject, the base of
// objects kept in lists, CObArray, an ordered list of object links, and
// CStringArray, an array of strings.
//
// A CObArray only refers to its objects: it never deletes them. The
// collections that own their items derive from it and delete them in their
// own destructor and removers. Slots may be null. Positions run from 0 to
// GetSize() - 1; an operation given a position or count outside its range
// throws std::invalid_argument (the platform's invalid-argument failure: a
// caller error) and changes nothing. Lists are not copyable (a
// copy of a list of links would share owned items); moving one leaves the
// source empty. Both lists are CObjects, so a collection derived from them
// is destroyed whole through any of its bases.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using INT_PTR = std::intptr_t;

// The base of objects kept in CObArray-based collections; deleting through it
// destroys the whole object.
class KVOC_API CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject();
};

namespace kvoc {

// The ordered list behind CObArray and CStringArray; instantiated for
// CObject* and std::wstring only.
template <class T> class OrderedArray {
public:
    OrderedArray() = default;
    OrderedArray(const OrderedArray&) = delete;
    OrderedArray& operator=(const OrderedArray&) = delete;
    OrderedArray(OrderedArray&& other) noexcept : items_(std::move(other.items_)) {
        other.items_.clear();
    }
    OrderedArray& operator=(OrderedArray&& other) noexcept {
        items_ = std::move(other.items_);
        other.items_.clear();
        return *this;
    }
    ~OrderedArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    bool IsEmpty() const { return items_.empty(); }
    // The last position, -1 for an empty list.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    const T& GetAt(INT_PTR index) const { return items_[Checked(index)]; }
    T& operator[](INT_PTR index) { return items_[Checked(index)]; }
    const T& operator[](INT_PTR index) const { return items_[Checked(index)]; }
    void SetAt(INT_PTR index, T item) { items_[Checked(index)] = std::move(item); }

    // Appends and answers the new item's position.
    INT_PTR Add(T item) {
        items_.push_back(std::move(item));
        return GetSize() - 1;
    }
    // Inserts count copies of item before position index (GetSize() appends).
    void InsertAt(INT_PTR index, const T& item, INT_PTR count = 1);
    // Removes count items starting at index; the range must lie in the list.
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { items_.clear(); }
    // Cuts the list to size items or pads it with empty ones (null links,
    // empty strings).
    void SetSize(INT_PTR size);
    // Appends every item of other, in order, and answers the position of the
    // first one appended. other may be this list.
    INT_PTR Append(const OrderedArray& other);

    // Range-for support.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    // The index as a vector position; invalid_argument outside the list.
    std::size_t Checked(INT_PTR index) const;

    std::vector<T> items_;
};

extern template class KVOC_API OrderedArray<CObject*>;
extern template class KVOC_API OrderedArray<std::wstring>;

} // namespace kvoc

// An ordered list of object links (see the file comment: links, not owners).
class KVOC_API CObArray : public CObject, public kvoc::OrderedArray<CObject*> {};

class KVOC_API CStringArray : public CObject, public kvoc::OrderedArray<std::wstring> {};

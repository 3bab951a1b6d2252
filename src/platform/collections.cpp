/*
 * Holds the bounds-checked operations of OrderedArray, a list kept in a vector. Positions and
 * counts are signed and are checked before the vector is touched, so a bad call throws
 * std::invalid_argument and leaves the list unchanged.
 */
#include "platform/collections.h"

#include <stdexcept>

CObject::~CObject() = default;

namespace kvoc {

template <class T> std::size_t OrderedArray<T>::Checked(INT_PTR index) const {
    if (index < 0 || index >= GetSize())
        throw std::invalid_argument("list position out of range");
    return static_cast<std::size_t>(index);
}

template <class T> void OrderedArray<T>::InsertAt(INT_PTR index, const T& item, INT_PTR count) {
    // An index equal to the size is allowed and appends.
    if (index < 0 || index > GetSize() || count < 0)
        throw std::invalid_argument("list insertion position or count out of range");
    items_.insert(items_.begin() + index, static_cast<std::size_t>(count), item);
}

template <class T> void OrderedArray<T>::RemoveAt(INT_PTR index, INT_PTR count) {
    // Comparing with the remainder avoids overflow and also rejects an index past the end: with
    // size 5, index 6 leaves -1, which even count 0 exceeds.
    if (index < 0 || count < 0 || count > GetSize() - index)
        throw std::invalid_argument("list removal position or count out of range");
    items_.erase(items_.begin() + index, items_.begin() + index + count);
}

template <class T> void OrderedArray<T>::SetSize(INT_PTR size) {
    if (size < 0)
        throw std::invalid_argument("negative list size");
    // New elements are null pointers or empty strings.
    items_.resize(static_cast<std::size_t>(size), T());
}

template <class T> INT_PTR OrderedArray<T>::Append(const OrderedArray& other) {
    const INT_PTR first = GetSize();
    if (&other == this) {
        // A vector may not insert a range of itself.
        const std::vector<T> copy = items_;
        items_.insert(items_.end(), copy.begin(), copy.end());
    } else {
        items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    }
    return first;
}

// The member bodies are visible only here, so another element type needs its own line.
template class OrderedArray<CObject*>;
template class OrderedArray<std::wstring>;

} // namespace kvoc

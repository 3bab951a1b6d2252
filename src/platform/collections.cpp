#include "platform/collections.h"

#include <stdexcept>

CObject::~CObject() = default;

namespace kvoc {

template <class T>
void OrderedArray<T>::InsertAt(INT_PTR index, const T& item, INT_PTR count) {
    if (index < 0 || index > GetSize() || count < 0)
        throw std::out_of_range("OrderedArray::InsertAt: position or count out of range");
    items_.insert(items_.begin() + index, static_cast<std::size_t>(count), item);
}

template <class T>
void OrderedArray<T>::RemoveAt(INT_PTR index, INT_PTR count) {
    if (index < 0 || count < 0 || count > GetSize() - index)
        throw std::out_of_range("OrderedArray::RemoveAt: position or count out of range");
    items_.erase(items_.begin() + index, items_.begin() + index + count);
}

template <class T>
INT_PTR OrderedArray<T>::Append(const OrderedArray& other) {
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

template class OrderedArray<CObject*>;
template class OrderedArray<std::wstring>;

} // namespace kvoc

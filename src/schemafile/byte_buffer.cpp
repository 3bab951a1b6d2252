#include "schemafile/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvoc {

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::Grow(std::size_t count) {
    constexpr std::size_t kFirstCapacity = std::size_t{64} * 1024;
    std::size_t capacity = std::max(capacity_ * 2, kFirstCapacity);
    while (capacity - size_ < count)
        capacity *= 2;
    void* grown = std::realloc(data_, capacity);
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

void ByteBuffer::InsertAt(std::span<const std::pair<std::size_t, std::string_view>> pieces) {
    std::size_t added = 0;
    for (const auto& piece : pieces)
        added += piece.second.size();
    Reserve(added);
    // From the last piece back, each run of the old bytes moves up by the
    // size of the pieces before its end.
    std::size_t end = size_;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const auto& [at, text] = *piece;
        std::memmove(data_ + at + added, data_ + at, end - at);
        added -= text.size();
        std::memcpy(data_ + at + added, text.data(), text.size());
        end = at;
    }
    for (const auto& piece : pieces)
        size_ += piece.second.size();
}

} // namespace kvoc

// The writer's output: bytes appended in one growing block, and texts made
// apart put in their places at the end.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace kvoc {

// Bytes appended at the end, in one block that grows by doubling through
// realloc (which extends or remaps a large block where it can instead of
// copying it); no byte is zeroed before it is written.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    // Room for count more bytes, at the end: written there, then Commit.
    char* Reserve(std::size_t count) {
        if (capacity_ - size_ < count)
            Grow(count);
        return data_ + size_;
    }
    void Commit(std::size_t count) { size_ += count; }
    // Room for count bytes in all, made at once.
    void ReserveTotal(std::size_t count) {
        if (count > size_)
            Reserve(count - size_);
    }
    void Append(std::string_view text) {
        char* out = Reserve(text.size());
        std::char_traits<char>::copy(out, text.data(), text.size());
        size_ += text.size();
    }
    void Append(char c) {
        *Reserve(1) = c;
        ++size_;
    }
    void Truncate(std::size_t size) { size_ = size; }
    // Puts each text at its place (an offset in the bytes, in order), in
    // place: the bytes after it move up by its size.
    void InsertAt(std::span<const std::pair<std::size_t, std::string_view>> pieces);

    std::size_t size() const { return size_; }
    std::string_view View() const { return {data_, size_}; }

private:
    void Grow(std::size_t count);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace kvoc

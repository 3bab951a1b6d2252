#include "platform/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

// A BSTR points just past a 32-bit byte count and to its characters, which a
// null character ends (not counted); the block starts at the count.
namespace {

using ByteCount = std::uint32_t;

constexpr std::size_t kPrefix = sizeof(ByteCount);
static_assert(kPrefix % alignof(OLECHAR) == 0, "the characters must stay aligned");

// The largest length whose byte count and block size fit the count's type.
constexpr UINT kMaxLength =
    static_cast<UINT>((std::numeric_limits<ByteCount>::max() - kPrefix) / sizeof(OLECHAR) - 1);

unsigned char* BlockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - kPrefix;
}

BSTR Allocate(const OLECHAR* text, UINT length) {
    if (length > kMaxLength)
        return nullptr;
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const auto count = static_cast<ByteCount>(bytes);
    std::memcpy(block, &count, kPrefix);
    auto* characters = reinterpret_cast<OLECHAR*>(block + kPrefix);
    if (text != nullptr)
        std::memcpy(characters, text, bytes);
    else
        std::memset(characters, 0, bytes);
    characters[length] = L'\0';
    return characters;
}

UINT LengthOf(const OLECHAR* text) {
    const std::size_t length = std::wcslen(text);
    return length > kMaxLength ? kMaxLength + 1 : static_cast<UINT>(length);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    return text == nullptr ? nullptr : Allocate(text, LengthOf(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return Allocate(text, length);
}

void SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr)
        return 0;
    ByteCount count = 0;
    std::memcpy(&count, BlockOf(text), kPrefix);
    return count;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (target == nullptr)
        return 0;
    // The new string is made before the old one goes: text may point into it.
    BSTR replacement = Allocate(text, length);
    if (replacement == nullptr)
        return 0;
    SysFreeString(*target);
    *target = replacement;
    return 1;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (text == nullptr)
        return SysReAllocStringLen(target, nullptr, 0);
    return SysReAllocStringLen(target, text, LengthOf(text));
}

namespace kvoc {

BSTR NewBstr(std::wstring_view text) {
    if (text.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

bool CopyBstr(BSTR text, BSTR& copy) {
    copy = text == nullptr ? nullptr : SysAllocStringLen(text, SysStringLen(text));
    return text == nullptr || copy != nullptr;
}

} // namespace kvoc

// Feeds arbitrary text to every value type's FromString and every range
// class's FromString, inside a reference host, and checks what the library
// promises of any text: no crash, no leak, and what is written reads back.
// The first byte picks the type (1 to 21); the rest is the text.

#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "refhost/reference_host.h"
#include "types/enum_type.h"
#include "types/primitive_type.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A small enumeration for the enumeration type and range.
OcEnumType MakeEnumeration() {
    const int values[] = {1, 2, 3, 5, 8};
    const std::wstring names[] = {L"one", L"two", L"three", L"five", L"eight"};
    OcEnumType enumeration;
    enumeration.Set(values, names, 5);
    return enumeration;
}

void CheckValueText(OcPrimitiveType::Types type, OcEnumType& enumeration,
                    const std::wstring& text) {
    // A canonical text is a value of its type and, after one round, its own
    // canonical text. (The first round may lose what the text form cannot
    // carry: a colour name holding a comma, a symbol name the ANSI code page
    // cannot hold, which has the empty text.)
    std::wstring canonical;
    if (!OcPrimitiveType::NormalizeValue(type, &enumeration, text, canonical) || canonical.empty())
        return;
    std::wstring settled;
    if (!OcPrimitiveType::NormalizeValue(type, &enumeration, canonical, settled))
        std::abort();
    std::wstring again;
    if (!settled.empty() &&
        (!OcPrimitiveType::NormalizeValue(type, &enumeration, settled, again) || again != settled))
        std::abort();
}

void CheckRangeText(OcPrimitiveType::Types type, OcEnumType& enumeration,
                    const std::wstring& text) {
    std::unique_ptr<OcPrimitiveRange> range(
        OcPrimitiveRange::MakeRangeFromString(type, &enumeration, text));
    if (!range)
        return;
    // What a range writes reads back to a range that writes it again, after
    // one round: real bounds are written with 16 digits, which beyond about
    // 1e10 is coarser than the tolerance, so the first round may merge them.
    std::wstring written;
    range->ToString(written);
    std::unique_ptr<OcPrimitiveRange> reread(
        OcPrimitiveRange::MakeRangeFromString(type, &enumeration, written));
    std::wstring rewritten;
    reread->ToString(rewritten);
    std::unique_ptr<OcPrimitiveRange> settled(
        OcPrimitiveRange::MakeRangeFromString(type, &enumeration, rewritten));
    std::wstring again;
    settled->ToString(again);
    if (again != rewritten)
        std::abort();
    std::unique_ptr<OcPrimitiveRange> both(*range * *reread);
    (void)range->Count();
    // The member a range names is a value of its type (an entire dynamic
    // list names none: it leaves the text as it was).
    std::wstring member;
    std::wstring canonical;
    if (range->ArbitraryMember(member) && !member.empty() &&
        !OcPrimitiveType::NormalizeValue(type, &enumeration, member, canonical))
        std::abort();
    if (range->InitNext()) {
        VARIANT value;
        VariantInit(&value);
        for (int i = 0; i < 64 && range->Next(&value); ++i)
            VariantClear(&value);
        VariantClear(&value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static kvoc::refhost::ScopedReferenceHost host;
    static OcEnumType enumeration = MakeEnumeration();
    const auto type = static_cast<OcPrimitiveType::Types>(data[0] % 22);
    // Texts come from schema files and host strings, neither of which can
    // hold a null character.
    std::wstring text =
        kvoc::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::erase(text, L'\0');
    CheckValueText(type, enumeration, text);
    CheckRangeText(type, enumeration, text);
    return 0;
}

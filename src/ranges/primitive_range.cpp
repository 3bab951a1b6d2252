/*
 * Settles text, equality and containment for the empty and entire states through the virtual
 * IsEmpty and IsEntire, so derived classes handle only their member lists.
 */
#include "ranges/primitive_range.h"

#include "platform/text.h"

OcPrimitiveRange::~OcPrimitiveRange() = default;

bool OcPrimitiveRange::operator>=(OcPrimitiveRange& other) {
    return other <= *this;
}

bool OcPrimitiveRange::WriteStateText(std::wstring& text) const {
    text.clear();
    if (IsEmpty())
        return true;
    if (IsEntire()) {
        text = L"--";
        return true;
    }
    return false;
}

bool OcPrimitiveRange::ReadStateText(const std::wstring& text, std::wstring& trimmed,
                                     BlankText blank) {
    trimmed = kvoc::Trim(text);
    if (trimmed.empty()) {
        if (blank == BlankText::kEntire) {
            Entire();
        } else {
            Empty();
        }
        return true;
    }
    if (trimmed == L"--") {
        Entire();
        return true;
    }
    return false;
}

std::optional<bool> OcPrimitiveRange::EqualByState(const OcPrimitiveRange& other) const {
    if (IsEmpty())
        return other.IsEmpty();
    if (IsEntire())
        return other.IsEntire();
    // Other may still be empty or entire here, so the caller's member comparison must come out
    // false against a range with no listed members.
    return std::nullopt;
}

std::optional<bool> OcPrimitiveRange::ContainedByState(const OcPrimitiveRange& other) const {
    // This test must precede the next one: two empty ranges contain each other, but checking other
    // first would return false.
    if (IsEmpty())
        return true;
    if (other.IsEmpty())
        return false;
    if (other.IsEntire())
        return true;
    if (IsEntire())
        return false;
    return std::nullopt;
}

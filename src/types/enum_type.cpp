/*
 * Holds an enumeration as two parallel arrays, values and identifiers, and converts its values to
 * and from decimal text. Set replaces both arrays together, and the lookups depend on that: they
 * find a position in one array and use it as the index into the other. ToString and FromString
 * both ask IsInteger, so a number that no entry has is neither written nor accepted. The
 * comparison operators are built on operator== and operator<, which look at the entries and leave
 * the id out.
 */
#include "types/enum_type.h"

#include "host/sdk/kv_symbols.h"
#include "platform/number_text.h"

#include <algorithm>
#include <stdexcept>

OcEnumType::OcEnumType() = default;
OcEnumType::OcEnumType(const OcEnumType& other) = default;
OcEnumType& OcEnumType::operator=(const OcEnumType& other) = default;
OcEnumType::~OcEnumType() = default;

const std::wstring& OcEnumType::Name() const {
    static const std::wstring name = L"OcEnumType";
    return name;
}

OcPrimitiveType::Types OcEnumType::Type() const {
    return kOcEnumType;
}

bool OcEnumType::IsUnitsAware() const {
    return false;
}

void OcEnumType::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (value == nullptr || value->vt != VT_I4 || !IsInteger(value->lVal))
        return;
    text = kvoc::FormatInt(value->lVal);
}

void OcEnumType::FromString(const std::wstring& text, VARIANT* value) const {
    if (value == nullptr)
        return;
    // VT_EMPTY is set before the number is checked, so a refused number leaves the VARIANT empty;
    // what it held before is not released.
    VariantInit(value);
    const std::int32_t number = kvoc::ParseInt32(text);
    if (!IsInteger(number))
        return;
    value->vt = VT_I4;
    value->lVal = number;
}

void OcEnumType::Set(const std::int32_t* values, const std::wstring* identifiers, int count) {
    // Tested before the null check, so null arrays are accepted when there is nothing to copy.
    if (count <= 0) {
        values_.clear();
        identifiers_.clear();
        return;
    }
    if (values == nullptr || identifiers == nullptr)
        throw std::invalid_argument("OcEnumType::Set: null entry array");
    // Build the new entries first: a copy that fails part-way leaves the old
    // entries whole and the two arrays the same length.
    std::vector<std::int32_t> newValues(values, values + count);
    std::vector<std::wstring> newIdentifiers(identifiers, identifiers + count);
    // Nothing can throw from here on: moving a vector hands over its storage, so either both
    // arrays change or neither does.
    values_ = std::move(newValues);
    identifiers_ = std::move(newIdentifiers);
}

int OcEnumType::GetCount() const {
    return static_cast<int>(values_.size());
}

void OcEnumType::GetAt(int index, std::int32_t& value, std::wstring& identifier) const {
    if (index < 0 || index >= GetCount())
        return;
    value = values_[static_cast<std::size_t>(index)];
    identifier = identifiers_[static_cast<std::size_t>(index)];
}

void OcEnumType::SetId(std::int32_t id) {
    id_ = id;
}

std::int32_t OcEnumType::GetId() const {
    return id_;
}

bool OcEnumType::IsInteger(std::int32_t value) const {
    return std::find(values_.begin(), values_.end(), value) != values_.end();
}

bool OcEnumType::IsIdentifier(const std::wstring& text) const {
    return std::find(identifiers_.begin(), identifiers_.end(), text) != identifiers_.end();
}

// Set does not reserve kNoInteger, so an entry may hold that very value; IsIdentifier tells such
// an entry from a missing one.
std::int32_t OcEnumType::GetInteger(const std::wstring& text) const {
    const auto found = std::find(identifiers_.begin(), identifiers_.end(), text);
    if (found == identifiers_.end())
        return kNoInteger;
    return values_[static_cast<std::size_t>(found - identifiers_.begin())];
}

std::wstring OcEnumType::GetIdentifier(std::int32_t value) const {
    const auto found = std::find(values_.begin(), values_.end(), value);
    if (found == values_.end())
        return {};
    // With duplicate values the earlier entry wins: for 1=A, 2=B, 1=C the value 1 gives A.
    return identifiers_[static_cast<std::size_t>(found - values_.begin())];
}

bool OcEnumType::operator==(const OcEnumType& other) const {
    return values_ == other.values_ && identifiers_ == other.identifiers_;
}

bool OcEnumType::operator!=(const OcEnumType& other) const {
    return !(*this == other);
}

bool OcEnumType::operator<(const OcEnumType& other) const {
    // Size decides first, so {9} sorts before {1, 2}; past this test one length serves to index
    // both objects.
    if (values_.size() != other.values_.size())
        return values_.size() < other.values_.size();
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] != other.values_[i])
            return values_[i] < other.values_[i];
    }
    for (std::size_t i = 0; i < identifiers_.size(); ++i) {
        // Only the sign of the host's order counts; 0 means the host takes the
        // two identifiers for the same name.
        const int order = kvoc::CompareSymbolNames(identifiers_[i], other.identifiers_[i]);
        if (order != 0)
            return order < 0;
    }
    return false;
}

// This is not the same as !(other < *this): when identifiers differ in spelling but the host takes
// them for the same names, <, <=, > and >= are all false.
bool OcEnumType::operator<=(const OcEnumType& other) const {
    return *this < other || *this == other;
}

bool OcEnumType::operator>(const OcEnumType& other) const {
    return other < *this;
}

bool OcEnumType::operator>=(const OcEnumType& other) const {
    return other < *this || other == *this;
}

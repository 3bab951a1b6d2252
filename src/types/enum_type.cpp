#include "types/enum_type.h"

#include "host/sdk/kv_symbols.h"
#include "platform/number_text.h"

#include <algorithm>
#include <stdexcept>

OcEnumType::OcEnumType() = default;
OcEnumType::OcEnumType(const OcEnumType& other) = default;
OcEnumType& OcEnumType::operator=(const OcEnumType& other) = default;
OcEnumType::~OcEnumType() = default;

const std::vector<std::int32_t>& OcEnumType::Values() const {
    static const std::vector<std::int32_t> none;
    return entries_ ? entries_->values : none;
}

const std::vector<std::wstring>& OcEnumType::Identifiers() const {
    static const std::vector<std::wstring> none;
    return entries_ ? entries_->identifiers : none;
}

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
    if (count <= 0) {
        entries_.reset();
        return;
    }
    if (values == nullptr || identifiers == nullptr)
        throw std::invalid_argument("OcEnumType::Set: null entry array");
    // New entries, built whole before they replace the old ones: a copy that
    // fails part-way leaves the old entries as they were, and copies that
    // share the old ones keep them.
    entries_ = std::make_shared<const Entries>(
        Entries{std::vector<std::int32_t>(values, values + count),
                std::vector<std::wstring>(identifiers, identifiers + count)});
}

int OcEnumType::GetCount() const {
    return static_cast<int>(Values().size());
}

void OcEnumType::GetAt(int index, std::int32_t& value, std::wstring& identifier) const {
    if (index < 0 || index >= GetCount())
        return;
    value = entries_->values[static_cast<std::size_t>(index)];
    identifier = entries_->identifiers[static_cast<std::size_t>(index)];
}

void OcEnumType::SetId(std::int32_t id) {
    id_ = id;
}

std::int32_t OcEnumType::GetId() const {
    return id_;
}

bool OcEnumType::IsInteger(std::int32_t value) const {
    const auto& values = Values();
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool OcEnumType::IsIdentifier(const std::wstring& text) const {
    const auto& identifiers = Identifiers();
    return std::find(identifiers.begin(), identifiers.end(), text) != identifiers.end();
}

std::int32_t OcEnumType::GetInteger(const std::wstring& text) const {
    const auto& identifiers = Identifiers();
    const auto found = std::find(identifiers.begin(), identifiers.end(), text);
    if (found == identifiers.end())
        return kNoInteger;
    return entries_->values[static_cast<std::size_t>(found - identifiers.begin())];
}

std::wstring OcEnumType::GetIdentifier(std::int32_t value) const {
    const auto& values = Values();
    const auto found = std::find(values.begin(), values.end(), value);
    if (found == values.end())
        return {};
    return entries_->identifiers[static_cast<std::size_t>(found - values.begin())];
}

bool OcEnumType::operator==(const OcEnumType& other) const {
    if (entries_ == other.entries_)
        return true;
    return Values() == other.Values() && Identifiers() == other.Identifiers();
}

bool OcEnumType::operator!=(const OcEnumType& other) const {
    return !(*this == other);
}

bool OcEnumType::operator<(const OcEnumType& other) const {
    const auto& values = Values();
    const auto& otherValues = other.Values();
    if (values.size() != otherValues.size())
        return values.size() < otherValues.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != otherValues[i])
            return values[i] < otherValues[i];
    }
    const auto& identifiers = Identifiers();
    const auto& otherIdentifiers = other.Identifiers();
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        // Only the sign of the host's order counts; 0 means the host takes the
        // two identifiers for the same name.
        const int order = kvoc::CompareSymbolNames(identifiers[i], otherIdentifiers[i]);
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

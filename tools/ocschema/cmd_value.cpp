// The value and range subcommands: what the library makes of a value or
// range text of one type, with the drawing's units when given.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_view.h"

#include "platform/ole_handles.h"
#include "platform/oleauto.h"
#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "schemafile/nearest_name.h"
#include "types/numeric_types.h"
#include "types/primitive_type.h"
#include "types/true_color.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kvoc::ocschema {

namespace {

// The type named so (ignoring case: the library finds a type by its exact
// name only, the tool's users write type names in any case); writes the
// failure, with the nearest type name when one is near, and answers 0 when
// no type has the name.
OcPrimitiveType::Types TypeNamed(const Io& io, const std::string& name) {
    std::vector<std::wstring> names;
    for (const auto& [type, typeName] : NamedValueTypes()) {
        if (kvoc::EqualsNoCase(typeName, W(name)))
            return type;
        names.push_back(typeName);
    }
    const std::optional<std::wstring> nearest = kvoc::NearestName(W(name), names);
    Fail(io, kUsage,
         "unknown type name \"" + name + "\"" +
             (nearest ? "; did you mean " + U8(*nearest) + "?"
                      : " (for example OcNumericR8, OcText, OcNumUserdefLength, OcTrueColor)"));
    return OcPrimitiveType::kOcNoType;
}

// The value read from text and its plain text. Asked for units, a
// units-aware type reads the drawing's units form first (1'-2" in
// architectural units), then the plain form, and gives its units text too.
struct ReadValue {
    bool valid = false;
    std::wstring canonical;
    // Stays without a value when units were not asked for or the type is not units-aware.
    std::optional<std::wstring> units;
};

// A true-colour text that no colour parser accepts still gives a colour
// object (of no colour) rather than an empty VARIANT, so the colour itself
// tells that the text was not read.
bool IsNoColour(OcPrimitiveType::Types type, const std::wstring& text) {
    if (type != OcPrimitiveType::kOcTrueColor)
        return false;
    KvCmColor colour;
    OcTrueColor::FromString(text, colour);
    return colour.isNone();
}

ReadValue Read(OcPrimitiveType::Types type, const std::wstring& text, bool units) {
    ReadValue result;
    const std::unique_ptr<OcPrimitiveType> reader(OcPrimitiveType::MakeType(type));
    const auto* numeric = dynamic_cast<const OcNumericR8*>(reader.get());
    if (!units || numeric == nullptr || !reader->IsUnitsAware()) {
        result.valid = OcPrimitiveType::NormalizeValue(type, nullptr, text, result.canonical) &&
                       !IsNoColour(type, text);
        if (!result.valid)
            result.canonical.clear();
        return result;
    }
    kvoc::UniqueVariant value;
    if (!numeric->FromStringUnits(text, &value.get()) || value->vt == VT_EMPTY) {
        VariantClear(&value.get());
        reader->FromString(text, &value.get());
    }
    result.valid = value->vt != VT_EMPTY;
    reader->ToString(&value.get(), result.canonical);
    std::wstring unitsText;
    numeric->ToStringUnits(&value.get(), unitsText);
    result.units = unitsText;
    return result;
}

// A range text that a class cannot read leaves the range as it was, or
// keeps part of what it held, or gives a set of the class's choosing, and
// FromString says nothing. A text the class reads replaces the content
// whole, so it gives the same range whatever the range held before: read
// (made from text, starting entire) is compared with the text read into an
// empty range and into a range of one member.
bool ReadsWhole(OcPrimitiveRange& read, const std::wstring& text) {
    const auto readFrom = [&](bool oneMember) {
        const std::unique_ptr<OcPrimitiveRange> start(
            OcPrimitiveRange::MakeRange(read.primitiveType(), nullptr));
        if (!start)
            return false;
        std::wstring member;
        if (oneMember && start->ArbitraryMember(member))
            start->FromString(member);
        else
            start->Empty();
        start->FromString(text);
        return *start == read;
    };
    return readFrom(false) && readFrom(true);
}

} // namespace

int RunValue(const ValueOptions& options, const Io& io) {
    Session session(LanguagePolicy::Refuse, options.units.lunits, options.units.aunits);
    const OcPrimitiveType::Types type = TypeNamed(io, options.type);
    if (type == OcPrimitiveType::kOcNoType)
        return kUsage;
    const ReadValue read =
        Read(type, W(options.text), options.units.lunits || options.units.aunits);
    if (options.json) {
        nlohmann::json out = {
            {"type", options.type}, {"text", options.text}, {"valid", read.valid}};
        out["canonical"] = read.valid ? nlohmann::json(U8(read.canonical)) : nlohmann::json();
        out["units"] =
            read.valid && read.units ? nlohmann::json(U8(*read.units)) : nlohmann::json();
        io.out << out.dump(2) << "\n";
    } else if (read.valid) {
        io.out << Escaped(U8(read.canonical)) << "\n";
        if (read.units)
            io.out << "in the drawing's units: " << Escaped(U8(*read.units)) << "\n";
    } else {
        Fail(io, kProblems, "\"" + options.text + "\" is not a value text of " + options.type);
    }
    return read.valid ? kClean : kProblems;
}

int RunRange(const RangeOptions& options, const Io& io) {
    Session session(LanguagePolicy::Refuse, options.units.lunits, options.units.aunits);
    const OcPrimitiveType::Types type = TypeNamed(io, options.type);
    if (type == OcPrimitiveType::kOcNoType)
        return kUsage;
    const std::unique_ptr<OcPrimitiveRange> range(
        OcPrimitiveRange::MakeRangeFromString(type, nullptr, W(options.text)));
    if (!range)
        return Fail(io, kUsage, options.type + " has no range");
    if (!ReadsWhole(*range, W(options.text))) {
        if (options.json) {
            const nlohmann::json out = {
                {"type", options.type}, {"text", options.text}, {"valid", false}};
            io.out << out.dump(2) << "\n";
        }
        return Fail(io, kProblems,
                    "\"" + options.text + "\" is not a range text of " + options.type);
    }
    std::wstring canonical;
    range->ToString(canonical);
    const int count = range->Count();
    nlohmann::json members = nlohmann::json::array();
    bool allMembers = true;
    for (const std::string& value : options.values) {
        const bool member = range->IsMember(W(value));
        allMembers = allMembers && member;
        members.push_back({{"value", value}, {"member", member}});
    }
    if (options.json) {
        nlohmann::json out = {{"type", options.type},
                              {"text", options.text},
                              {"valid", true},
                              {"canonical", U8(canonical)},
                              {"empty", range->IsEmpty()},
                              {"entire", range->IsEntire()},
                              {"members", members}};
        out["count"] = count < 0 ? nlohmann::json() : nlohmann::json(count);
        io.out << out.dump(2) << "\n";
    } else {
        io.out << Escaped(U8(canonical)) << "\n";
        io.out << (count < 0 ? std::string("members: not countable")
                             : "members: " + std::to_string(count))
               << "\n";
        for (const auto& entry : members)
            io.out << Escaped(entry["value"].get<std::string>()) << ": "
                   << (entry["member"].get<bool>() ? "member" : "not a member") << "\n";
    }
    return allMembers ? kClean : kProblems;
}

} // namespace kvoc::ocschema

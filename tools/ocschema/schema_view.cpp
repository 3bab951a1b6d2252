/*
 * Turns the class project model into plain text and value rows that can be printed without further
 * model calls. The central path is EffectiveProperties: it walks a class's property nodes, and for
 * each setting climbs the parent nodes to the nearest one that carries the flag, then formats that
 * node's own value. Class order comes from two steps, BuildClassTree grouping classes by
 * superclass and DepthFirst flattening the groups. Override errors are looked up in one constant
 * table that supplies both the name and the reason.
 */
#include "tools/ocschema/schema_view.h"

#include "platform/text.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_iterator.h"
#include "tools/ocschema/tool_io.h"
#include "types/enum_type.h"

#include <memory>

namespace kvoc::ocschema {

// Uses an explicit stack instead of recursion. Roots and subclasses are pushed in reverse so that
// the first one is popped first. With roots A, B and subclasses C, D of A, the stack goes [B, A],
// then [B, D, C], which gives A, C, D, B.
std::vector<OCClassDef*> ClassTree::DepthFirst() const {
    std::vector<OCClassDef*> order;
    std::vector<OCClassDef*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        OCClassDef* cls = stack.back();
        stack.pop_back();
        order.push_back(cls);
        // find is used because operator[] is not available on a const map; a class without
        // subclasses has no entry at all.
        const auto found = children.find(cls);
        if (found != children.end())
            stack.insert(stack.end(), found->second.rbegin(), found->second.rend());
    }
    return order;
}

// Subclasses are keyed by the superclass pointer, so a class may come before its superclass in the
// project and still land in the right list. Both kinds of list keep project order because the loop
// appends by index.
ClassTree BuildClassTree(const OcClassProject& project) {
    ClassTree tree;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        OCClassDef* cls = project.GetClassDefAt(i);
        if (cls == nullptr)
            continue;
        if (cls->GetSuperclass() == nullptr)
            tree.roots.push_back(cls);
        else
            tree.children[cls->GetSuperclass()].push_back(cls);
    }
    return tree;
}

namespace {

// Gives an empty string for a node that has no class.
std::string ClassNameOf(const OcPropertyOverride* node) {
    return node->GetClassDef() ? U8(node->GetClassDef()->GetClassname()) : std::string();
}

// The nearest node at or above node that makes the setting, or null.
const OcPropertyOverride* Setter(const OcPropertyOverride* node, std::uint32_t flag) {
    // The search starts at node itself, so a class's own setting wins over an inherited one.
    for (; node != nullptr; node = node->GetParent()) {
        if ((node->GetFlags() & flag) != 0)
            return node;
    }
    return nullptr;
}

std::string YesNo(bool value) {
    return value ? "Yes" : "No";
}

// The setting that applies at node, from the nearest node that makes it.
Setting EffectiveSetting(const OcPropertyOverride* node, std::uint32_t flag) {
    const OcPropertyOverride* setter = Setter(node, flag);
    // The default Setting has set == false, which tells "nobody sets it" apart from a setting
    // whose text happens to be empty.
    if (setter == nullptr)
        return {};
    return {OwnSettingText(*setter, flag), ClassNameOf(setter), true};
}

} // namespace

// Reads only this node and does not climb to its parents, so the caller must pass a node that has
// the flag; EffectiveSetting finds one through Setter first. The value the getters return is not
// looked at.
std::string OwnSettingText(const OcPropertyOverride& node, std::uint32_t flag) {
    if (flag == OcPropertyOverride::FlagDefault || flag == OcPropertyOverride::FlagRange) {
        std::wstring text;
        if (flag == OcPropertyOverride::FlagDefault)
            node.GetDefault(text);
        else
            node.GetRange(text);
        return U8(text);
    }
    // Any flag other than default, range and read-only is handled as visible. A value the getter
    // leaves untouched prints as "No".
    bool value = false;
    if (flag == OcPropertyOverride::FlagReadOnly)
        node.GetReadOnly(value);
    else
        node.GetVisible(value);
    return YesNo(value);
}

std::vector<std::pair<OcPrimitiveType::Types, std::wstring>> NamedValueTypes() {
    // Type numbers run from 1 to 21; 18 has no type.
    std::vector<std::pair<OcPrimitiveType::Types, std::wstring>> types;
    // The loop bounds rely on kOcNumericR8 being the lowest type number and kOcTrueColor the
    // highest; a type added outside them would not be listed.
    for (int number = OcPrimitiveType::kOcNumericR8; number <= OcPrimitiveType::kOcTrueColor;
         ++number) {
        const auto type = static_cast<OcPrimitiveType::Types>(number);
        // The instance is made only to ask for its name, and the unique_ptr frees it on each pass.
        // A number for which MakeType gives null is skipped.
        const std::unique_ptr<OcPrimitiveType> candidate(OcPrimitiveType::MakeType(type));
        if (candidate)
            types.emplace_back(type, candidate->Name());
    }
    return types;
}

std::string TypeText(const OcBaseProperty& property) {
    std::string text = U8(property.GetOcPrimitiveTypeName());
    const OcEnumType* enumeration = property.GetPropertyEnumType();
    // An enumeration property with no enumeration attached falls back to the type name, as does
    // every other type; an empty name becomes "(unknown)".
    if (property.GetOcPrimitiveType() != OcPrimitiveType::kOcEnumType || enumeration == nullptr)
        return text.empty() ? "(unknown)" : text;
    text = "enumeration {";
    for (int i = 0; i < enumeration->GetCount(); ++i) {
        std::int32_t value = 0;
        std::wstring identifier;
        enumeration->GetAt(i, value, identifier);
        // The separator goes before every entry but the first: Red=1 and Blue=2 give "enumeration
        // {Red=1, Blue=2}", and no entries give "enumeration {}".
        text += (i ? ", " : "") + U8(identifier) + "=" + std::to_string(value);
    }
    return text + "}";
}

// An iterator that cannot start on the class gives an empty list, which the caller cannot tell
// from a class without properties.
std::vector<EffectiveProperty> EffectiveProperties(OCClassDef& cls) {
    std::vector<EffectiveProperty> rows;
    OcPropertyIterator walk;
    if (!walk.Init(&cls))
        return rows;
    OcPropertyOverride* node = nullptr;
    while (walk.Next(&node)) {
        const OcBaseProperty* property = node->GetBaseProperty();
        if (property == nullptr)
            continue;
        EffectiveProperty row;
        row.category = property->GetCategory() ? U8(property->GetCategory()->GetName()) : "";
        row.name = U8(property->GetName());
        row.type = TypeText(*property);
        // introducedBy comes from the property's root node, whereas each Setting names the class
        // that sets it, so one row can name several classes.
        const OcPropertyOverride* root = property->FindRootPropertyOverride();
        row.introducedBy = root ? ClassNameOf(root) : "";
        // Each setting is resolved on its own climb from the same node, since the default may come
        // from one class and the range from another.
        row.defaultValue = EffectiveSetting(node, OcPropertyOverride::FlagDefault);
        row.range = EffectiveSetting(node, OcPropertyOverride::FlagRange);
        row.readOnly = EffectiveSetting(node, OcPropertyOverride::FlagReadOnly);
        row.visible = EffectiveSetting(node, OcPropertyOverride::FlagVisible);
        rows.push_back(std::move(row));
    }
    return rows;
}

OCClassDef* FindClass(const OcClassProject& project, const std::string& name) {
    return project.FindClassDef(W(name));
}

namespace {

// One row per error; the strings are literals, so the pointers stay valid for the whole run.
struct ErrorText {
    OcPropertyOverride::Error error;
    const char* name;
    const char* reason;
};

// Rows are matched by their error value, not by position, so their order is free. An error without
// a row still gets a text from the fallbacks in ErrorName and ErrorReason.
constexpr ErrorText kErrors[] = {
    {OcPropertyOverride::NoError, "NoError", "the edit was accepted"},
    {OcPropertyOverride::DefaultNotInRange, "DefaultNotInRange",
     "the default (own or inherited, here or below) would not be a member of the range that "
     "applies"},
    {OcPropertyOverride::RangeNotInParentRange, "RangeNotInParentRange",
     "a subclass may only narrow a range: the new range is not inside the one inherited from "
     "above"},
    {OcPropertyOverride::RangeDisjointBelow, "RangeDisjointBelow",
     "a range set below does not meet the new range at all, so it cannot be cut down to it"},
    {OcPropertyOverride::RangeNotContainingBelow, "RangeNotContainingBelow",
     "a range set below is not inside the new range (--force cuts the ranges below to it)"},
    {OcPropertyOverride::VisibleUnderHidden, "VisibleUnderHidden",
     "a class above hides the property: a subclass cannot show it again"},
    {OcPropertyOverride::VisibleSetBelow, "VisibleSetBelow",
     "a class below shows the property (--force clears the settings below)"},
    {OcPropertyOverride::WritableUnderReadOnly, "WritableUnderReadOnly",
     "a class above makes the property read-only: a subclass cannot make it writable"},
    {OcPropertyOverride::WritableSetBelow, "WritableSetBelow",
     "a class below makes the property writable (--force clears the settings below)"},
    {OcPropertyOverride::EmptyRange, "EmptyRange", "the range allows no value at all"},
    {OcPropertyOverride::NotInHierarchy, "NotInHierarchy",
     "neither the class nor any of its superclasses has a property of that name in that category"},
    {OcPropertyOverride::InvalidDefault, "InvalidDefault",
     "the default is not a value of the property's type"},
};

const ErrorText* FindError(OcPropertyOverride::Error error) {
    for (const ErrorText& entry : kErrors) {
        if (entry.error == error)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The number keeps an error without a row identifiable: a value of 99 with no row gives "Error99".
std::string ErrorName(OcPropertyOverride::Error error) {
    const ErrorText* entry = FindError(error);
    return entry ? entry->name : "Error" + std::to_string(static_cast<int>(error));
}

std::string ErrorReason(OcPropertyOverride::Error error) {
    const ErrorText* entry = FindError(error);
    return entry ? entry->reason : "the model refused the edit";
}

} // namespace kvoc::ocschema

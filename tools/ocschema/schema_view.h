// Read-only views of a loaded class project that several subcommands print:
// the class tree in project order, a class's effective properties with the
// class that sets each setting, the texts of types and settings, and the
// names and plain reasons of the override errors.
//
// The views copy texts out of the project; they keep no pointer into it
// beyond the class links of ClassTree, which live as long as the project.
#pragma once

#include "schema/property_override.h"
#include "types/primitive_type.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class OcBaseProperty;
class OCClassDef;
class OcClassProject;

namespace kvoc::ocschema {

// The classes with their subclasses, both in project order (the order of the
// file), roots first.
struct ClassTree {
    std::vector<OCClassDef*> roots;
    std::map<const OCClassDef*, std::vector<OCClassDef*>> children;

    // Every class, depth first, each after its superclass.
    std::vector<OCClassDef*> DepthFirst() const;
};
ClassTree BuildClassTree(const OcClassProject& project);

// One setting as it applies at a class: its text (empty when nothing up the
// tree sets it) and the class whose node sets it.
struct Setting {
    std::string value;
    std::string from;
    bool set = false;
};

// One effective property of a class, in the property iterator's order.
struct EffectiveProperty {
    std::string category;
    std::string name;
    std::string type;
    std::string introducedBy;
    Setting defaultValue;
    Setting range;
    Setting readOnly; // "Yes" / "No"
    Setting visible;  // "Yes" / "No"
};
std::vector<EffectiveProperty> EffectiveProperties(OCClassDef& cls);

// The class named so (ignoring case), or null.
OCClassDef* FindClass(const OcClassProject& project, const std::string& name);

// Every value type with its name, in number order.
std::vector<std::pair<OcPrimitiveType::Types, std::wstring>> NamedValueTypes();

// The text of a property's type: its type name, or for an enumeration
// property "enumeration {Id=value, ...}" with its entries in order.
std::string TypeText(const OcBaseProperty& property);

// The text of a setting that node makes itself (flag is one of its setting
// flags): the default or range as written, or "Yes"/"No".
std::string OwnSettingText(const OcPropertyOverride& node, std::uint32_t flag);

// "DefaultNotInRange" and so on; "Error<n>" for a number outside the list.
std::string ErrorName(OcPropertyOverride::Error error);
// A plain sentence on which rule the refused edit would break.
std::string ErrorReason(OcPropertyOverride::Error error);

} // namespace kvoc::ocschema

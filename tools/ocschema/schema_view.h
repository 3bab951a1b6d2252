// Read-only views of a loaded class project that several subcommands print:
// the class tree in project order, a class's effective properties with the
// class that sets each setting, the settings a class makes itself (what a
// semantic comparison compares), and the names and plain reasons of the
// override errors.
//
// The views copy texts out of the project; they keep no pointer into it
// beyond the class links of ClassTree, which live as long as the project.
#pragma once

#include "schema/property_override.h"

#include <map>
#include <string>
#include <vector>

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

// What a class itself declares, keyed for comparison ignoring case:
// "Category/Property" to its type text (with the enumeration's entries for
// enumeration properties), and "Category/Property/setting" to the text of
// each setting its own nodes make (the roots of its properties and its
// overrides). Keys keep the names as written.
struct ClassDeclarations {
    std::map<std::wstring, std::pair<std::string, std::string>> properties; // key, (label, type)
    std::map<std::wstring, std::pair<std::string, std::string>> settings;   // key, (label, value)
};
ClassDeclarations DeclarationsOf(OCClassDef& cls);

// "DefaultNotInRange" and so on; "Error<n>" for a number outside the list.
std::string ErrorName(OcPropertyOverride::Error error);
// A plain sentence on which rule the refused edit would break.
std::string ErrorReason(OcPropertyOverride::Error error);

} // namespace kvoc::ocschema

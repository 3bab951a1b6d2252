// What changed between two loaded schemas, by meaning rather than by text:
// classes added, removed, moved to another superclass or applied to other
// host classes; properties added, removed and retyped (enumerations by their
// entries); settings that the roots of properties and the overrides make,
// added, removed and changed. Names match ignoring case, and order in the
// file is no change.
#pragma once

#include <string>
#include <vector>

class OcClassProject;

namespace kvoc::ocschema {

struct SchemaChange {
    std::string kind; // "class-added", "property-retyped", "setting-changed", ...
    std::string className;
    std::string what; // "Category.Property", with the setting after it; empty for classes
    std::string before;
    std::string after;
};

// The changes from before to after: the removed classes first, then each
// class of after with what changed in it. Classes come in the order of
// their folded names; within a class, property changes come before setting
// changes, each in the order of their folded keys with the removed and
// changed ones before the added ones. A name declared twice in one class
// is paired with the same occurrence on the other side.
std::vector<SchemaChange> CompareSchemas(const OcClassProject& before, const OcClassProject& after);

} // namespace kvoc::ocschema

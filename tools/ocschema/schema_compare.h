// What changed between two loaded schemas, by meaning rather than by text:
// every setting the model keeps. The schema's notes, language, locale and
// version; its enumerations (by id, with their entries); classes added,
// removed, moved to another superclass, applied to other host classes,
// described otherwise, made base only or not, their categories reordered and
// their application data added, removed or changed; properties added,
// removed, retyped (enumerations by their entries), made creatable or not,
// given another source or storage hint, reordered in their category; the
// storage hints of a category that none of its properties holds; and the
// settings that the roots of properties and the overrides make, added,
// removed and changed. Names match ignoring case (as the model compares
// them), and the order of classes and of attributes in the file is no change.
#pragma once

#include <optional>
#include <string>
#include <vector>

class OcClassProject;

namespace kvoc::ocschema {

struct SchemaChange {
    std::string kind;      // "class-added", "property-retyped", "setting-changed", ...
    std::string className; // empty for the schema's own settings and enumerations
    std::string category;  // empty outside a category
    std::string property;  // empty outside a property
    // The application-data item's name, or the enumeration's id; empty for
    // any other change.
    std::string item;
    // "default", "superclass", "notes", "type", ...: what the old and new
    // values are of.
    std::string setting;
    std::optional<std::string> before; // none where there was nothing
    std::optional<std::string> after;  // none where there is nothing now
    // For a default or range of an enumeration property, the identifiers of
    // the values in the text ("Medium", "Low, High"); none otherwise.
    std::optional<std::string> beforeNames;
    std::optional<std::string> afterNames;

    bool IsAddition() const;
    bool IsRemoval() const;
};

// The changes from before to after: the schema's own settings first, then
// its enumerations by id, then the removed classes, then each class of after
// with what changed in it. Classes come in the order of their folded names;
// within a class, its own settings come first, then property changes, then
// setting changes, each in the order of their folded keys with the removed
// and changed ones before the added ones. A name declared twice in one class
// is paired with the same occurrence on the other side.
std::vector<SchemaChange> CompareSchemas(const OcClassProject& before, const OcClassProject& after);

} // namespace kvoc::ocschema

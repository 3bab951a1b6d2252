// Why linking an override into its property's tree failed: the record that
// OcCategory::ConnectOverrides (and the class and project linking above it)
// appends to a caller's list, so that a caller can say which override of
// which class and category failed and why. The linking operations still
// answer only true or false; the list is an optional addition.
#pragma once

#include "schema/property_override.h"

#include <string>

struct KVOC_API OcLinkProblem {
    enum class Reason {
        // No working entry (no property of an ancestor, under a category of
        // that name) has the override's name; also an empty working list.
        NoInheritedProperty,
        // The class hierarchy has a cycle (reported by the project for each
        // class on it; category and property names empty).
        Cycle,
        // No class has the class's superclass name (reported by the
        // project; category and property names empty).
        UnknownSuperclass,
        // The override would be linked twice: several working entries have
        // its name (a subclass re-introduced the property), or the override
        // is already in a tree. It is linked under the first entry only.
        Clash,
        // AddChild refused the override; error says why.
        Refused,
    };

    std::wstring className;    // the class whose override failed
    std::wstring categoryName; // its category
    std::wstring propertyName; // the override's name
    Reason reason = Reason::NoInheritedProperty;
    // AddChild's answer for Refused; NoError for the other reasons.
    OcPropertyOverride::Error error = OcPropertyOverride::NoError;
};

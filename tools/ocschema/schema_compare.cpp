/*
 * Compares two class projects and lists what differs in meaning, not in text. Classes are matched
 * by case-folded name; a match is then broken down into the properties and settings each side
 * declares itself. Those declarations are paired, each pair is turned into zero or more changes,
 * and the changes are sorted so that the result does not depend on the order of declarations with
 * different names. Pairs point into the declaration lists, which in turn point into the projects,
 * so both must stay alive and unchanged while a class is compared.
 */
#include "tools/ocschema/schema_compare.h"

#include "platform/text.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"
#include "types/enum_type.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace kvoc::ocschema {

namespace {

// Nodes with none of these flags make no setting of their own and are left out of the comparison.
constexpr std::uint32_t kSettingFlags =
    OcPropertyOverride::FlagDefault | OcPropertyOverride::FlagRange |
    OcPropertyOverride::FlagReadOnly | OcPropertyOverride::FlagVisible;

// The settings a node can make, in the order their changes are listed.
struct SettingName {
    std::uint32_t flag;
    const char* label;
};
constexpr SettingName kSettings[] = {
    {OcPropertyOverride::FlagDefault, "default"},
    {OcPropertyOverride::FlagRange, "range"},
    {OcPropertyOverride::FlagReadOnly, "read-only"},
    {OcPropertyOverride::FlagVisible, "visible"},
};

// One thing a class declares itself: a property it introduces, or a node
// (the root of one of its properties, or one of its overrides) whose own
// settings it makes.
struct Declaration {
    // The pointers are borrowed from the class. The category is set in both kinds of declaration,
    // and exactly one of property and node is filled.
    const OcCategory* category = nullptr;
    const OcBaseProperty* property = nullptr;
    const OcPropertyOverride* node = nullptr;

    const std::wstring& Name() const { return property ? property->GetName() : node->GetName(); }
    std::string Label() const { return U8(category->GetName()) + "." + U8(Name()); }
    // Folded for matching, while Label keeps the spelling for display: category Data and name
    // Width give the key of "Data/Width" with case removed, and the label "Data.Width".
    std::wstring Key() const { return FoldCase(category->GetName()) + L"/" + FoldCase(Name()); }
};

struct ClassDeclarations {
    std::vector<Declaration> properties;
    std::vector<Declaration> nodes; // only nodes that make a setting
};

// A property yields one entry in properties and, if its root makes a setting, another in nodes.
// Roots and overrides share the nodes list, so a root on one side can be paired with an override
// of the same name on the other.
ClassDeclarations DeclarationsOf(OCClassDef& cls) {
    ClassDeclarations declarations;
    OcCategoryCollection& categories = cls.GetCategoryCollection();
    for (INT_PTR c = 0; c < categories.GetSize(); ++c) {
        const OcCategory* category = categories.GetCategory(c);
        if (category == nullptr)
            continue;
        for (INT_PTR p = 0; p < category->PropertyCollGetSize(); ++p) {
            OcBaseProperty* property = category->PropertyCollGetAt(p);
            if (property == nullptr)
                continue;
            declarations.properties.push_back({category, property, nullptr});
            const OcPropertyOverride* root = property->GetRootPropertyOverride();
            if ((root->GetFlags() & kSettingFlags) != 0)
                declarations.nodes.push_back({category, nullptr, root});
        }
        for (INT_PTR o = 0; o < category->OverrideCollGetSize(); ++o) {
            const OcPropertyOverride* node = category->OverrideCollGetAt(o);
            if (node != nullptr && (node->GetFlags() & kSettingFlags) != 0)
                declarations.nodes.push_back({category, nullptr, node});
        }
    }
    return declarations;
}

// A declaration of before with the same one of after; either is null when
// the other side has none. occurrence orders same-keyed pairs; key is the
// folded "Category/Name", made only where it is needed.
struct Pairing {
    const Declaration* before = nullptr;
    const Declaration* after = nullptr;
    std::size_t occurrence = 0;
    std::wstring key;
};

// The comparison is exact. Names differing only in case answer false here, which merely sends the
// caller to the slower pairing, where they still match.
bool SameNamesInOrder(const std::vector<Declaration>& before,
                      const std::vector<Declaration>& after) {
    if (before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].Name() != after[i].Name() ||
            before[i].category->GetName() != after[i].category->GetName())
            return false;
    }
    return true;
}

struct KeyedDeclaration {
    std::wstring key;
    std::size_t occurrence; // 0 for the first declaration of key, 1 for the second...
    const Declaration* declaration;

    // Two entries of one list never share both key and occurrence, so the order is complete and
    // std::sort need not be stable.
    bool operator<(const KeyedDeclaration& other) const {
        return std::tie(key, occurrence) < std::tie(other.key, other.occurrence);
    }
};

std::vector<KeyedDeclaration> SortedByKey(const std::vector<Declaration>& declarations) {
    std::vector<KeyedDeclaration> keyed;
    keyed.reserve(declarations.size());
    std::unordered_map<std::wstring, std::size_t> seen;
    for (const Declaration& declaration : declarations) {
        std::wstring key = declaration.Key();
        // Counts before the key is moved away below. Keys a, b, a get occurrences 0, 0, 1, so the
        // second a of one side is matched with the second a of the other.
        const std::size_t occurrence = seen[key]++;
        keyed.push_back({std::move(key), occurrence, &declaration});
    }
    std::sort(keyed.begin(), keyed.end());
    return keyed;
}

// The declarations paired by folded name. A class compared with itself, or
// with an edited copy, declares the same names in the same order: those are
// paired by position, without folding a name.
std::vector<Pairing> Paired(const std::vector<Declaration>& before,
                            const std::vector<Declaration>& after) {
    std::vector<Pairing> pairs;
    if (SameNamesInOrder(before, after)) {
        pairs.reserve(before.size());
        // The index serves as the occurrence: it need only grow among equal keys. The key stays
        // empty until a change needs it.
        for (std::size_t i = 0; i < before.size(); ++i)
            pairs.push_back({&before[i], &after[i], i, {}});
        return pairs;
    }
    std::vector<KeyedDeclaration> a = SortedByKey(before);
    std::vector<KeyedDeclaration> b = SortedByKey(after);
    std::size_t i = 0;
    std::size_t j = 0;
    // Merges two sorted lists. With a, c before and a, b after, the pairs are a with a, then b as
    // added, then c as removed. The end tests come first in each condition so that neither list is
    // read past its end.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            pairs.push_back({a[i].declaration, nullptr, a[i].occurrence, std::move(a[i].key)});
            ++i;
        } else if (i == a.size() || b[j] < a[i]) {
            pairs.push_back({nullptr, b[j].declaration, b[j].occurrence, std::move(b[j].key)});
            ++j;
        } else {
            // Neither entry is less than the other, so key and occurrence are equal and this is
            // one declaration on both sides.
            pairs.push_back(
                {a[i].declaration, b[j].declaration, a[i].occurrence, std::move(a[i].key)});
            ++i;
            ++j;
        }
    }
    return pairs;
}

bool SameEnumeration(const OcEnumType& a, const OcEnumType& b) {
    if (a.GetCount() != b.GetCount())
        return false;
    // Position matters: the same values and names in another order count as a different
    // enumeration, and so as a retyped property.
    for (int i = 0; i < a.GetCount(); ++i) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::wstring idX;
        std::wstring idY;
        a.GetAt(i, x, idX);
        b.GetAt(i, y, idY);
        if (x != y || idX != idY)
            return false;
    }
    return true;
}

// Whether TypeText would give the same text for both, without making it.
bool SameType(const OcBaseProperty& a, const OcBaseProperty& b) {
    if (a.GetOcPrimitiveType() != b.GetOcPrimitiveType() ||
        a.GetOcPrimitiveTypeName() != b.GetOcPrimitiveTypeName())
        return false;
    const OcEnumType* x = a.GetPropertyEnumType();
    const OcEnumType* y = b.GetPropertyEnumType();
    // Enumerations are compared only for enum types. Two missing ones are alike; one missing and
    // one present are not.
    if (a.GetOcPrimitiveType() != OcPrimitiveType::kOcEnumType || (x == nullptr && y == nullptr))
        return true;
    return x != nullptr && y != nullptr && SameEnumeration(*x, *y);
}

// The changes of one class, with what they sort by.
class ClassChanges {
public:
    explicit ClassChanges(std::string className) : className_(std::move(className)) {}

    void CompareProperties(std::vector<Pairing>& pairs) {
        for (Pairing& pair : pairs) {
            if (pair.after == nullptr) {
                Add(kPropertySection, pair, "property-removed", pair.before->Label(),
                    TypeText(*pair.before->property), "");
            } else if (pair.before == nullptr) {
                Add(kPropertySection, pair, "property-added", pair.after->Label(), "",
                    TypeText(*pair.after->property));
            } else if (!SameType(*pair.before->property, *pair.after->property)) {
                Add(kPropertySection, pair, "property-retyped", pair.before->Label(),
                    TypeText(*pair.before->property), TypeText(*pair.after->property));
            }
        }
    }

    // Each of the four settings is judged by its flag on both sides, so one pair can give up to
    // four changes. A default of 5 that becomes 6 while a range appears gives setting-changed and
    // setting-added.
    void CompareSettings(std::vector<Pairing>& pairs) {
        for (Pairing& pair : pairs) {
            const OcPropertyOverride* was = pair.before ? pair.before->node : nullptr;
            const OcPropertyOverride* now = pair.after ? pair.after->node : nullptr;
            for (const SettingName& setting : kSettings) {
                const bool before = was != nullptr && (was->GetFlags() & setting.flag) != 0;
                const bool after = now != nullptr && (now->GetFlags() & setting.flag) != 0;
                if (!before && !after)
                    continue;
                // The text is made only where the flag is set. Presence is judged by the flags, so
                // a setting with empty text still counts as added or removed.
                const std::string wasText = before ? OwnSettingText(*was, setting.flag) : "";
                const std::string nowText = after ? OwnSettingText(*now, setting.flag) : "";
                if (before && after && wasText == nowText)
                    continue;
                // When both sides exist, the label uses the old spelling of the names.
                const Declaration& named = before ? *pair.before : *pair.after;
                const char* kind = !after    ? "setting-removed"
                                   : !before ? "setting-added"
                                             : "setting-changed";
                Add(kSettingSection, pair, kind, named.Label() + " " + setting.label, wasText,
                    nowText, setting.label);
            }
        }
    }

    // The changes in their order, appended to into.
    void MoveSortedTo(std::vector<SchemaChange>& into) {
        // Properties come before settings, and removed or changed pairs before added ones; then
        // the key decides, and the occurrence last. Because a setting's label is part of its key,
        // two nodes of the same name list both their defaults before either range.
        std::sort(changes_.begin(), changes_.end(), [](const Keyed& x, const Keyed& y) {
            return std::tie(x.section, x.group, x.key, x.occurrence) <
                   std::tie(y.section, y.group, y.key, y.occurrence);
        });
        for (Keyed& keyed : changes_)
            into.push_back(std::move(keyed.change));
    }

private:
    static constexpr int kPropertySection = 0;
    static constexpr int kSettingSection = 1;

    struct Keyed {
        int section;
        // Taken from the pair, not the kind of change: a setting added to a node that is present
        // on both sides sorts in group 0.
        int group; // 0 removed or changed, 1 added
        std::wstring key;
        std::size_t occurrence;
        SchemaChange change;
    };

    void Add(int section, Pairing& pair, const char* kind, std::string what, std::string before,
             std::string after, const char* setting = nullptr) {
        // The folded key is made on first need and kept in the pair, so further settings of the
        // same pair reuse it. A made key contains at least the slash, so empty reliably means not
        // yet made.
        if (pair.key.empty())
            pair.key = (pair.before ? *pair.before : *pair.after).Key();
        std::wstring key = pair.key;
        if (setting != nullptr)
            key += L"/" + W(setting);
        changes_.push_back(
            {section,
             pair.before == nullptr ? 1 : 0,
             std::move(key),
             pair.occurrence,
             {kind, className_, std::move(what), std::move(before), std::move(after)}});
    }

    std::string className_;
    std::vector<Keyed> changes_;
};

using ClassIndex = std::map<std::wstring, OCClassDef*>;

// The classes by folded name; of two names that fold alike, the first in
// the project.
ClassIndex IndexClasses(const OcClassProject& project) {
    // Being ordered by folded name, the map also fixes the order in which CompareSchemas reports
    // classes.
    ClassIndex index;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        if (OCClassDef* cls = project.GetClassDefAt(i))
            index.emplace(kvoc::FoldCase(cls->GetClassname()), cls);
    }
    return index;
}

std::string SuperName(const OCClassDef& cls) {
    return cls.GetSuperclass() ? U8(cls.GetSuperclass()->GetClassname()) : "";
}

// These two class-level changes go straight into the list, ahead of the sorted property and
// setting changes. A superclass differing only in case is no move, while the applies-to text is
// compared exactly.
void CompareClass(OCClassDef& was, OCClassDef& now, std::vector<SchemaChange>& changes) {
    const std::string name = U8(now.GetClassname());
    if (!kvoc::EqualsNoCase(W(SuperName(was)), W(SuperName(now))))
        changes.push_back({"class-moved", name, "superclass", SuperName(was), SuperName(now)});
    if (was.GetKvRxClassRange() != now.GetKvRxClassRange())
        changes.push_back({"class-changed", name, "applies to", U8(was.GetKvRxClassRange()),
                           U8(now.GetKvRxClassRange())});
    // The pairs made below hold pointers into these two lists.
    const ClassDeclarations a = DeclarationsOf(was);
    const ClassDeclarations b = DeclarationsOf(now);
    ClassChanges inClass(name);
    // Properties and nodes are paired separately, so an added property does not keep unchanged
    // settings from the quick pairing by position.
    std::vector<Pairing> properties = Paired(a.properties, b.properties);
    inClass.CompareProperties(properties);
    std::vector<Pairing> nodes = Paired(a.nodes, b.nodes);
    inClass.CompareSettings(nodes);
    inClass.MoveSortedTo(changes);
}

} // namespace

std::vector<SchemaChange> CompareSchemas(const OcClassProject& before,
                                         const OcClassProject& after) {
    std::vector<SchemaChange> changes;
    const ClassIndex old = IndexClasses(before);
    const ClassIndex now = IndexClasses(after);
    // Removed classes are listed first; added and changed ones follow together in name order. A
    // renamed class has no match, so it appears as one removed and one added, without its
    // properties.
    for (const auto& [key, cls] : old) {
        if (now.find(key) == now.end())
            changes.push_back({"class-removed", U8(cls->GetClassname()), "", SuperName(*cls), ""});
    }
    for (const auto& [key, cls] : now) {
        const auto found = old.find(key);
        if (found == old.end())
            changes.push_back({"class-added", U8(cls->GetClassname()), "", "", SuperName(*cls)});
        else
            CompareClass(*found->second, *cls, changes);
    }
    return changes;
}

} // namespace kvoc::ocschema

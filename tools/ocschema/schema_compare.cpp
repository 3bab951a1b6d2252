/*
 * Compares two schema projects and lists their differences as SchemaChange records in an order
 * that depends on names and numbers. CompareSchemas goes from the outside in: project settings,
 * enumerations, classes that only before has, then the classes of after, where one that both sides
 * have goes through CompareClass. Classes, categories and properties are matched by case-folded
 * name, enumerations by number, and an occurrence count tells repeated declarations and
 * application data items apart. The declarations, pairings and indexes hold plain pointers into
 * the two projects, so both must stay alive and unchanged until the comparison returns.
 */
#include "tools/ocschema/schema_compare.h"

#include "platform/text.h"
#include "platform/xml_dom.h"
#include "records/app_data.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"
#include "types/enum_type.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace kvoc::ocschema {

namespace {

// A node with none of these four flags makes no setting to compare, and DeclarationsOf leaves it
// out.
constexpr std::uint32_t kSettingFlags =
    OcPropertyOverride::FlagDefault | OcPropertyOverride::FlagRange |
    OcPropertyOverride::FlagReadOnly | OcPropertyOverride::FlagVisible;

// The settings a node can make, in the order their changes are listed.
struct SettingName {
    std::uint32_t flag;
    const char* label;
};
// The label is reported as the change's setting and also ends the sort key made in
// ClassChanges::Add. The final listing is therefore alphabetical by label, which agrees with this
// table as long as its rows are in that order.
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
    // category is set in each declaration that DeclarationsOf makes, with either property or node
    // beside it. Name relies on this: without a property it reads the node.
    const OcCategory* category = nullptr;
    const OcBaseProperty* property = nullptr;
    const OcPropertyOverride* node = nullptr;

    const std::wstring& Name() const { return property ? property->GetName() : node->GetName(); }
    std::string Label() const { return U8(category->GetName()) + "." + U8(Name()); }
    // Both parts are folded, so General.Color and GENERAL.COLOR have one key. The category is part
    // of it, so a property moved to another category has a new key and shows as removed and added.
    std::wstring Key() const { return FoldCase(category->GetName()) + L"/" + FoldCase(Name()); }
};

// The two lists are paired and compared separately. A property introduced with a default of its
// own is in both: once as the property, for its type and similar settings, and once through its
// root node, for the default.
struct ClassDeclarations {
    std::vector<Declaration> properties;
    std::vector<Declaration> nodes; // only nodes that make a setting
};

// Walks the categories, and the properties and overrides in each, in collection order. That order
// matters later: Paired first tries to match by position, and repeated names are numbered as they
// come.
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
            // The settings that the introducing class makes itself are kept on the property's root
            // node. Each property is expected to have one.
            const OcPropertyOverride* root = property->GetRootPropertyOverride();
            if ((root->GetFlags() & kSettingFlags) != 0)
                declarations.nodes.push_back({category, nullptr, root});
        }
        // An override that sets nothing is skipped, so adding or removing such a node is no
        // change. When a node loses its last setting it drops out of its side's list, and
        // CompareSettings reports the settings of the other side as removed.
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
    // Both point into the vectors given to Paired, which must outlive the pairing and must not
    // grow meanwhile.
    const Declaration* before = nullptr;
    const Declaration* after = nullptr;
    std::size_t occurrence = 0;
    std::wstring key;
};

// Compares the names with their case. If only the case of one name differs, the answer is false
// and Paired takes the keyed way, where folding still matches the two.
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

    // Key and occurrence together are unique within one list, so the order leaves no ties. In the
    // merge in Paired, two heads of which neither is less are therefore the same declaration of
    // the same name.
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
        // A new key starts at zero, so three declarations of one name get 0, 1 and 2. The count
        // must be taken before the key is moved away below.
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
        // The position serves as the occurrence: it rises with declaration order, which is all
        // that sorting same-keyed pairs needs. The key stays empty, and ClassChanges::Add makes it
        // at the pair's first change.
        for (std::size_t i = 0; i < before.size(); ++i)
            pairs.push_back({&before[i], &after[i], i, {}});
        return pairs;
    }
    std::vector<KeyedDeclaration> a = SortedByKey(before);
    std::vector<KeyedDeclaration> b = SortedByKey(after);
    std::size_t i = 0;
    std::size_t j = 0;
    // Merges two sorted lists: the smaller head has no partner and goes out alone, equal heads go
    // out together. With a name declared twice in before and once in after, the first two pair up
    // and the second of before is left with a null after. The ends are tested before the heads are
    // read, as either list may run out first.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            pairs.push_back({a[i].declaration, nullptr, a[i].occurrence, std::move(a[i].key)});
            ++i;
        } else if (i == a.size() || b[j] < a[i]) {
            pairs.push_back({nullptr, b[j].declaration, b[j].occurrence, std::move(b[j].key)});
            ++j;
        } else {
            pairs.push_back(
                {a[i].declaration, b[j].declaration, a[i].occurrence, std::move(a[i].key)});
            ++i;
            ++j;
        }
    }
    return pairs;
}

// Entries are compared by position and identifiers with their case, so {Low=1, High=2} and
// {High=2, Low=1} are not the same.
bool SameEnumeration(const OcEnumType& a, const OcEnumType& b) {
    if (a.GetCount() != b.GetCount())
        return false;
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
    // The enumerations count only when the type is the enumeration type. There, none on both sides
    // is the same type, and one on a single side is a difference.
    const OcEnumType* x = a.GetPropertyEnumType();
    const OcEnumType* y = b.GetPropertyEnumType();
    if (a.GetOcPrimitiveType() != OcPrimitiveType::kOcEnumType || (x == nullptr && y == nullptr))
        return true;
    return x != nullptr && y != nullptr && SameEnumeration(*x, *y);
}

// Text settings where an empty text is no setting at all.
std::optional<std::string> Present(const std::wstring& text) {
    if (text.empty())
        return std::nullopt;
    return U8(text);
}

std::string YesNo(bool value) {
    return value ? "Yes" : "No";
}

// "{Low=1, High=2}": an enumeration's entries in order.
std::string EntriesText(const OcEnumType& enumeration) {
    // An enumeration without entries gives "{}", which is still a text and so stays distinct from
    // an enumeration that a side does not have.
    std::string text = "{";
    for (int i = 0; i < enumeration.GetCount(); ++i) {
        std::int32_t value = 0;
        std::wstring identifier;
        enumeration.GetAt(i, value, identifier);
        text += (i ? ", " : "") + U8(identifier) + "=" + std::to_string(value);
    }
    return text + "}";
}

// Strips spaces only, no tabs or line ends. A text of nothing but spaces gives an empty one, which
// EntryNames then refuses.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The identifiers of the values of a default or range text of an
// enumeration ("2" gives "Medium", "1, 3" gives "Low, High"); none unless
// every piece is a value of an entry.
std::optional<std::string> EntryNames(const std::string& text, const OcEnumType* enumeration) {
    if (enumeration == nullptr || text.empty())
        return std::nullopt;
    std::string names;
    std::size_t start = 0;
    // Running up to and including the size gives a text that ends in a comma one more, empty
    // piece, so "1," is refused. For "1, 3" the pieces are "1" and "3"; the last one ends at the
    // text's size, 4, and start becomes 5, which ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string piece = Trimmed(std::string_view(text).substr(start, comma - start));
        std::int32_t value = 0;
        // The number must take up the whole piece: "1-3" stops after the 1 and is refused, as is a
        // value that does not fit 32 bits.
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() ||
            !enumeration->IsInteger(value))
            return std::nullopt;
        names += (names.empty() ? "" : ", ") + U8(enumeration->GetIdentifier(value));
        start = comma + 1;
    }
    return names;
}

// The names of an enumeration property's values in a node's default or
// range; none for other settings and types.
std::optional<std::string> NamesAt(const OcPropertyOverride& node, std::uint32_t flag,
                                   const std::string& text) {
    if (flag != OcPropertyOverride::FlagDefault && flag != OcPropertyOverride::FlagRange)
        return std::nullopt;
    if (node.GetOcPrimitiveType() != OcPrimitiveType::kOcEnumType)
        return std::nullopt;
    // The node is asked for its own enumeration, so the old value is named from the old node and
    // the new value from the new one.
    return EntryNames(text, node.GetEnum());
}

// The hint as the file has it: a text-form hint without the marker that
// only memory holds, as the writer writes it.
std::optional<std::string> StorageHintText(const OcBaseProperty& property) {
    kvoc::XmlPtr<kvoc::XmlNode> hint;
    property.GetStorageHint(hint);
    if (!hint)
        return std::nullopt;
    kvoc::XmlElement* element = hint->AsElement();
    // A hint that is not an element has no attributes, so there is no marker to take off.
    if (element == nullptr)
        return U8(hint->Xml());
    // The record reads the form as the library does; it takes over a
    // reference of its own.
    element->AddRef();
    if (!XMLStorageHint(element, L"", L"").IsTextForm())
        return U8(hint->Xml());
    // The marker is removed from a deep copy, because the node belongs to the schema and a
    // comparison must not change it. If no copy can be made, the hint's text is given with the
    // marker still in it.
    const kvoc::XmlPtr<kvoc::XmlNode> copy = hint->CloneNode(true);
    if (!copy || copy->AsElement() == nullptr)
        return U8(hint->Xml());
    copy->AsElement()->RemoveAttribute(kvoc::kHintAsBstrAttribute);
    return U8(copy->Xml());
}

// A property's settings beside its type and override settings, as
// (setting, text) pairs in the order their changes are listed.
struct PropertySetting {
    const char* setting;
    // None means that the property has no such setting, which SameText keeps apart from an empty
    // text. The lambdas below capture nothing, so they convert to this plain function pointer.
    std::optional<std::string> (*text)(const OcBaseProperty&);
    bool ignoringCase;
};
// As with kSettings, the label ends the sort key. One property's changes therefore come out as
// creatable, source, storage hint and then type, although CompareProperty adds the type first.
constexpr PropertySetting kPropertySettings[] = {
    {"creatable",
     [](const OcBaseProperty& p) -> std::optional<std::string> {
         // The value starts as false, which stands if GetCreatable does not set it.
         bool creatable = false;
         p.GetCreatable(creatable);
         return YesNo(creatable);
     },
     false},
    {"source", [](const OcBaseProperty& p) { return Present(p.GetPropSource()); }, true},
    {"storage hint", StorageHintText, false},
};

// Two missing texts are the same, while a missing text and an empty one differ. Case is ignored
// only when both texts are there.
bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b,
              bool ignoringCase) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return ignoringCase ? kvoc::EqualsNoCase(W(*a), W(*b)) : *a == *b;
}

// The changes of one class, with what they sort by.
class ClassChanges {
public:
    explicit ClassChanges(std::string className) : className_(std::move(className)) {}

    // A property on one side only is reported once, with its type as the text of that side; its
    // creatable, source and hint get no entries. The pairs are not const because Add stores the
    // key it makes in them.
    void CompareProperties(std::vector<Pairing>& pairs) {
        for (Pairing& pair : pairs) {
            if (pair.after == nullptr) {
                Add(kPropertySection, pair, "property-removed", "type",
                    TypeText(*pair.before->property), std::nullopt);
            } else if (pair.before == nullptr) {
                Add(kPropertySection, pair, "property-added", "type", std::nullopt,
                    TypeText(*pair.after->property));
            } else {
                CompareProperty(pair);
            }
        }
    }

    // Compares nodes flag by flag, so a node may give several changes. If both sides set the same
    // default and only after sets a range, the result is one "setting-added" for the range.
    void CompareSettings(std::vector<Pairing>& pairs) {
        for (Pairing& pair : pairs) {
            // A node that only one side has leaves the other pointer null. Its settings then all
            // count as removed or added.
            const OcPropertyOverride* was = pair.before ? pair.before->node : nullptr;
            const OcPropertyOverride* now = pair.after ? pair.after->node : nullptr;
            for (const SettingName& setting : kSettings) {
                const bool before = was != nullptr && (was->GetFlags() & setting.flag) != 0;
                const bool after = now != nullptr && (now->GetFlags() & setting.flag) != 0;
                if (!before && !after)
                    continue;
                const std::string wasText = before ? OwnSettingText(*was, setting.flag) : "";
                const std::string nowText = after ? OwnSettingText(*now, setting.flag) : "";
                // Equal texts count only when both sides make the setting. A setting made with an
                // empty text is still different from none, which is why the flags decide here and
                // not the texts.
                if (before && after && wasText == nowText)
                    continue;
                const char* kind = !after    ? "setting-removed"
                                   : !before ? "setting-added"
                                             : "setting-changed";
                // The reference points into changes_ and holds only until the next Add, which may
                // move the elements. The names are therefore filled in at once.
                SchemaChange& change = Add(kSettingSection, pair, kind, setting.label,
                                           before ? std::optional(wasText) : std::nullopt,
                                           after ? std::optional(nowText) : std::nullopt);
                if (before)
                    change.beforeNames = NamesAt(*was, setting.flag, wasText);
                if (after)
                    change.afterNames = NamesAt(*now, setting.flag, nowText);
            }
        }
    }

    // The changes in their order, appended to into.
    void MoveSortedTo(std::vector<SchemaChange>& into) {
        // Pairs come in declaration order when Paired matched by position and in key order
        // otherwise. Sorting here makes the listing the same either way: properties before
        // settings, and within each the removed or changed declarations before the added ones.
        std::sort(changes_.begin(), changes_.end(), [](const Keyed& x, const Keyed& y) {
            return std::tie(x.section, x.group, x.key, x.occurrence) <
                   std::tie(y.section, y.group, y.key, y.occurrence);
        });
        // Moves the records out, so the collected changes are used up after this call.
        for (Keyed& keyed : changes_)
            into.push_back(std::move(keyed.change));
    }

private:
    static constexpr int kPropertySection = 0;
    static constexpr int kSettingSection = 1;

    struct Keyed {
        int section;
        int group; // 0 removed or changed, 1 added
        // The folded "Category/Name" with "/" and the setting after it. It is compared before the
        // occurrence, so for two properties of one name the changes of the same setting stand next
        // to each other.
        std::wstring key;
        std::size_t occurrence;
        SchemaChange change;
    };

    // The type and the other settings are judged independently, so one property can give a
    // "property-retyped" and several "property-changed". The type texts are made only once
    // SameType has found a difference.
    void CompareProperty(Pairing& pair) {
        const OcBaseProperty& was = *pair.before->property;
        const OcBaseProperty& now = *pair.after->property;
        if (!SameType(was, now))
            Add(kPropertySection, pair, "property-retyped", "type", TypeText(was), TypeText(now));
        for (const PropertySetting& setting : kPropertySettings) {
            std::optional<std::string> before = setting.text(was);
            std::optional<std::string> after = setting.text(now);
            if (!SameText(before, after, setting.ignoringCase))
                Add(kPropertySection, pair, "property-changed", setting.setting, std::move(before),
                    std::move(after));
        }
    }

    // At least one side of the pair must be set, since the names are read from it. The returned
    // record is the stored one, so a caller can complete it.
    SchemaChange& Add(int section, Pairing& pair, const char* kind, const char* setting,
                      std::optional<std::string> before, std::optional<std::string> after) {
        // Made at the pair's first change and kept in the pair, so that further changes of the
        // same declaration reuse it.
        if (pair.key.empty())
            pair.key = (pair.before ? *pair.before : *pair.after).Key();
        // The spelling of before wins where both sides exist, so a property renamed from Color to
        // COLOR is reported as Color.
        const Declaration& named = pair.before ? *pair.before : *pair.after;
        SchemaChange change;
        change.kind = kind;
        change.className = className_;
        change.category = U8(named.category->GetName());
        change.property = U8(named.Name());
        change.setting = setting;
        change.before = std::move(before);
        change.after = std::move(after);
        // The group follows the declaration, not the kind of change. A setting added to a node
        // that both sides have gets group 0 and is listed with that node's other changes; one on a
        // node that only after has gets group 1.
        changes_.push_back({section, pair.before == nullptr ? 1 : 0, pair.key + L"/" + W(setting),
                            pair.occurrence, std::move(change)});
        return changes_.back().change;
    }

    std::string className_;
    std::vector<Keyed> changes_;
};

// Pairs what two sides hold by key: first the keys of before (gone, or on
// both sides), then those only after has, each in key order.
template <class Key, class Value, class Visit>
void ForEachPaired(const std::map<Key, Value>& before, const std::map<Key, Value>& after,
                   Visit visit) {
    // For keys 1 and 3 in before and 2 and 3 in after, visit sees 1, 3 and then 2. A null pointer
    // marks the side that lacks the key, and one of the two is always set. The pointers lead into
    // the maps, which callers pass as temporaries, so visit must not keep them.
    for (const auto& [key, was] : before) {
        const auto found = after.find(key);
        visit(key, &was, found == after.end() ? nullptr : &found->second);
    }
    for (const auto& [key, now] : after) {
        if (before.find(key) == before.end())
            visit(key, nullptr, &now);
    }
}

// The kind of a change of something that may be on either side.
std::string KindOf(const char* what, bool before, bool after) {
    // KindOf("enum", false, true) gives "enum-added". IsAddition and IsRemoval test for these
    // endings, so the endings must stay in step.
    return std::string(what) + (!after ? "-removed" : !before ? "-added" : "-changed");
}

using ClassIndex = std::map<std::wstring, OCClassDef*>;

// The classes by folded name; of two names that fold alike, the first in
// the project.
ClassIndex IndexClasses(const OcClassProject& project) {
    // The map is ordered by folded name, so CompareSchemas lists classes by name and not by their
    // place in the project.
    ClassIndex index;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        if (OCClassDef* cls = project.GetClassDefAt(i))
            index.emplace(kvoc::FoldCase(cls->GetClassname()), cls);
    }
    return index;
}

std::optional<std::string> SuperName(const OCClassDef& cls) {
    // None stands for a class at the top. The name is used because the two projects have class
    // objects of their own, whose addresses say nothing about being the same class.
    if (cls.GetSuperclass() == nullptr)
        return std::nullopt;
    return U8(cls.GetSuperclass()->GetClassname());
}

// Leaves category, property and item unset; callers that have one fill it in afterwards. The name
// is empty for changes that belong to no class, such as project settings and enumerations.
SchemaChange ClassChange(const char* kind, const std::string& name, const char* setting,
                         std::optional<std::string> before, std::optional<std::string> after) {
    SchemaChange change;
    change.kind = kind;
    change.className = name;
    change.setting = setting;
    change.before = std::move(before);
    change.after = std::move(after);
    return change;
}

std::string Joined(const std::vector<std::wstring>& names) {
    std::string text;
    for (const std::wstring& name : names)
        text += (text.empty() ? "" : ", ") + U8(name);
    return text;
}

// Whether the names both lists hold (folded) come in the same order in both.
bool SameOrder(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b) {
    // Lists of the same names in the same order, the usual case, need no
    // folded copies.
    if (std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const std::wstring& x, const std::wstring& y) { return kvoc::EqualsNoCase(x, y); }))
        return true;
    const auto folded = [](const std::vector<std::wstring>& names) {
        std::vector<std::wstring> keys;
        keys.reserve(names.size());
        for (const std::wstring& name : names)
            keys.push_back(kvoc::FoldCase(name));
        return keys;
    };
    const std::vector<std::wstring> x = folded(a);
    const std::vector<std::wstring> y = folded(b);
    // Names that only one side has are dropped before comparing, so adding or removing one is not
    // a change of order. A, B, C against A, X, C leaves A, C on both sides, the same order;
    // against C, A it leaves A, C and C, A, which differ.
    const auto common = [](const std::vector<std::wstring>& keys,
                           const std::vector<std::wstring>& other) {
        std::vector<std::wstring> kept;
        std::copy_if(keys.begin(), keys.end(), std::back_inserter(kept),
                     [&other](const std::wstring& key) {
                         return std::find(other.begin(), other.end(), key) != other.end();
                     });
        return kept;
    };
    return common(x, y) == common(y, x);
}

std::vector<const OcCategory*> CategoriesOf(const OCClassDef& cls) {
    std::vector<const OcCategory*> categories;
    const OcCategoryCollection& all = cls.GetCategoryCollection();
    for (INT_PTR c = 0; c < all.GetSize(); ++c) {
        if (const OcCategory* category = all.GetCategory(c))
            categories.push_back(category);
    }
    return categories;
}

// Keeps the collection's order, because that order is what CompareCategories compares.
std::vector<std::wstring> PropertyNames(const OcCategory& category) {
    std::vector<std::wstring> names;
    for (INT_PTR p = 0; p < category.PropertyCollGetSize(); ++p) {
        if (const OcBaseProperty* property = category.PropertyCollGetAt(p))
            names.push_back(property->GetName());
    }
    return names;
}

// The first category of each folded name.
std::map<std::wstring, const OcCategory*>
IndexCategories(const std::vector<const OcCategory*>& all) {
    std::map<std::wstring, const OcCategory*> index;
    for (const OcCategory* category : all)
        index.emplace(kvoc::FoldCase(category->GetName()), category);
    return index;
}

// The XML of the category's collection-form hints that none of its
// properties holds (a property's own hint is a change of the property);
// none when there are no such hints.
std::optional<std::string> UnheldHintsText(const OcCategory* category) {
    // The category may be null: ForEachPaired reports a category that only one side has, and its
    // other side has no hints.
    const XMLStorageHintCollection* hints =
        category ? category->GetStorageHintCollection() : nullptr;
    if (hints == nullptr)
        return std::nullopt;
    // Hints are told apart by the address of their node, not by their XML. One with the same text
    // as a property's hint still counts as unheld when it is a node of its own.
    std::set<const kvoc::XmlNode*> held;
    for (INT_PTR p = 0; p < category->PropertyCollGetSize(); ++p) {
        kvoc::XmlPtr<kvoc::XmlNode> hint;
        if (const OcBaseProperty* property = category->PropertyCollGetAt(p))
            property->GetStorageHint(hint);
        // A property without a hint adds a null pointer, which is never looked up, as the loop
        // below tests for null first.
        held.insert(hint.get());
    }
    std::string text;
    // The texts are joined in collection order, so the same hints in another order also count as a
    // change.
    for (INT_PTR h = 0; h < hints->GetSize(); ++h) {
        const XMLStorageHint* hint = hints->GetHint(h);
        const kvoc::XmlNode* element = hint ? hint->Element() : nullptr;
        if (element != nullptr && held.count(element) == 0)
            text += U8(element->Xml());
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// Of the categories both classes have (the first of each name on either
// side): the order of the properties both have, and the hints no property
// holds; and the order of the categories themselves.
void CompareCategories(const OCClassDef& was, const OCClassDef& now, const std::string& name,
                       std::vector<SchemaChange>& changes) {
    const std::vector<const OcCategory*> a = CategoriesOf(was);
    const std::vector<const OcCategory*> b = CategoriesOf(now);
    std::vector<std::wstring> namesA;
    std::vector<std::wstring> namesB;
    std::transform(a.begin(), a.end(), std::back_inserter(namesA),
                   [](const OcCategory* category) { return category->GetName(); });
    std::transform(b.begin(), b.end(), std::back_inserter(namesB),
                   [](const OcCategory* category) { return category->GetName(); });
    // The order is judged on shared names only, but the report shows each side's full list,
    // including names the other side lacks.
    if (!SameOrder(namesA, namesB))
        changes.push_back(
            ClassChange("class-changed", name, "category order", Joined(namesA), Joined(namesB)));
    ForEachPaired(IndexCategories(a), IndexCategories(b),
                  [&](const std::wstring&, const OcCategory* const* x, const OcCategory* const* y) {
                      const OcCategory* old = x ? *x : nullptr;
                      const OcCategory* category = y ? *y : nullptr;
                      // One of the two is always set. The spelling of before is preferred, as it
                      // is for properties.
                      const std::string categoryName = U8((old ? old : category)->GetName());
                      // A category on one side only has no order to compare. Its properties appear
                      // as added or removed through ClassChanges.
                      if (old != nullptr && category != nullptr) {
                          const std::vector<std::wstring> before = PropertyNames(*old);
                          const std::vector<std::wstring> after = PropertyNames(*category);
                          if (!SameOrder(before, after)) {
                              changes.push_back(ClassChange("category-changed", name,
                                                            "property order", Joined(before),
                                                            Joined(after)));
                              changes.back().category = categoryName;
                          }
                      }
                      // This runs for a category on one side only as well: its unheld hints belong
                      // to no property, so no property change would show them.
                      std::optional<std::string> before = UnheldHintsText(old);
                      std::optional<std::string> after = UnheldHintsText(category);
                      if (before != after) {
                          changes.push_back(ClassChange("category-changed", name, "storage hints",
                                                        std::move(before), std::move(after)));
                          changes.back().category = categoryName;
                      }
                  });
}

using AppDataIndex = std::map<std::pair<std::wstring, std::size_t>, const XMLAppData*>;

// The items by folded name and occurrence of the name.
AppDataIndex IndexAppData(const OCClassDef& cls) {
    AppDataIndex index;
    const XMLAppDataCollection* items = cls.GetAppDataCollection();
    if (items == nullptr)
        return index;
    std::map<std::wstring, std::size_t> seen;
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        if (const XMLAppData* item = items->GetItem(i)) {
            std::wstring key = kvoc::FoldCase(item->Name());
            // The number is part of the key, so the second item of a name is compared with the
            // second on the other side. If before has two and after has one, the first two are
            // compared and the second is reported as removed.
            const std::size_t occurrence = seen[key]++;
            index.emplace(std::make_pair(std::move(key), occurrence), item);
        }
    }
    return index;
}

std::optional<std::string> AppDataText(const XMLAppData* item) {
    if (item == nullptr)
        return std::nullopt;
    // An item without a node gives an empty text and not none, so its presence still differs from
    // having no item.
    return item->Node() ? U8(item->Node()->Xml()) : std::string();
}

void CompareAppData(const OCClassDef& was, const OCClassDef& now, const std::string& name,
                    std::vector<SchemaChange>& changes) {
    ForEachPaired(IndexAppData(was), IndexAppData(now),
                  [&](const auto&, const XMLAppData* const* a, const XMLAppData* const* b) {
                      std::optional<std::string> before = AppDataText(a ? *a : nullptr);
                      std::optional<std::string> after = AppDataText(b ? *b : nullptr);
                      if (before == after)
                          return;
                      // The kind is left empty here and set on the next line, since it depends on
                      // which sides have the item.
                      SchemaChange change = ClassChange("", name, "application data",
                                                        std::move(before), std::move(after));
                      change.kind = KindOf("app-data", a != nullptr, b != nullptr);
                      change.item = U8((a ? *a : *b)->Name());
                      changes.push_back(std::move(change));
                  });
}

void CompareClassSettings(const OCClassDef& was, const OCClassDef& now, const std::string& name,
                          std::vector<SchemaChange>& changes) {
    const std::optional<std::string> superWas = SuperName(was);
    const std::optional<std::string> superNow = SuperName(now);
    // Case is ignored here because classes are matched that way too; otherwise respelling a
    // superclass would make each of its subclasses look moved.
    if (!SameText(superWas, superNow, true))
        changes.push_back(ClassChange("class-moved", name, "superclass", superWas, superNow));
    if (was.GetKvRxClassRange() != now.GetKvRxClassRange())
        changes.push_back(ClassChange("class-changed", name, "applies to",
                                      U8(was.GetKvRxClassRange()), U8(now.GetKvRxClassRange())));
    std::wstring descriptionWas;
    std::wstring descriptionNow;
    was.GetDescription(descriptionWas);
    now.GetDescription(descriptionNow);
    // The raw texts are compared, and Present is applied only for the report, so a description
    // that was empty before shows as none.
    if (descriptionWas != descriptionNow)
        changes.push_back(ClassChange("class-changed", name, "description", Present(descriptionWas),
                                      Present(descriptionNow)));
    bool baseWas = false;
    bool baseNow = false;
    was.GetBaseOnly(baseWas);
    now.GetBaseOnly(baseNow);
    if (baseWas != baseNow)
        changes.push_back(
            ClassChange("class-changed", name, "base only", YesNo(baseWas), YesNo(baseNow)));
    CompareCategories(was, now, name, changes);
    CompareAppData(was, now, name, changes);
}

void CompareClass(OCClassDef& was, OCClassDef& now, std::vector<SchemaChange>& changes) {
    // Reports use after's spelling of the class name. The class was matched by folded name, so a
    // new spelling in case alone is not a change by itself.
    const std::string name = U8(now.GetClassname());
    CompareClassSettings(was, now, name, changes);
    // The pairings below point into these lists, so a and b must live as long as properties and
    // nodes do.
    const ClassDeclarations a = DeclarationsOf(was);
    const ClassDeclarations b = DeclarationsOf(now);
    // One collector takes both comparisons, so a single sort at the end orders them. The class's
    // own settings were already appended above and therefore come first.
    ClassChanges inClass(name);
    std::vector<Pairing> properties = Paired(a.properties, b.properties);
    inClass.CompareProperties(properties);
    std::vector<Pairing> nodes = Paired(a.nodes, b.nodes);
    inClass.CompareSettings(nodes);
    inClass.MoveSortedTo(changes);
}

void CompareProjectSettings(const OcClassProject& before, const OcClassProject& after,
                            std::vector<SchemaChange>& changes) {
    const struct {
        const char* setting;
        // A pointer to a getter that returns a reference. Another text setting of the project with
        // such a getter needs only a new row.
        const std::wstring& (OcClassProject::*text)() const;
    } settings[] = {
        {"notes", &OcClassProject::GetNotes},
        {"language", &OcClassProject::GetLanguage},
        {"LCID", &OcClassProject::GetLCID},
        {"version", &OcClassProject::GetVersion},
    };
    for (const auto& setting : settings) {
        const std::wstring& was = (before.*setting.text)();
        const std::wstring& now = (after.*setting.text)();
        // Notes, language, LCID and version are compared exactly, case included. A version that
        // goes from empty to "2" is reported with none before and "2" after.
        if (was != now)
            changes.push_back(
                ClassChange("schema-changed", "", setting.setting, Present(was), Present(now)));
    }
}

// Enumerations are matched by their number, and of two with the same number the first in the
// project is kept. The map also puts their changes in number order.
std::map<std::int32_t, const OcEnumType*> IndexEnums(const OcClassProject& project) {
    std::map<std::int32_t, const OcEnumType*> index;
    for (INT_PTR i = 0; i < project.GetCountOfEnums(); ++i) {
        if (const OcEnumType* enumeration = project.GetEnumAt(i))
            index.emplace(enumeration->GetId(), enumeration);
    }
    return index;
}

void CompareEnums(const OcClassProject& before, const OcClassProject& after,
                  std::vector<SchemaChange>& changes) {
    ForEachPaired(IndexEnums(before), IndexEnums(after),
                  [&](std::int32_t id, const OcEnumType* const* a, const OcEnumType* const* b) {
                      // The map's values are pointers themselves, so two dereferences reach the
                      // enumerations. Their own equality decides, and the entry texts are made
                      // only for a change.
                      if (a != nullptr && b != nullptr && **a == **b)
                          return;
                      SchemaChange change = ClassChange(
                          "", "", "entries", a ? std::optional(EntriesText(**a)) : std::nullopt,
                          b ? std::optional(EntriesText(**b)) : std::nullopt);
                      change.kind = KindOf("enum", a != nullptr, b != nullptr);
                      // The number identifies the enumeration in the report, as the class name is
                      // empty.
                      change.item = std::to_string(id);
                      changes.push_back(std::move(change));
                  });
}

} // namespace

// Tests the ending, so it covers classes, properties, settings, enumerations and application data
// alike. A setting added to a property that both sides have counts as an addition too.
bool SchemaChange::IsAddition() const {
    return kind.ends_with("-added");
}

// Kinds that end in "-moved", "-retyped" or "-changed" are neither removals nor additions.
bool SchemaChange::IsRemoval() const {
    return kind.ends_with("-removed");
}

std::vector<SchemaChange> CompareSchemas(const OcClassProject& before,
                                         const OcClassProject& after) {
    std::vector<SchemaChange> changes;
    // Every setting is compared by its text, so a project matches itself
    // throughout: nothing to walk.
    if (&before == &after)
        return changes;
    CompareProjectSettings(before, after, changes);
    CompareEnums(before, after, changes);
    const ClassIndex old = IndexClasses(before);
    const ClassIndex now = IndexClasses(after);
    // Classes that are gone are listed first, each with its former superclass. A class with a new
    // name is not recognized as the same one: it appears here under the old name and below as
    // added.
    for (const auto& [key, cls] : old) {
        if (now.find(key) == now.end())
            changes.push_back(ClassChange("class-removed", U8(cls->GetClassname()), "superclass",
                                          SuperName(*cls), std::nullopt));
    }
    // Added and changed classes come mixed, in the order of their folded names. An added class is
    // one entry with its superclass; its properties and settings are not listed, as there is
    // nothing to compare them with.
    for (const auto& [key, cls] : now) {
        const auto found = old.find(key);
        if (found == old.end())
            changes.push_back(ClassChange("class-added", U8(cls->GetClassname()), "superclass",
                                          std::nullopt, SuperName(*cls)));
        else
            CompareClass(*found->second, *cls, changes);
    }
    return changes;
}

} // namespace kvoc::ocschema

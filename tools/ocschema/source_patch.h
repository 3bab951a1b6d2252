// Lossless edits of a schema file's text: the few settings an edit changed,
// patched into the bytes the file has, so that everything else (layout,
// comments, attribute order and quotes, character references, what the
// library does not read) stays byte for byte.
//
// The elements are found as the reader finds them: element and attribute
// names matched as keywords (schema_format.h), in document order, a Category
// belonging to the Feature before it and a Property or Override to the
// Category before it (the content of AppData and koc:StorageHints is not
// walked); the class, the category and the node by their name attributes,
// compared exactly with the model's names. A value replaces the old one
// inside its quotes; a new attribute goes at the end of the start tag; a
// setting that goes takes only its attribute; a new Override (with the
// Overrides, Category or Categories that must hold it) goes on lines of its
// own, indented as its siblings are, or inline where its parent's content is
// on one line.
//
// Only a text in UTF-8 (or ASCII) is patched. Where a text cannot be patched
// in place (another encoding, markup the lexer cannot follow, a document
// type with declarations, a name written twice, a place that is not unique)
// the answer is the reason instead; the caller then saves in the writer's
// form.
#pragma once

#include "schemafile/schema_format.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class OcClassProject;

namespace kvoc::ocschema {

// The element that holds a node's settings: the Property that introduces
// the property (its root), or an Override below it.
enum class NodeKind { Property, Override };

// One setting to write: Default, Range, ReadOnly or Visible with its text
// (the Yes or No word for the two flags), or none when the setting goes.
struct SettingEdit {
    kvoc::SchemaKeyword setting = kvoc::SchemaKeyword::Default;
    std::optional<std::wstring> value;
};

// The settings an edit changed on one node, named as the model names it.
// A new node (one the edit made) becomes a new Override element holding its
// settings in the order given.
struct NodeEdit {
    std::wstring className;
    std::wstring categoryName;
    std::wstring name;
    NodeKind kind = NodeKind::Override;
    bool isNew = false;
    std::vector<SettingEdit> settings;
};

// The patched text, or (text empty then) the reason it could not be made.
struct SourcePatch {
    std::string text;
    std::string reason;
};

SourcePatch PatchSource(std::string_view original, const std::vector<NodeEdit>& edits);

// The settings every node of a project makes, taken before and after an
// edit to tell what it changed. Nodes are told apart by their class (the
// object), category, kind and name, and by their rank among nodes alike in
// all four; a node is new when only the later snapshot has it.
class SettingsSnapshot {
public:
    explicit SettingsSnapshot(const OcClassProject& project);

    // What changed from this snapshot to later: for each node whose
    // settings differ, the settings written (in the writer's order, the Yes
    // and No words for the flags) and those that went; in project order.
    std::vector<NodeEdit> ChangesTo(const SettingsSnapshot& later) const;

private:
    using Key = std::tuple<const void*, std::wstring, NodeKind, std::wstring, int>;
    struct State {
        std::wstring className;
        std::uint32_t flags = 0;
        // Default, range, read-only and visible as the writer writes them.
        std::wstring texts[4];
        int rank = 0; // in project order
    };

    std::map<Key, State> nodes_;
};

} // namespace kvoc::ocschema

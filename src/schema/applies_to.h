// The applies-to list of a class definition: which host object types the
// class applies to, as host run-time classes and, for block references, as
// block-definition names. Its text is a comma-separated list of run-time
// class names and "KvDbBlockReference:<block name>" items.
//
// The list keeps only what the host knows: classes from the host's class
// dictionary (kv_classes.h) and block names that are valid symbol-table
// names. A class and one of its ancestors are never both listed (the
// ancestor stays), and the block-reference class is listed as a whole only
// while no block name is. The class links are the host's; the list owns
// nothing.
#pragma once

#include "host/sdk/kv_documents.h"
#include "platform/export.h"

#include <string>
#include <vector>

class KvRxClass;

class KVOC_API OcAppliesTo {
public:
    OcAppliesTo() = default;

    // Replaces both lists by what the text names: items separated by commas,
    // blanks around them and empty items skipped; an item starting exactly
    // with "KvDbBlockReference:" adds the rest as a block name, any other
    // adds a class by name. Afterwards, when the block-reference class (or a
    // class derived from it) is listed, the block names are dropped: the
    // class then applies to every block reference. Unknown names and invalid
    // block names are dropped without a report.
    void FromString(const std::wstring& text);
    // The class names in list order, then "KvDbBlockReference:<name>" for
    // each block name, joined by "," without blanks.
    void ToString(std::wstring& text) const;

    // Adds the host class of that exact name. Ignored when the host has no
    // such class, or when it is a block-reference class while block names
    // are listed; a block-reference class is listed as the block-reference
    // class itself. A listed class derived from it is replaced by it (the
    // first one only); when it derives from a listed class nothing is added.
    void AddKvRxClassName(const std::wstring& name);
    // Appends a valid symbol-table name not yet listed (ignoring case).
    void AddBlockDefName(const std::wstring& name);
    // Removes the first listed class that is or derives from the
    // block-reference class.
    void RestrictBlockReferences();

    // Whether objects of cls are covered: false for null, and for a
    // block-reference class while block names are listed (such objects are
    // decided by their block's name); otherwise whether cls is or derives
    // from a listed class.
    bool DoesApply(const KvRxClass* cls) const;
    // Whether block references of that block are covered: with no block
    // names listed, whether the block-reference class is covered by a
    // listed class; otherwise (and when that fails) whether the name is
    // listed, ignoring case.
    bool DoesApply(const std::wstring& blockName) const;
    // Whether the object of id is covered: opened for read (false when it
    // cannot be), an object of exactly the block-reference class is decided
    // by its block's name while block names are listed (false when the
    // block record cannot be opened), any other by its class. Everything
    // opened is closed again.
    bool DoesApply(KvDbObjectId id) const;

    const std::vector<KvRxClass*>& Classes() const { return classes_; }
    const std::vector<std::wstring>& BlockNames() const { return blockNames_; }

private:
    std::vector<KvRxClass*> classes_;
    std::vector<std::wstring> blockNames_;
};

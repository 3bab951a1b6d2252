/*
 * Reads, writes and edits a list of host classes and block names, and answers whether a class, a
 * block name or an opened object is covered by it. FromString feeds each item through the same Add
 * methods that callers use, then settles any overlap between the block-reference class and the
 * block names. Coverage follows class derivation, except that block names, once listed, take over
 * the decision for block references. The host's class dictionary is asked anew for each name, so
 * the result depends on what is registered at the time of the call.
 */
#include "schema/applies_to.h"

#include "host/sdk/kv_classes.h"
#include "platform/text.h"
#include "types/name_types.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::wstring_view kBlockReferenceClass = L"KvDbBlockReference";
constexpr std::wstring_view kBlockItemPrefix = L"KvDbBlockReference:";

// Looked up on every call (the host may register or remove classes), by a
// name made once.
KvRxClass* BlockReferenceClass() {
    static const std::wstring name(kBlockReferenceClass);
    return kvoc::FindRuntimeClass(name);
}

// Whether cls is the block-reference class or derives from it; false when
// the host has no such class.
bool IsBlockReferenceClass(const KvRxClass* cls) {
    const KvRxClass* blockReference = BlockReferenceClass();
    return cls != nullptr && blockReference != nullptr && cls->isDerivedFrom(blockReference);
}

} // namespace

void OcAppliesTo::FromString(const std::wstring& text) {
    classes_.clear();
    blockNames_.clear();
    std::wstring_view rest = kvoc::Trim(text);
    std::wstring item; // one buffer for every item
    while (!rest.empty()) {
        // Skips commas and blanks together, so empty items vanish: ", KvDbLine ,
        // KvDbBlockReference:Door" yields the items "KvDbLine" and "KvDbBlockReference:Door".
        const std::size_t start =
            std::find_if(rest.begin(), rest.end(),
                         [](wchar_t c) { return c != L',' && !kvoc::IsWhiteSpace(c); }) -
            rest.begin();
        rest.remove_prefix(start);
        if (rest.empty())
            break;
        const std::size_t comma = rest.find(L',');
        item.assign(kvoc::TrimRight(rest.substr(0, comma)));
        rest = comma == std::wstring_view::npos ? std::wstring_view() : rest.substr(comma + 1);
        // The prefix match is case-sensitive, and blanks after the colon stay in the block name,
        // since only the ends of the whole item are trimmed.
        if (std::wstring_view(item).starts_with(kBlockItemPrefix))
            AddBlockDefName(item.substr(kBlockItemPrefix.size()));
        else
            AddKvRxClassName(item);
    }
    // Item order matters: a block-reference class that follows an accepted block name was refused
    // by AddKvRxClassName, so the names stay; one that precedes them is listed and drops them
    // here.
    if (std::any_of(classes_.begin(), classes_.end(), IsBlockReferenceClass)) {
        // The names must go first, because AddKvRxClassName ignores a block-reference class while
        // any are listed.
        blockNames_.clear();
        AddKvRxClassName(std::wstring(kBlockReferenceClass));
    }
}

void OcAppliesTo::ToString(std::wstring& text) const {
    text.clear();
    // Adds up the length beforehand, one comma counted per item, so that the text is allocated
    // once.
    std::size_t length = 0;
    for (const KvRxClass* cls : classes_)
        length += std::wstring_view(cls->name()).size() + 1;
    for (const std::wstring& name : blockNames_)
        length += kBlockItemPrefix.size() + name.size() + 1;
    text.reserve(length);
    const auto append = [&text](std::wstring_view prefix, std::wstring_view item) {
        if (!text.empty())
            text += L',';
        text += prefix;
        text += item;
    };
    for (const KvRxClass* cls : classes_)
        append({}, cls->name());
    for (const std::wstring& name : blockNames_)
        append(kBlockItemPrefix, name);
}

void OcAppliesTo::AddKvRxClassName(const std::wstring& name) {
    KvRxClass* cls = kvoc::FindRuntimeClass(name);
    if (cls == nullptr)
        return;
    if (IsBlockReferenceClass(cls)) {
        if (!blockNames_.empty())
            return;
        // A class derived from the block-reference class is widened to that class, so the list
        // does not hold the narrower one.
        cls = BlockReferenceClass();
    }
    for (KvRxClass*& listed : classes_) {
        // The ancestor takes over the slot of its listed descendant, which keeps the list order.
        if (listed->isDerivedFrom(cls)) {
            listed = cls;
            return;
        }
        if (cls->isDerivedFrom(listed))
            return;
    }
    classes_.push_back(cls);
}

void OcAppliesTo::AddBlockDefName(const std::wstring& name) {
    if (!OcSymbolTableName::Valid(name))
        return;
    // The first spelling wins: "DOOR" after "Door" adds nothing.
    if (std::any_of(blockNames_.begin(), blockNames_.end(), [&name](const std::wstring& listed) {
            return kvoc::EqualsNoCase(listed, name);
        }))
        return;
    blockNames_.push_back(name);
}

void OcAppliesTo::RestrictBlockReferences() {
    // A listed ancestor of the block-reference class is not matched and stays, so it can still
    // cover block references while no block names are listed.
    const auto found = std::find_if(classes_.begin(), classes_.end(), IsBlockReferenceClass);
    if (found != classes_.end())
        classes_.erase(found);
}

bool OcAppliesTo::DoesApply(const KvRxClass* cls) const {
    // Block names outrank even a listed ancestor: while there are any, a block-reference class is
    // answered with false here.
    if (cls == nullptr || (IsBlockReferenceClass(cls) && !blockNames_.empty()))
        return false;
    return std::any_of(classes_.begin(), classes_.end(),
                       [cls](const KvRxClass* listed) { return cls->isDerivedFrom(listed); });
}

bool OcAppliesTo::DoesApply(const std::wstring& blockName) const {
    // Asks whether the block-reference class falls under a listed class, so a listed ancestor
    // covers every block name. With names listed, the classes are not consulted.
    if (blockNames_.empty()) {
        const KvRxClass* blockReference = BlockReferenceClass();
        if (blockReference != nullptr &&
            std::any_of(classes_.begin(), classes_.end(), [blockReference](const KvRxClass* c) {
                return blockReference->isDerivedFrom(c);
            }))
            return true;
    }
    return std::any_of(blockNames_.begin(), blockNames_.end(), [&blockName](const auto& listed) {
        return kvoc::EqualsNoCase(listed, blockName);
    });
}

bool OcAppliesTo::DoesApply(KvDbObjectId id) const {
    kvoc::OpenedObject<KvDbObject> object;
    if (object.open(id, Kv::kForRead) != Korv::eOk || !object)
        return false;
    const KvRxClass* cls = object->isA();
    // Only the exact class is decided by block name. An object of a derived class goes to the
    // class overload, which refuses it while names are listed.
    if (cls == nullptr || cls != BlockReferenceClass() || blockNames_.empty())
        return DoesApply(cls);
    const auto* reference = dynamic_cast<const KvDbBlockReference*>(object.get());
    std::wstring blockName;
    if (reference == nullptr || !kvoc::BlockNameOf(*reference, blockName))
        return false;
    return DoesApply(blockName);
}

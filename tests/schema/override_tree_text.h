// Override trees as text, for table-driven tests, and an independent check
// of the four tree rules.
//
// A node is written "<settings>" followed, when it has children, by
// "(" children ")": "<d=5 r=[0,10] ro=0 v=1>(<r=[0,6]>(<d=2>)<v=0>)". The
// settings are the ones the node sets itself, in the order d (default),
// r (range), ro (read-only), v (visible), separated by blanks; a value runs
// to the next blank or '>', so "r=" is a range set with an empty text.
#pragma once

#include "ranges/primitive_range.h"
#include "schema/base_property.h"
#include "schema/property_override.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvoc::test {

// Fills a node (which must be free and without property, so that nothing is
// checked) from a settings text "d=5 r=[0,10] ro=0 v=1".
inline void ApplySettings(OcPropertyOverride& node, const std::wstring& settings) {
    std::size_t at = 0;
    while (at < settings.size()) {
        if (settings[at] == L' ') {
            ++at;
            continue;
        }
        const std::size_t equals = settings.find(L'=', at);
        const std::size_t end = std::min(settings.find(L' ', at), settings.size());
        if (equals == std::wstring::npos || equals > end)
            throw std::invalid_argument("bad setting");
        const std::wstring key = settings.substr(at, equals - at);
        const std::wstring value = settings.substr(equals + 1, end - equals - 1);
        if (key == L"d")
            node.SetDefault(value);
        else if (key == L"r")
            node.SetRange(false, value);
        else if (key == L"ro")
            node.SetReadOnly(false, value == L"1");
        else if (key == L"v")
            node.SetVisible(false, value == L"1");
        else
            throw std::invalid_argument("bad setting key");
        at = end;
    }
}

inline std::wstring SettingsText(const OcPropertyOverride& node) {
    std::wstring text;
    auto add = [&](const std::wstring& item) {
        if (!text.empty())
            text += L' ';
        text += item;
    };
    std::wstring value;
    if (node.IsSetDefault() && node.GetDefault(value))
        add(L"d=" + value);
    if (node.IsSetRange() && node.GetRange(value))
        add(L"r=" + value);
    bool flag = false;
    if (node.IsSetReadOnly() && node.GetReadOnly(flag))
        add(flag ? L"ro=1" : L"ro=0");
    if (node.IsSetVisible() && node.GetVisible(flag))
        add(flag ? L"v=1" : L"v=0");
    return text;
}

// The text of a subtree, iteratively (trees in tests may be deep).
inline std::wstring TreeText(const OcPropertyOverride* top) {
    std::wstring text;
    // Frames: a node to write, or a null marking where a child list closes.
    std::vector<const OcPropertyOverride*> pending{top};
    while (!pending.empty()) {
        const OcPropertyOverride* node = pending.back();
        pending.pop_back();
        if (!node) {
            text += L')';
            continue;
        }
        text += L'<' + SettingsText(*node) + L'>';
        if (!node->GetFirstChild())
            continue;
        text += L'(';
        pending.push_back(nullptr);
        std::vector<const OcPropertyOverride*> children;
        for (const OcPropertyOverride* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return text;
}

// A tree read from its text: the nodes in pre-order, nodes[0] the top, which
// the caller owns (Release it or keep the unique_ptr). Every node gets
// property (which may be null) and its settings as written, unchecked.
struct BuiltTree {
    std::unique_ptr<OcPropertyOverride> top;
    std::vector<OcPropertyOverride*> nodes;
};

inline BuiltTree BuildTree(const std::wstring& text, OcBaseProperty* property) {
    BuiltTree tree;
    std::vector<OcPropertyOverride*> open; // the parents of the node being read
    OcPropertyOverride* last = nullptr;    // the last node read
    std::size_t at = 0;
    while (at < text.size()) {
        const wchar_t c = text[at];
        if (c == L'<') {
            const std::size_t close = text.find(L'>', at);
            if (close == std::wstring::npos)
                throw std::invalid_argument("unclosed node");
            auto node = std::make_unique<OcPropertyOverride>();
            ApplySettings(*node, text.substr(at + 1, close - at - 1));
            node->SetBaseProperty(property);
            node->SetName(property ? property->GetName() : L"");
            OcPropertyOverride* raw = node.get();
            if (open.empty()) {
                if (tree.top)
                    throw std::invalid_argument("two tops");
                tree.top = std::move(node);
            } else {
                OcPropertyOverride* parent = open.back();
                raw->SetParent(parent);
                OcPropertyOverride* tail = parent->GetFirstChild();
                if (!tail) {
                    parent->SetFirstChild(node.release());
                } else {
                    while (tail->GetNextSibling())
                        tail = tail->GetNextSibling();
                    tail->AddSibling(node.release());
                }
            }
            tree.nodes.push_back(raw);
            last = raw;
            at = close + 1;
        } else if (c == L'(') {
            if (!last)
                throw std::invalid_argument("children without node");
            open.push_back(last);
            ++at;
        } else if (c == L')') {
            if (open.empty())
                throw std::invalid_argument("unbalanced");
            last = open.back();
            open.pop_back();
            ++at;
        } else {
            throw std::invalid_argument("unexpected character");
        }
    }
    if (!open.empty() || !tree.top)
        throw std::invalid_argument("incomplete tree");
    return tree;
}

// Why a subtree breaks one of the four rules (computed here from the nodes'
// own settings, independently of the library's checks), or none. Effective
// settings come from the nodes above top as well.
inline std::optional<std::wstring> RuleBreak(const OcPropertyOverride* top) {
    const OcPrimitiveType::Types type = top->GetOcPrimitiveType();
    OcEnumType* enumeration = top->GetEnum();
    struct Frame {
        const OcPropertyOverride* node;
        int depth;
    };
    std::vector<Frame> pending{{top, 0}};
    while (!pending.empty()) {
        const Frame frame = pending.back();
        pending.pop_back();
        const OcPropertyOverride* node = frame.node;
        const OcPropertyOverride* parent = node->GetParent();
        const std::wstring where = L" at depth " + std::to_wstring(frame.depth);
        bool parentReadOnly = false, parentVisible = true, value = false;
        if (parent) {
            parent->GetReadOnly(parentReadOnly);
            parent->GetVisible(parentVisible);
        }
        if (node->IsSetReadOnly() && node->GetReadOnly(value) && !value && parentReadOnly)
            return L"rule 1" + where;
        if (node->IsSetVisible() && node->GetVisible(value) && value && !parentVisible)
            return L"rule 2" + where;
        std::wstring rangeText, parentRangeText, defaultText;
        if (node->IsSetRange() && parent && parent->GetRange(parentRangeText)) {
            node->GetRange(rangeText);
            std::unique_ptr<OcPrimitiveRange> own(
                OcPrimitiveRange::MakeRangeFromString(type, enumeration, rangeText));
            std::unique_ptr<OcPrimitiveRange> above(
                OcPrimitiveRange::MakeRangeFromString(type, enumeration, parentRangeText));
            if (own && above && !(*own <= *above))
                return L"rule 3" + where;
        }
        if (node->GetDefault(defaultText) && node->GetRange(rangeText)) {
            std::unique_ptr<OcPrimitiveRange> range(
                OcPrimitiveRange::MakeRangeFromString(type, enumeration, rangeText));
            if (range && !range->IsMember(defaultText))
                return L"rule 4" + where;
        }
        for (const OcPropertyOverride* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            pending.push_back({c, frame.depth + 1});
    }
    return std::nullopt;
}

} // namespace kvoc::test

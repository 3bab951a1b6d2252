// Random override trees under random edits: every edit that answers NoError
// keeps the four rules at every node, every refused edit leaves the tree as
// it was, and a copy of the tree built node by node is equivalent to it.

#include "schema/base_property.h"
#include "schema/property_override.h"
#include "tests/schema/override_tree_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using E = OcPropertyOverride::Error;

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class RandomTrees {
public:
    explicit RandomTrees(unsigned seed) : random_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Coin() { return Below(2) == 0; }

    // A value text, now and then one that is no integer.
    std::wstring Value() { return Below(12) == 0 ? L"x" : std::to_wstring(Below(21)); }
    // A range text: an interval, a list, a mix, the entire range, or empty.
    std::wstring Range() {
        const int low = Below(21), high = low + Below(21 - low);
        switch (Below(6)) {
        case 0:
            return L"--";
        case 1:
            return std::to_wstring(low) + L"," + std::to_wstring(high);
        case 2:
            return L"[" + std::to_wstring(low) + L"," + std::to_wstring(high) + L"]," +
                   std::to_wstring(Below(21));
        case 3:
            return Below(4) == 0 ? L"" : L"[0,20]";
        default:
            return L"[" + std::to_wstring(low) + L"," + std::to_wstring(high) + L"]";
        }
    }
    // A free node with a random selection of settings.
    std::unique_ptr<OcPropertyOverride> FreeNode() {
        auto node = std::make_unique<OcPropertyOverride>();
        if (Below(3) == 0)
            node->SetDefault(Value());
        if (Below(3) == 0)
            node->SetRange(false, Range());
        if (Below(4) == 0)
            node->SetReadOnly(false, Coin());
        if (Below(4) == 0)
            node->SetVisible(false, Coin());
        return node;
    }

    std::mt19937& engine() { return random_; }

private:
    std::mt19937 random_;
};

// Every node of a tree, in pre-order.
std::vector<OcPropertyOverride*> Nodes(OcPropertyOverride* root) {
    std::vector<OcPropertyOverride*> nodes, pending{root};
    while (!pending.empty()) {
        OcPropertyOverride* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        for (OcPropertyOverride* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            pending.push_back(c);
    }
    return nodes;
}

// One random edit of a random node; a refused new child is left in *spare.
E RandomEdit(RandomTrees& r, OcPropertyOverride& node, std::unique_ptr<OcPropertyOverride>& spare,
             std::string& what) {
    switch (r.Below(6)) {
    case 0: {
        const bool force = r.Coin(), value = r.Coin();
        what = "read-only " + std::to_string(force) + std::to_string(value);
        return node.SetReadOnly(force, value);
    }
    case 1: {
        const bool force = r.Coin(), value = r.Coin();
        what = "visible " + std::to_string(force) + std::to_string(value);
        return node.SetVisible(force, value);
    }
    case 2: {
        const std::wstring value = r.Value();
        what = "default " + Narrow(value);
        return node.SetDefault(value);
    }
    case 3: {
        const bool restrict = r.Coin();
        const std::wstring range = r.Range();
        what = "range " + std::to_string(restrict) + " " + Narrow(range);
        return node.SetRange(restrict, range);
    }
    case 4: {
        const bool restrict = r.Coin();
        const std::wstring value = r.Value(), range = r.Range();
        what = "default and range " + std::to_string(restrict) + " " + Narrow(value) + " " +
               Narrow(range);
        return node.SetDefaultAndRange(restrict, value, range);
    }
    default: {
        spare = r.FreeNode();
        what = "add child " + Narrow(kvoc::test::SettingsText(*spare));
        const E error = node.AddChild(spare.get());
        if (error == E::NoError)
            static_cast<void>(spare.release()); // the tree owns it now
        return error;
    }
    }
}

TEST(OverrideRulesRandom, EditsKeepTheRulesOrChangeNothing) {
    int accepted = 0, refused = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTrees r(seed);
        OcBaseProperty property;
        property.SetName(L"Width");
        property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
        OcPropertyOverride* root = property.GetRootPropertyOverride();
        root->SetDefaultAndRange(false, std::to_wstring(r.Below(21)), L"[0,20]");
        // Grow a tree: the refused candidates are simply dropped.
        for (int i = 0; i < 25; ++i) {
            std::vector<OcPropertyOverride*> nodes = Nodes(root);
            std::unique_ptr<OcPropertyOverride> child = r.FreeNode();
            if (nodes[static_cast<std::size_t>(r.Below(static_cast<int>(nodes.size())))]->AddChild(
                    child.get()) == E::NoError)
                static_cast<void>(child.release()); // the tree owns it now
        }
        ASSERT_FALSE(kvoc::test::RuleBreak(root));

        for (int step = 0; step < 60; ++step) {
            std::vector<OcPropertyOverride*> nodes = Nodes(root);
            OcPropertyOverride& node =
                *nodes[static_cast<std::size_t>(r.Below(static_cast<int>(nodes.size())))];
            const std::wstring before = kvoc::test::TreeText(root);
            std::unique_ptr<OcPropertyOverride> spare;
            std::string what;
            const E error = RandomEdit(r, node, spare, what);
            SCOPED_TRACE(what + " on " + Narrow(kvoc::test::SettingsText(node)));
            if (error == E::NoError) {
                ++accepted;
                const auto broken = kvoc::test::RuleBreak(root);
                ASSERT_FALSE(broken)
                    << Narrow(*broken) << " in " << Narrow(kvoc::test::TreeText(root)) << " from "
                    << Narrow(before);
            } else {
                ++refused;
                ASSERT_EQ(Narrow(kvoc::test::TreeText(root)), Narrow(before)) << error;
                if (spare) { // a refused child is as it was made
                    ASSERT_TRUE(spare->IsFree());
                    ASSERT_EQ("add child " + Narrow(kvoc::test::SettingsText(*spare)), what);
                }
            }
        }

        // A copy built node by node, as linking a copied schema builds it,
        // links everywhere and is equivalent node by node.
        std::vector<OcPropertyOverride*> source = Nodes(root);
        OcBaseProperty copiedProperty(property);
        std::vector<OcPropertyOverride*> copies{copiedProperty.GetRootPropertyOverride()};
        for (std::size_t i = 1; i < source.size(); ++i) {
            std::size_t parent = 0;
            while (source[parent] != source[i]->GetParent())
                ++parent;
            auto* copy = new OcPropertyOverride(*source[i]);
            ASSERT_EQ(copies[parent]->AddChild(copy), E::NoError) << i;
            copies.push_back(copy);
        }
        for (std::size_t i = 0; i < source.size(); ++i)
            EXPECT_TRUE(copies[i]->IsEquivalent(source[i])) << i;
    }
    // The edits exercised both outcomes.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}

} // namespace

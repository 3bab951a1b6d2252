// The diagnostic rules' table and the "did you mean" helper.
#include "schemafile/diagnostic_rules.h"
#include "schemafile/nearest_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kvoc {
namespace {

TEST(DiagnosticRules, EveryProblemHasOneRuleWithItsOwnCode) {
    std::set<std::string> codes;
    std::set<SchemaProblem> problems;
    for (const DiagnosticRule& rule : DiagnosticRules()) {
        EXPECT_TRUE(codes.insert(rule.code).second) << rule.code;
        EXPECT_TRUE(problems.insert(rule.problem).second) << rule.code;
        EXPECT_EQ(&RuleOf(rule.problem), &rule);
        EXPECT_STRNE(rule.title, "");
        EXPECT_STRNE(rule.explanation, "");
    }
    // The enumeration's last problem: a new one must get a rule too.
    EXPECT_EQ(problems.size(), std::size_t(SchemaProblem::RedeclaredProperty) + 1);
}

TEST(DiagnosticRules, FindsACodeIgnoringCase) {
    ASSERT_NE(FindRule("oc202"), nullptr);
    EXPECT_EQ(FindRule("oc202")->problem, SchemaProblem::UnknownAttribute);
    EXPECT_EQ(FindRule("OC2020"), nullptr);
    EXPECT_EQ(FindRule(""), nullptr);
}

TEST(NearestName, SuggestsOnlyNearNames) {
    const std::vector<std::wstring> names = {L"Pipe", L"SteelPipe", L"Duct", L"OcNumericI4"};
    struct Case {
        const wchar_t* name;
        const wchar_t* expected; // null: no suggestion
    };
    const Case cases[] = {
        {L"Pipr", L"Pipe"},          // one substitution
        {L"Stelpipe", L"SteelPipe"}, // one deletion, case ignored
        {L"Dcut", L"Duct"},          // a swap of neighbours
        {L"ocnumerici8", L"OcNumericI4"},
        {L"pipe", nullptr}, // equal ignoring case: nothing to suggest
        {L"Xy", nullptr},   // too far for a short name
        {L"Valve", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = NearestName(c.name, names);
        if (c.expected)
            EXPECT_EQ(found.value_or(L"(none)"), c.expected) << c.name;
        else
            EXPECT_FALSE(found) << c.name;
    }
    EXPECT_EQ(NameDistance(L"abc", L""), 3U);
    EXPECT_EQ(NameDistance(L"ca", L"abc"), 3U);
}

} // namespace
} // namespace kvoc

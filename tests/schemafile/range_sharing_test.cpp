// A load parses each distinct range text once, and the ranges the model
// hands out stay the caller's own.
#include "ranges/primitive_range.h"
#include "schema/base_property.h"
#include "schema/property_override.h"
#include "schema/range_cache.h"
#include "tests/schemafile/schema_file_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class RangeSharing : public kvoc::test::SchemaFileFixture {};

// Classes of one chain, Level0 at the root, each with properties count of
// its own alternating between two ranges, and an override below it of the
// first property of the class above.
std::string ChainFile(int classes, int properties) {
    std::string body;
    for (int c = 0; c < classes; ++c) {
        body += "<Feature name=\"Level" + std::to_string(c) + "\"";
        if (c > 0)
            body += " superclass=\"Level" + std::to_string(c - 1) + "\"";
        body += "><Categories><Category name=\"General\"><Properties>";
        for (int p = 0; p < properties; ++p)
            body += "<Property name=\"P" + std::to_string(c) + "_" + std::to_string(p) +
                    "\" primitivetype=\"OcNumericI4\" default=\"5\" range=\"" +
                    (p % 2 ? "[0,10]" : "[0,100]") + "\"/>";
        body += "</Properties>";
        if (c > 0)
            body += "<Overrides><Override name=\"P" + std::to_string(c - 1) +
                    "_0\" range=\"[0,50]\"/></Overrides>";
        body += "</Category></Categories></Feature>";
    }
    return "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
           "version=\"2.0\">" +
           body + "</Features>\n";
}

TEST_F(RangeSharing, ALoadParsesEachDistinctRangeTextOnce) {
    // The test's scope is open around the load, so the load's reads land in
    // it: three texts written, and the root's entire range for the type.
    const kvoc::ScopedRangeCache scope;
    const auto loaded = LoadText(ChainFile(20, 30));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_GE(scope.Cache().Size(), 3U);
    EXPECT_LE(scope.Cache().Size(), 4U);
    std::wstring range;
    ASSERT_TRUE(loaded->Property(L"Level3", L"General", L"P3_1")
                    ->GetRootPropertyOverride()
                    ->GetRange(range));
    EXPECT_EQ(range, L"[0,10]");
    ASSERT_TRUE(loaded->Override(L"Level4", L"General", L"P3_0")->GetRange(range));
    EXPECT_EQ(range, L"[0,50]");
}

TEST_F(RangeSharing, ARangeHandedOutIsTheCallersToChange) {
    const auto loaded = LoadText(ChainFile(2, 2));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    OcPropertyOverride* first =
        loaded->Property(L"Level0", L"General", L"P0_1")->GetRootPropertyOverride();
    OcPropertyOverride* second =
        loaded->Property(L"Level1", L"General", L"P1_1")->GetRootPropertyOverride();
    const std::unique_ptr<OcPrimitiveRange> handedOut(first->GetRange());
    ASSERT_TRUE(handedOut);
    handedOut->Empty();
    const std::unique_ptr<OcPrimitiveRange> again(second->GetRange());
    std::wstring text;
    again->ToString(text);
    EXPECT_EQ(text, L"[0,10]");
    EXPECT_EQ(first->SetRange(false, L"[0,8]"), OcPropertyOverride::NoError);
    ASSERT_TRUE(second->GetRange(text));
    EXPECT_EQ(text, L"[0,10]");
}

} // namespace

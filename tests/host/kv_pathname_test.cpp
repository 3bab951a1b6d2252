/*
 * Checks how a path text is split and classified on this platform, and how the host string type
 * joins text. A table drives one parse per row and compares kind, file name and existence; a
 * second test reuses one object to tell what is remembered from the parse from what is asked of
 * the disk again. Both use a scratch folder, so absolute paths are built from its root at run
 * time.
 */
#include "host/sdk/kv_pathname.h"

#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = CVtUiPathname::PathType;

TEST(PathParser, KindsAndFileNamesFollowThisPlatformsRules) {
    const kvoc::test::ScratchFolder scratch("pathname");
    scratch.MakeFile(L"schemas/site.xml");
    const std::wstring root = scratch.Wide();
    struct Case {
        // A std::wstring, not a pointer, so that a row can hold an embedded null: the last text is
        // 8 characters of site.xml, the null and 11 more, 20 in all. Built from the bare pointer
        // it would end at 8 and parse as a relative name.
        std::wstring text;
        bool parses;
        Kind kind;
        const wchar_t* fileName;
    } const cases[] = {
        {root + L"/schemas/site.xml", true, CVtUiPathname::kLocalFile, L"site.xml"},
        {root + L"/schemas/../schemas/site.xml", true, CVtUiPathname::kLocalFile, L"site.xml"},
        {root + L"/schemas/gone.xml", true, CVtUiPathname::kAbsentPath, L"gone.xml"},
        // A folder is no file, though it exists.
        {root + L"/schemas", true, CVtUiPathname::kAbsentPath, L"schemas"},
        {L"site.xml", true, CVtUiPathname::kRelativePath, L"site.xml"},
        {L"schemas/site.xml", true, CVtUiPathname::kRelativePath, L"site.xml"},
        // Nothing is expanded and a backslash is a character of the name.
        {L"$HOME/site.xml", true, CVtUiPathname::kRelativePath, L"site.xml"},
        {L"~/site.xml", true, CVtUiPathname::kRelativePath, L"site.xml"},
        {L"C:\\schemas\\site.xml", true, CVtUiPathname::kRelativePath, L"C:\\schemas\\site.xml"},
        {L"/$(touch x)/site.xml", true, CVtUiPathname::kAbsentPath, L"site.xml"},
        // No file name: refused.
        {L"", false, CVtUiPathname::kNoPath, L""},
        {root + L"/schemas/", false, CVtUiPathname::kNoPath, L""},
        {root + L"/schemas/..", false, CVtUiPathname::kNoPath, L""},
        {L".", false, CVtUiPathname::kNoPath, L""},
        {L"/", false, CVtUiPathname::kNoPath, L""},
        {std::wstring(L"site.xml\0/etc/passwd", 20), false, CVtUiPathname::kNoPath, L""},
    };
    for (const Case& c : cases) {
        CVtUiPathname path;
        // False means the text must name a file, which is why a trailing slash is refused here;
        // the next test passes true and the same form is accepted.
        EXPECT_EQ(path.Parse(c.text, false), c.parses) << c.text;
        EXPECT_EQ(path.getPathType(), c.kind) << c.text;
        EXPECT_EQ(path.GetFilename(), c.fileName) << c.text;
        EXPECT_EQ(path.GetBasename(), c.fileName) << c.text;
        // Existence means existence as a file: the row for the schemas folder expects false
        // although the folder is on disk.
        EXPECT_EQ(path.Exists(), c.kind == CVtUiPathname::kLocalFile) << c.text;
    }
}

TEST(PathParser, ExistenceIsAskedAgainAndAFailedParseForgetsTheLast) {
    const kvoc::test::ScratchFolder scratch("pathname_again");
    scratch.MakeFile(L"site.xml");
    CVtUiPathname path;
    ASSERT_TRUE(path.Parse(scratch.Wide(L"site.xml"), false));
    std::filesystem::remove(scratch.Root() / "site.xml");
    EXPECT_FALSE(path.Exists());
    EXPECT_EQ(path.getPathType(), CVtUiPathname::kLocalFile); // what Parse saw

    // The object still holds the parts of the good parse above, so a failed one has to clear them.
    EXPECT_FALSE(path.Parse(L"", false));
    EXPECT_EQ(path.GetPath(), L"");
    EXPECT_EQ(path.GetFilename(), L"");

    ASSERT_TRUE(path.Parse(scratch.Wide() + L"/", true));
    EXPECT_EQ(path.GetFilename(), L""); // a folder has no file name
}

TEST(HostString, ConcatAppendsAsItStands) {
    KvString folder(L"/drawings");
    // No separator is put between the parts, 9 + 8 = 17 characters, and a null pointer appends
    // nothing.
    folder.concat(KvString(L"site.xml")).concat(nullptr);
    EXPECT_EQ(folder.str(), L"/drawingssite.xml");
    EXPECT_EQ(std::wstring(folder.kwszPtr()), L"/drawingssite.xml");
    EXPECT_EQ(folder.length(), 17u);
    EXPECT_TRUE(KvString(nullptr).isEmpty());
}

} // namespace

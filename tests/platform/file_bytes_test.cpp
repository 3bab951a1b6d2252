/*
 * Checks ReplaceFileAtomically and ReadWholeFile against real files, both for bytes that must
 * survive unchanged and for the error answered when a path cannot be used. Both calls take a wide
 * path and return an error code that tests false on success. Each test gets a fresh folder from
 * SetUp, so counting its entries at the end shows whether a replacement left a stray file behind.
 */
#include "platform/file_bytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X characters in place, so the pattern has to be a
        // writable string.
        std::string pattern = (fs::temp_directory_path() / "kvoc-bytes-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(FileBytesTest, ReplacesAFileWholeAndReadsItBack) {
    fs::path file = folder_ / "out.xml";
    std::string bytes(100000, 'x');
    // The null at index 5 catches code that takes the contents for a C string and stops after 5 of
    // the 100000 bytes.
    bytes[5] = '\0';
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), "first"));
    // The mode is set between the two replacements, so the second one must carry 0640 over to the
    // new contents.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), bytes));
    std::string read;
    ASSERT_FALSE(kvoc::ReadWholeFile(file.wstring(), read));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

TEST_F(FileBytesTest, AnswersTheErrorOfWhatFailed) {
    fs::create_directory(folder_ / "sub");
    std::string unused;
    struct Case {
        const char* what;
        std::wstring path;
        std::errc read;
        std::errc replace;
    } const cases[] = {
        {"empty", L"", std::errc::no_such_file_or_directory, std::errc::invalid_argument},
        {"lone surrogate", (folder_ / "a").wstring() + L"\xD800", std::errc::invalid_argument,
         std::errc::invalid_argument},
        {"NUL", (folder_ / "a").wstring() + std::wstring(1, L'\0') + L"b",
         std::errc::invalid_argument, std::errc::invalid_argument},
        {"folder", (folder_ / "sub").wstring(), std::errc::is_a_directory,
         std::errc::is_a_directory},
        {"no folder", (folder_ / "none" / "a").wstring(), std::errc::no_such_file_or_directory,
         std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoc::ReadWholeFile(c.path, unused), std::make_error_code(c.read)) << c.what;
        EXPECT_EQ(kvoc::ReplaceFileAtomically(c.path, "x"), std::make_error_code(c.replace))
            << c.what;
    }
    // Only "sub" may remain: a failed replacement leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

} // namespace

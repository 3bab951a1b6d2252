// Running ocschema's command line in the test process, and small schema
// files in a scratch folder.
#pragma once

#include <unistd.h>

#include "tools/ocschema/tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvoc::ocschema::test {

// The code starts at -1, a value no exit status can have, so an unfilled result never reads as
// success.
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Calls RunTool directly and hands it string streams, so exit code and both outputs can be
// compared without starting a process.
inline RunResult Tool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.code = RunTool(args, Io{out, err, false});
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string Example(const std::string& name) {
    return std::string(KVOC_EXAMPLES_DIR) + "/" + name;
}

// A fresh folder per test, removed afterwards. Its name carries the process
// id, so that two runs of the suite at once (two builds, two checkouts)
// never share one.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string("ocschema-") + info->test_suite_name() + "-" + info->name() + "-" +
                   std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The stream is a temporary, so the file is flushed and closed before the path is returned to
    // be read.
    std::string Write(const std::string& name, const std::string& text) const {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Only builds the path; nothing is created, so it suits output files the tool must write
    // itself.
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

// A schema file around the given Feature elements.
inline std::string Schema(const std::string& features) {
    // The features go in verbatim, so the caller must pass well-formed, already escaped elements.
    return "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
           "version=\"2.0\">\n" +
           features + "</Features>\n";
}

} // namespace kvoc::ocschema::test

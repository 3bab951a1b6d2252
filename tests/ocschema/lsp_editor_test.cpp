// The language server in a real editor: Neovim, headless, with a small Lua
// configuration that starts the built ocschema program as the server for
// XML files, opens examples/mistakes.xml, waits for its diagnostics and
// writes them to a file. Skipped where Neovim is not installed
// (scripts/setup installs it).
#include "tests/ocschema/ocschema_test_support.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

namespace kvoc::ocschema::test {
namespace {

// The path of a program on PATH, or empty.
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// Starts the server for xml buffers, waits up to 20 s for diagnostics and
// writes one line per diagnostic: code, line and column (both from 0) and
// severity. Neovim 0.7 has start_client; vim.lsp.start came later.
constexpr const char* kConfig = R"lua(
vim.cmd("filetype on")
local out = os.getenv("LSP_TEST_OUT")
vim.api.nvim_create_autocmd("FileType", {
  pattern = "xml",
  callback = function(args)
    local client = vim.lsp.start_client({
      name = "ocschema",
      cmd = { os.getenv("OCSCHEMA_PROGRAM"), "lsp" },
      root_dir = vim.fn.getcwd(),
    })
    vim.lsp.buf_attach_client(args.buf, client)
  end,
})
vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("LSP_TEST_FILE")))
local buf = vim.api.nvim_get_current_buf()
vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
local lines = {}
for _, d in ipairs(vim.diagnostic.get(buf)) do
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  table.insert(lines, string.format("%s %d %d %d", tostring(code), d.lnum, d.col, d.severity))
end
vim.fn.writefile(lines, out)
for _, client in pairs(vim.lsp.get_active_clients()) do client.stop() end
vim.wait(5000, function() return #vim.lsp.get_active_clients() == 0 end, 50)
vim.cmd("qa!")
)lua";

class LspEditor : public ScratchTest {};

TEST_F(LspEditor, NeovimShowsTheDiagnosticsOfTheExampleOfMistakes) {
    const std::string nvim = OnPath("nvim");
    if (nvim.empty())
        GTEST_SKIP() << "Neovim is not installed (scripts/setup installs it)";
    const std::string config = Write("init.lua", kConfig);
    const std::string out = Path("diagnostics.txt");
    const std::string state = Path("xdg");
    // Neovim keeps its state, logs and swap files in the scratch folder.
    const std::string command =
        "cd '" + folder_.string() + "' && env XDG_CONFIG_HOME='" + state + "' XDG_DATA_HOME='" +
        state + "' XDG_STATE_HOME='" + state + "' XDG_CACHE_HOME='" + state + "' LSP_TEST_OUT='" +
        out + "' OCSCHEMA_PROGRAM='" + OCSCHEMA_PROGRAM + "' LSP_TEST_FILE='" +
        Example("mistakes.xml") + "' timeout 60 '" + nvim +
        "' --headless --noplugin -n -i NONE -u '" + config + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::tuple<std::string, int, int, int>> shown;
    std::istringstream lines(ReadFile(out));
    std::string code;
    int line = 0;
    int column = 0;
    int severity = 0;
    while (lines >> code >> line >> column >> severity)
        shown.emplace(code, line, column, severity);
    // Neovim's severities: 1 error, 2 warning, as the protocol's.
    const std::set<std::tuple<std::string, int, int, int>> planted = {
        {"OC301", 9, 10, 2},  {"OC204", 10, 10, 2}, {"OC202", 11, 10, 2},
        {"OC505", 20, 10, 1}, {"OC201", 24, 4, 2},  {"OC202", 26, 2, 2}};
    EXPECT_EQ(shown, planted) << ReadFile(out);
}

} // namespace
} // namespace kvoc::ocschema::test

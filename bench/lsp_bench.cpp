// The language server's answer to an edit of the benchmark's 400-class
// schema file (bench/schema_file_generator.h): from a didChange carrying the
// whole text to the publishDiagnostics of its check, in the process, over
// string streams, so that the figure is the server's own (reading the
// frame and its JSON, loading the text, converting the diagnostics,
// writing the answer) without a pipe's. A burst of ten changes shows that
// only the last is checked; a hover shows the cost of a request that reads
// the text index and the loaded model.

#include "bench/schema_file_generator.h"
#include "tools/ocschema/lsp_server.h"
#include "tools/ocschema/lsp_transport.h"
#include "tools/ocschema/session.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

using kvoc::ocschema::LspServer;
using kvoc::ocschema::LspTransport;
using kvoc::ocschema::Session;
using nlohmann::json;

const std::string kUri = "file:///bench/generated.xml";

std::string Frame(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Change(const std::string& text, int version) {
    return Frame({{"jsonrpc", "2.0"},
                  {"method", "textDocument/didChange"},
                  {"params",
                   {{"textDocument", {{"uri", kUri}, {"version", version}}},
                    {"contentChanges", json::array({{{"text", text}}})}}}});
}

// Serves input and answers the server's output.
std::string Serve(LspServer& server, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    LspTransport transport(in, out);
    server.Serve(transport);
    return out.str();
}

// A server in a session with the generated file open.
struct Fixture {
    Session session;
    LspServer server{session};
    std::string text;

    explicit Fixture(int classes) {
        const std::filesystem::path scratch =
            std::filesystem::temp_directory_path() /
            ("kvoc_lsp_bench_" + std::to_string(::getpid()) + ".xml");
        text = kvoc::bench::MakeBenchmarkSchemaFile(classes, scratch.wstring());
        std::filesystem::remove(scratch);
        Serve(server,
              Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}}) +
                  Frame({{"jsonrpc", "2.0"},
                         {"method", "textDocument/didOpen"},
                         {"params",
                          {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", text}}}}}}));
    }
};

// Each change's text differs from the last by a trailing space, so that no
// check could be skipped as a repeat.
void BM_ChangeToDiagnostics(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    if (fixture.text.empty()) {
        state.SkipWithError("the generator made no file");
        return;
    }
    const std::string changes[] = {Change(fixture.text + " ", 2), Change(fixture.text, 3)};
    int next = 0;
    for (auto _ : state) {
        const std::string output = Serve(fixture.server, changes[next]);
        next = 1 - next;
        if (output.find("publishDiagnostics") == std::string::npos)
            state.SkipWithError("no diagnostics published");
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["bytes"] = static_cast<double>(fixture.text.size());
}
BENCHMARK(BM_ChangeToDiagnostics)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BurstOfTenChanges(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    std::string burst;
    for (int i = 0; i < 10; ++i)
        burst += Change(fixture.text + std::string(static_cast<std::size_t>(i % 2), ' '), i + 2);
    for (auto _ : state) {
        const std::string output = Serve(fixture.server, burst);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_BurstOfTenChanges)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Hover(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    // The last class's superclass attribute.
    const std::size_t at = fixture.text.rfind("superclass=\"");
    long line = 0;
    for (std::size_t i = 0; i < at; ++i)
        line += fixture.text[i] == '\n' ? 1 : 0;
    const std::size_t lineStart = fixture.text.rfind('\n', at);
    const long character =
        static_cast<long>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 13;
    const std::string hover = Frame({{"jsonrpc", "2.0"},
                                     {"id", 2},
                                     {"method", "textDocument/hover"},
                                     {"params",
                                      {{"textDocument", {{"uri", kUri}}},
                                       {"position", {{"line", line}, {"character", character}}}}}});
    for (auto _ : state) {
        const std::string output = Serve(fixture.server, hover);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_Hover)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

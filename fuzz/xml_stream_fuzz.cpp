// Feeds arbitrary text to the streamed reading of an XML file and checks it
// against the walk of the DOM's tree: the same text behind a document type
// declaration (which sends it through the DOM) must give the same events,
// kept subtrees alike, whenever both read. No crash, leak or hang either way.

#include "platform/text.h"
#include "platform/xml_stream.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("kvoc_xml_stream_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

bool KeepsKeep(std::string_view name) {
    return name == "Keep" || name.ends_with(":Keep") || name == "AppData" ||
           name.ends_with(":StorageHints");
}

// The events of the file holding text, one line each; false when it does not
// read.
bool Listing(const std::string& text, std::string& out) {
    const std::filesystem::path path = Folder() / "input.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    kvoc::XmlEventLog log;
    kvoc::XmlParseError error;
    const HRESULT read = kvoc::ReadXmlEvents(kvoc::FromUtf8(path.native()), KeepsKeep, log, error);
    if (read != S_OK) {
        if (!log.Empty() || (read == S_FALSE && error.code >= 0))
            std::abort(); // a failed read gives no events and says why
        return false;
    }
    log.Drain([&](const kvoc::XmlEvent& event) {
        out +=
            std::to_string(static_cast<int>(event.kind)) + " " + std::to_string(event.line) + " ";
        out.append(log.Text(event));
        for (std::uint32_t i = 0; i < event.attributes; ++i) {
            const kvoc::XmlEventAttribute attribute = log.Attribute(event, i);
            out.append(" ").append(attribute.name).append("=").append(attribute.value);
        }
        if (const kvoc::XmlElement* kept = log.Kept(event))
            out += " kept " + kvoc::ToUtf8(kept->Xml()) + std::to_string(kept->Line());
        out += "\n";
    });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string streamed;
    const bool streamRead = Listing(text, streamed);
    // A declaration of the document type goes after the XML declaration, on
    // the same line; texts that name an encoding, start with a byte-order
    // mark or declare a type themselves are left at that.
    if (!streamRead || text.find("<!DOCTYPE") != std::string::npos ||
        text.find("encoding") != std::string::npos || text.empty() || text[0] != '<')
        return 0;
    std::size_t at = 0;
    if (text.starts_with("<?xml")) {
        at = text.find("?>");
        if (at == std::string::npos)
            return 0;
        at += 2;
    }
    std::string walked;
    if (Listing(text.substr(0, at) + "<!DOCTYPE d>" + text.substr(at), walked) &&
        walked != streamed) {
        std::fprintf(stderr, "streamed:\n%s\nwalked:\n%s\n", streamed.c_str(), walked.c_str());
        std::abort();
    }
    return 0;
}

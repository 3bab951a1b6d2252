// The class hierarchy as Graphviz DOT, and rendering DOT with Graphviz's
// `dot` when it is installed. `dot` runs as a plain program with its
// arguments (never through a shell), so no file name is ever interpreted.
#pragma once

#include <string>

class OcClassProject;

namespace kvoc::ocschema {

// A digraph with one box per class (its name and level) and an edge from
// each class to its superclass, in project order.
std::string ClassGraphDot(const OcClassProject& project);

// The full path of `dot` on PATH, or empty when Graphviz is not installed.
std::string FindDot();

// Renders dot text with the program at dotPath in format ("svg", "png", "pdf")
// into rendered, through files in a private temporary folder, so that no
// file of the caller's sees a part. Empty on success, otherwise the reason.
std::string RenderDot(const std::string& dotPath, const std::string& dot, const std::string& format,
                      std::string& rendered);

} // namespace kvoc::ocschema

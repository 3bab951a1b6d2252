// The class hierarchy as Graphviz DOT, whole or one class's neighbourhood,
// and rendering DOT with Graphviz's `dot` when it is installed. `dot` runs as a plain program with
// its arguments (never through a shell), so no file name is ever interpreted.
#pragma once

#include <string>

class OCClassDef;
class OcClassProject;

namespace kvoc::ocschema {

// Past this many classes a whole-schema graph is a strip too wide to read
// (thousands of points across); one class's neighbourhood is what to draw.
constexpr int kReadableGraphClasses = 150;
// Levels of subclasses a neighbourhood shows unless told otherwise.
constexpr int kDefaultGraphDepth = 2;

// Where the superclasses stand on the page, their subclasses opposite them.
enum class GraphDirection { TopToBottom, LeftToRight, BottomToTop, RightToLeft };

// Which classes a graph shows, and how.
struct GraphScope {
    // The class whose neighbourhood is drawn: its ancestors up to the root
    // of its tree, itself (set apart) and its subclasses down to depth
    // levels below it (0: none). Null: every class.
    const OCClassDef* root = nullptr;
    int depth = kDefaultGraphDepth;
    GraphDirection direction = GraphDirection::TopToBottom;
    // Each node links to "#" and its class's section id on the report page
    // (class_anchor.h), for a graph inlined in the page.
    bool classLinks = false;
};

// A digraph with one box per class in scope (its name, level and
// applies-to, and how many of its subclasses the scope leaves out) and an edge from each class
// to its superclass, in project order.
std::string ClassGraphDot(const OcClassProject& project, const GraphScope& scope = {});

// The full path of `dot` on PATH, or empty when Graphviz is not installed.
std::string FindDot();

// Renders dot text with the program at dotPath in format ("svg", "png", "pdf")
// into rendered, through files in a private temporary folder, so that no
// file of the caller's sees a part. Empty on success, otherwise the reason.
std::string RenderDot(const std::string& dotPath, const std::string& dot, const std::string& format,
                      std::string& rendered);

} // namespace kvoc::ocschema

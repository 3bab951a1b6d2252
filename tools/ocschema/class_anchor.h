// The ids of the report page's class sections, which links into the page
// (the class tree's, the class graph's nodes') name: one per class, the same
// in every report of the file.
#pragma once

#include <map>
#include <string>
#include <vector>

class OCClassDef;

namespace kvoc::ocschema {

// "class-" and the name, each character but an ASCII letter or digit written
// as "_" and its code in hex and "_": distinct names give distinct ids, and a
// name the same id in every report, so a link into the page keeps working.
std::string ClassAnchor(const std::wstring& name);

// The id of each class's section on the page.
using ClassAnchors = std::map<const OCClassDef*, std::string>;

// The ids of classes in page order; a name the file declares again gets "-2",
// "-3"... after its id (which no id of a name holds).
ClassAnchors ClassAnchorsOf(const std::vector<OCClassDef*>& classes);

} // namespace kvoc::ocschema

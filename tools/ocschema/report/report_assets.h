// The report page's own script and styles, embedded in the tool at build
// time from report.js and report.css beside this header.
#pragma once

namespace kvoc::ocschema {

const char* ReportScript();
const char* ReportStyle();

} // namespace kvoc::ocschema

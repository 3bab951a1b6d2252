// The host's symbol-name services: whether a text is an acceptable name of a
// symbol-table entry (layer, linetype, text style, plot style, dimension
// style), how two names compare, and the default names of the tables.
//
// KvDbSymbolUtilities::servicesPtr106() gives the one services object of the
// process; it forwards to the installed host services (host_services.h), so
// the rules are the host's.
#pragma once

#include "host/sdk/kv_status.h"
#include "platform/export.h"

#include <string>

class KVOC_API KvDbSymbolUtilities {
public:
    class KVOC_API Services {
    public:
        // eOk when name is acceptable under the three flags,
        // eInvalidSymbolTableName when it is not, eInvalidInput for null.
        //   preExtendedNames: the strict rules (short names of letters,
        //     digits, '$', '-' and '_') instead of the extended ones;
        //   allowVerticalBar: a name of an external reference's entry,
        //     "xref|name", is accepted;
        //   allowAnonymous: a name of an anonymous entry, starting with '*',
        //     is accepted.
        Korv::ErrorStatus validateSymbolName(const wchar_t* name, bool preExtendedNames,
                                             bool allowVerticalBar, bool allowAnonymous) const;
        // Three-way comparison of two names as the host orders them:
        // negative, zero or positive. Null compares as the empty name.
        int compareSymbolName(const wchar_t* a, const wchar_t* b) const;
        // The name of the layer every drawing has.
        std::wstring getDefaultLayerName() const;
        // The one default name of linetypes, text styles and plot styles.
        std::wstring getDefaultSymbolName() const;
    };

    // Never null; lives as long as the program.
    static const Services* servicesPtr106();
};

namespace kvoc {

// Shorthands for servicesPtr106()'s first two operations that pass the
// whole text, null characters included: true when the host accepts name
// under the flags; the host's three-way order of two names.
KVOC_API bool ValidateSymbolName(const std::wstring& name, bool preExtendedNames,
                                 bool allowVerticalBar, bool allowAnonymous);
KVOC_API int CompareSymbolNames(const std::wstring& a, const std::wstring& b);

} // namespace kvoc

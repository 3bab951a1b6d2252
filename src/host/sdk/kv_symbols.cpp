/*
 * Passes symbol-name questions to the installed host services in two forms. The Services methods
 * take null-terminated texts and deal with null before calling the host, while the kvoc functions
 * take whole strings and reach the host directly.
 */
#include "host/sdk/kv_symbols.h"

#include "host/sdk/host_services.h"

Korv::ErrorStatus KvDbSymbolUtilities::Services::validateSymbolName(const wchar_t* name,
                                                                    bool preExtendedNames,
                                                                    bool allowVerticalBar,
                                                                    bool allowAnonymous) const {
    if (name == nullptr)
        return Korv::eInvalidInput;
    return kvoc::InstalledHostServices().ValidateSymbolName(name, preExtendedNames,
                                                            allowVerticalBar, allowAnonymous);
}

int KvDbSymbolUtilities::Services::compareSymbolName(const wchar_t* a, const wchar_t* b) const {
    // Null becomes the empty name on either side, so two nulls are compared as two empty names and
    // the host still decides the order.
    return kvoc::InstalledHostServices().CompareSymbolNames(a != nullptr ? a : L"",
                                                            b != nullptr ? b : L"");
}

std::wstring KvDbSymbolUtilities::Services::getDefaultLayerName() const {
    return kvoc::InstalledHostServices().DefaultLayerName();
}

std::wstring KvDbSymbolUtilities::Services::getDefaultSymbolName() const {
    return kvoc::InstalledHostServices().DefaultSymbolName();
}

const KvDbSymbolUtilities::Services* KvDbSymbolUtilities::servicesPtr106() {
    // Built on the first call and shared afterwards; the object holds no data, so callers cannot
    // affect each other through it.
    static const Services services;
    return &services;
}

namespace kvoc {

// Folds the host's status to a yes or no: every status but eOk gives false, so a caller who needs
// the reason uses validateSymbolName.
bool ValidateSymbolName(const std::wstring& name, bool preExtendedNames, bool allowVerticalBar,
                        bool allowAnonymous) {
    // The whole text goes to the host: a name holding a null character is
    // judged as it is, not as the part before the null.
    return InstalledHostServices().ValidateSymbolName(name, preExtendedNames, allowVerticalBar,
                                                      allowAnonymous) == Korv::eOk;
}

int CompareSymbolNames(const std::wstring& a, const std::wstring& b) {
    return InstalledHostServices().CompareSymbolNames(a, b);
}

} // namespace kvoc

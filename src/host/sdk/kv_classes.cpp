/*
 * Answers questions about the host's class tree by walking parent links, and finds classes by name
 * through the installed host's registry. Nothing is cached, so each lookup reflects the host
 * installed at that moment.
 */
#include "host/sdk/kv_classes.h"

#include "host/sdk/host_services.h"

KvRxObject::~KvRxObject() = default;

KvRxClass* KvRxObject::isA() const {
    return nullptr;
}

KvRxClass* KvRxClass::desc() {
    return kvoc::FindRuntimeClass(L"KvRxClass");
}

KvRxClass* KvRxClass::isA() const {
    return desc();
}

KvRxObject* KvRxClass::getX(const KvRxClass*) const {
    return nullptr;
}

bool KvRxClass::isDerivedFrom(const KvRxClass* other) const {
    if (other == nullptr)
        return false;
    // Compares addresses, not names, and starts at this, so a class counts as derived from itself.
    for (const KvRxClass* cls = this; cls != nullptr; cls = cls->myParent())
        if (cls == other)
            return true;
    return false;
}

KvRxObject* KvRxClass::queryX(const KvRxClass* protocolClass) const {
    if (protocolClass == nullptr)
        return nullptr;
    // The nearest class wins: an extension on a derived class hides one its ancestor has for the
    // same protocol.
    for (const KvRxClass* cls = this; cls != nullptr; cls = cls->myParent())
        if (KvRxObject* extension = cls->getX(protocolClass))
            return extension;
    return nullptr;
}

KvRxDictionary* kvrxSysRegistry() {
    return kvoc::InstalledHostServices().SystemRegistry();
}

KvRxClass* kvoc::FindRuntimeClass(const std::wstring& name) {
    const KvRxDictionary* registry = kvrxSysRegistry();
    if (registry == nullptr)
        return nullptr;
    // The cast gives null for a missing entry as well as for one of another type.
    const auto* classes = dynamic_cast<const KvRxDictionary*>(registry->at(kvrxClassDictionary));
    if (classes == nullptr)
        return nullptr;
    // Any run-time class object is a KvRxClass; asking desc() here would
    // recurse for "KvRxClass" itself.
    return dynamic_cast<KvRxClass*>(classes->at(name.c_str()));
}

// The host's run-time type system: run-time objects and classes with their
// protocol extensions, dictionaries, and the system registry whose
// "ClassDictionary" entry lists the run-time classes by name.
//
// Every class here is an interface that the host implements; the host owns
// every class, dictionary and extension object for as long as it is
// installed. kvrxSysRegistry forwards to the installed host services
// (host_services.h); the other functions work on what it gives.
#pragma once

#include "platform/export.h"

#include <string>

class KvRxClass;

// An object of the host's run-time type system.
class KVOC_API KvRxObject {
public:
    virtual ~KvRxObject();

    // The object's run-time class; null by default (a host object that its
    // host gives no class).
    virtual KvRxClass* isA() const;
};

// A run-time class: a name and a parent, forming the host's single-
// inheritance tree of classes, with protocol extensions attached to classes.
class KVOC_API KvRxClass : public KvRxObject {
public:
    // The run-time class of run-time classes: the class dictionary's
    // "KvRxClass" entry when it is a class; null when the host has none.
    static KvRxClass* desc();
    // desc().
    KvRxClass* isA() const override;

    // The class's name as the dictionary lists it; never null.
    virtual const wchar_t* name() const = 0;
    // The class it derives from; null for a root class.
    virtual KvRxClass* myParent() const = 0;
    // The protocol extension registered on this class itself for
    // protocolClass; null by default or when none is registered.
    virtual KvRxObject* getX(const KvRxClass* protocolClass) const;

    // Whether this is other or derives from it, walking myParent(); false
    // for null.
    bool isDerivedFrom(const KvRxClass* other) const;
    // The protocol extension for protocolClass registered on this class or
    // on the nearest ancestor that has one; null when none has. The host
    // keeps the object.
    KvRxObject* queryX(const KvRxClass* protocolClass) const;
};

// A dictionary of run-time objects by key.
class KVOC_API KvRxDictionary : public KvRxObject {
public:
    // The entry of key (compared exactly); null for null or an unknown key.
    // The dictionary keeps the entry.
    virtual KvRxObject* at(const wchar_t* key) const = 0;
};

// The host's system registry, whose entries are dictionaries of the host's
// services (the run-time classes under kvrxClassDictionary); null when the
// host has none.
KVOC_API KvRxDictionary* kvrxSysRegistry();

// The key of the run-time class dictionary in the system registry.
inline constexpr const wchar_t* kvrxClassDictionary = L"ClassDictionary";

namespace kvoc {

// The run-time class of exact name from the class dictionary of the system
// registry; null when there is no registry, no dictionary, no such entry or
// the entry is not a run-time class.
KVOC_API KvRxClass* FindRuntimeClass(const std::wstring& name);

} // namespace kvoc

// The reference host's run-time classes: the system registry, whose
// "ClassDictionary" entry is the host's dictionary of run-time classes.
//
// A fresh dictionary holds this tree (each class below its parent):
//   KvRxObject
//     KvRxClass, KvRxDictionary, KvDbDatabase
//     KvDbObject
//       KvDbEntity
//         KvDbCurve: KvDbLine, KvDbCircle, KvDbPolyline
//         KvDbBlockReference, KvDbText, KvDbHatch
//       KvDbSymbolTable: KvDbBlockTable, KvDbDimStyleTable
//       KvDbSymbolTableRecord: KvDbBlockTableRecord, KvDbDimStyleTableRecord
// Tests add classes below any class (AddClass) and protocol extensions on
// any class (AddX). Names compare exactly. The dictionary owns its classes
// and a class its extension objects; classes are never removed, so that
// objects made with a class keep it.
#pragma once

#include "host/sdk/kv_classes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kvoc::refhost {

class RuntimeClass final : public KvRxClass {
public:
    RuntimeClass(std::wstring name, RuntimeClass* parent);
    ~RuntimeClass() override;

    const wchar_t* name() const override { return name_.c_str(); }
    KvRxClass* myParent() const override { return parent_; }
    KvRxObject* getX(const KvRxClass* protocolClass) const override;

    // Registers extension for protocolClass on this class, replacing (and
    // destroying) one registered before.
    void AddX(const KvRxClass& protocolClass, std::unique_ptr<KvRxObject> extension);

private:
    std::wstring name_;
    RuntimeClass* parent_;
    std::map<const KvRxClass*, std::unique_ptr<KvRxObject>> extensions_;
};

class ClassDictionary final : public KvRxDictionary {
public:
    // The tree of the file comment.
    ClassDictionary();
    ~ClassDictionary() override;

    KvRxObject* at(const wchar_t* key) const override;
    KvRxClass* isA() const override;

    // The class of exact name; null when none.
    RuntimeClass* Find(std::wstring_view name) const;
    // A new class below the class named parentName (empty: a root class).
    // Null, adding nothing, when the name is empty or taken or the parent
    // is unknown.
    RuntimeClass* AddClass(std::wstring name, std::wstring_view parentName);

private:
    std::map<std::wstring, std::unique_ptr<RuntimeClass>, std::less<>> classes_;
};

// The system registry: its one entry, "ClassDictionary", is the class
// dictionary it owns.
class SystemRegistry final : public KvRxDictionary {
public:
    SystemRegistry();
    ~SystemRegistry() override;

    KvRxObject* at(const wchar_t* key) const override;
    KvRxClass* isA() const override { return classes_->Find(L"KvRxDictionary"); }

    ClassDictionary& Classes() const { return *classes_; }

private:
    std::unique_ptr<ClassDictionary> classes_;
};

} // namespace kvoc::refhost

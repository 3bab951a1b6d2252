// The class project: one whole classification schema in memory, with its
// classes (the project calls them conventions), the enumerations its
// properties use, and the schema's notes, version, language and locale id.
// The project resolves superclass names into links and levels, links every
// override tree, converts version 1 schemas, keeps its enumeration list
// consistent, deletes classes with their subclasses and copies itself.
//
// Ownership: the project owns its classes (through CClassDefCollection) and
// its stored enumerations; destroying it destroys every class with its
// properties and override trees, and the free override nodes its classes
// list. Classes handed to AddConvention become the project's.
//
// Resolving and linking use name indexes and loops, not scans over all
// classes or recursion: thousands of classes and chains of any depth are
// fine.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "schema/class_def.h"
#include "schema/link_problem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OcEnumType;

// The project's classes, in order; owns them.
class KVOC_API CClassDefCollection : public CObArray {
public:
    CClassDefCollection() = default;
    // Cleanup.
    ~CClassDefCollection() override;

    // The class at an index: null for an empty slot; std::invalid_argument
    // outside the list.
    OCClassDef* GetClassDef(INT_PTR index) const;
    // The index of the first class named so, ignoring case; -1 when none.
    INT_PTR FindName(const std::wstring& name) const;
    // Destroys the first class named so (ignoring case) and answers its
    // former index; -1, nothing changed, when there is none. Its subclasses
    // stay: each is cut loose first (OCClassDef::Detach), keeping its
    // superclass name, so no link or tree node refers to the destroyed
    // class; the class itself is detached, and its free nodes reclaimed.
    INT_PTR DeleteConvention(const std::wstring& name);
    // Destroys every class, and the free override nodes they list, and
    // empties the list.
    void Cleanup();
};

class KVOC_API OcClassProject {
public:
    // Version "2.0", no classes or enumerations, parse error fields 0, last
    // enumeration id 1; the locale id is the host's product locale as a
    // Windows locale id (decimal text), the language its native name (empty
    // when the system knows none).
    OcClassProject();
    OcClassProject(const OcClassProject&) = delete;
    OcClassProject& operator=(const OcClassProject&) = delete;
    virtual ~OcClassProject();

    // Where the last failed load's XML parse error was.
    std::int32_t GetParseErrorLine() const { return parseErrorLine_; }
    std::int32_t GetParseErrorColumn() const { return parseErrorColumn_; }
    std::int32_t GetParseErrorCode() const { return parseErrorCode_; }
    void SetParseError(std::int32_t line, std::int32_t column, std::int32_t code);

    const std::wstring& GetVersion() const { return version_; }
    void SetVersion(const std::wstring& text) { version_ = text; }
    const std::wstring& GetNotes() const { return notes_; }
    void SetNotes(const std::wstring& text) { notes_ = text; }
    const std::wstring& GetLanguage() const { return language_; }
    void SetLanguage(const std::wstring& text) { language_ = text; }
    const std::wstring& GetLCID() const { return lcid_; }
    void SetLCID(const std::wstring& text) { lcid_ = text; }

    CClassDefCollection& GetClassDefCollection() { return classes_; }
    const CClassDefCollection& GetClassDefCollection() const { return classes_; }
    INT_PTR GetNumberOfClassDefs() const { return classes_.GetSize(); }
    // Null at or beyond the end; std::invalid_argument for a negative index.
    OCClassDef* GetClassDefAt(INT_PTR index) const;
    // The index of the first class named so ignoring case, or -1; the class,
    // or null.
    INT_PTR FindName(const std::wstring& name) const { return classes_.FindName(name); }
    OCClassDef* FindClassDef(const std::wstring& name) const;
    // Appends the class; the project owns it from then on. Null is ignored.
    void AddConvention(OCClassDef* cls);

    // Deletes the class and every class below it: the class is cut out of
    // its superclass and out of its ancestors' override trees first, then
    // the classes are removed from the list (the others keep their order)
    // and destroyed with their categories, properties, override trees and
    // free nodes. 1 when deleted; 0, nothing changed, for null or a class
    // not in the project.
    int DeleteConvention(OCClassDef* cls);
    // DeleteConvention(FindClassDef(name)).
    int DeleteConvention(const std::wstring& name);

    // Read and write the schema file (defined with the schema-file reader
    // and writer): 1 for success, 0 for failure.
    int Load(const std::wstring& path);
    int Save(const std::wstring& path);

    // Resizes list to the number of classes and fills it in project order
    // with the class names, or with their applies-to texts; answers the
    // number of classes.
    INT_PTR GetUserConventionList(CStringArray& list) const;
    INT_PTR GetKvDbConventionList(CStringArray& list) const;

    // Links each class with a superclass name, in project order, to the
    // first other class whose name equals it exactly, and gives every class
    // the level of its depth. False at the first name that no class has
    // (the classes before it keep their links), and when the names form a
    // cycle: every class on a cycle is then left without superclass (level
    // 0, its superclass name kept), so the hierarchy stays a forest. The
    // link problems say which classes failed. With collectAll an unknown
    // name does not end the step: every other class is still linked and
    // every unknown name recorded; the answer is the same.
    bool ResolveClassHierarchy(bool collectAll = false);
    // Links every override tree: each class without superclass, in project
    // order, links its whole subtree (OCClassDef::ConnectOverrides), the
    // first failure ending this step; then, whatever the answer, every
    // property of every category gets its category link. True when
    // everything linked (and when there are no classes). With collectAll
    // linking goes on past every failure and records each, except below a
    // class left without its superclass by resolving (linked, unrecorded);
    // the answer is the same.
    bool ConnectOverrides(bool collectAll = false);
    // Why the last ResolveClassHierarchy and the ConnectOverrides after it
    // failed: unknown superclass names and cycles from resolving, the
    // failed override (with collectAll: every one) from linking (each naming
    // class, category and property). Each operation replaces the records of its own kind; empty
    // when both succeeded.
    const std::vector<OcLinkProblem>& GetLinkProblems() const { return linkProblems_; }
    // Every category of every class converted (OcCategory::ConvertV1ToV2);
    // the version becomes "2.0".
    void ConvertV1ToV2();

    // The index of the stored enumeration equal to enumeration (found true),
    // by bisection over the list sorted by OcEnumType's order. Not found:
    // -1 without insert; with insert, a copy is stored at its sorted place
    // and its index answered. With insert, ids are reconciled: found, the
    // given enumeration takes the stored one's id; stored with keepId, the
    // copy keeps the given id and the last id becomes at least that; stored
    // without, the last id grows by one and both take it (after the largest
    // 32-bit id, both take the lowest id from 2 that none has). A null
    // enumeration answers -1, found false.
    INT_PTR FindEnum(OcEnumType* enumeration, bool& found, bool insert, bool keepId);
    // The index of the first enumeration with that id, or -1.
    INT_PTR FindEnum(std::int32_t id) const;
    INT_PTR GetCountOfEnums() const { return static_cast<INT_PTR>(enums_.size()); }
    // The stored enumeration (the project keeps it); null outside the list.
    OcEnumType* GetEnumAt(INT_PTR index) const;
    // Rebuilds the list from the properties: emptied, last id 1, then every
    // property's enumeration, in class, category and property order, is
    // stored (FindEnum with insert, new ids) and takes its stored equal's id,
    // so ids run 2, 3, ... in order of first use.
    void PurgeEnums();

    // A new project for the caller with the same parse error fields, notes,
    // version, language, locale id and last enumeration id, a copy of every
    // class, its enumeration list rebuilt (PurgeEnums), resolved and linked.
    // False, *copy untouched and the partial copy destroyed, for a null copy
    // pointer or when a class copy, the resolve or the link fails.
    bool DeepCopy(OcClassProject** copy) const;

private:
    // Drops the link problems of the given kinds (resolving or linking).
    void ClearProblems(bool hierarchy);

    std::int32_t parseErrorLine_ = 0;
    std::int32_t parseErrorColumn_ = 0;
    std::int32_t parseErrorCode_ = 0;
    CClassDefCollection classes_;
    std::vector<std::unique_ptr<OcEnumType>> enums_;
    std::wstring notes_;
    std::wstring version_ = L"2.0";
    std::wstring language_;
    std::wstring lcid_;
    std::int32_t lastEnumId_ = 1;
    std::vector<OcLinkProblem> linkProblems_;
};

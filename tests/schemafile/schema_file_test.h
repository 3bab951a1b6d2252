// Test support for the schema file's reader and writer: a reference host, a
// scratch folder, and loading a file text into a new project with
// diagnostics.
#pragma once

#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "schemafile/schema_diagnostics.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace kvoc::test {

// What one load gave.
struct Loaded {
    std::unique_ptr<OcClassProject> project = std::make_unique<OcClassProject>();
    int result = 0;
    SchemaDiagnostics diagnostics;

    OCClassDef* Class(const wchar_t* name) const { return project->FindClassDef(name); }
    // The first property of that name in the class's category.
    OcBaseProperty* Property(const wchar_t* cls, const wchar_t* category,
                             const wchar_t* name) const {
        OCClassDef* found = Class(cls);
        OcCategory* cat = found ? found->GetCategoryCollection().Find(category) : nullptr;
        return cat ? cat->FindBasePropertyByName(name) : nullptr;
    }
    OcPropertyOverride* Override(const wchar_t* cls, const wchar_t* category,
                                 const wchar_t* name) const {
        OCClassDef* found = Class(cls);
        OcCategory* cat = found ? found->GetCategoryCollection().Find(category) : nullptr;
        return cat ? cat->FindPropOverrideByName(name) : nullptr;
    }
    // Every diagnostic, one per line, for failure messages.
    std::string Report() const {
        std::string text;
        for (const SchemaDiagnostic& d : diagnostics.Items())
            text += ToUtf8(FormatDiagnostic(d)) + "\n";
        return text;
    }
};

class SchemaFileFixture : public ::testing::Test {
protected:
    std::wstring WriteFile(const std::string& text, const wchar_t* name = L"schema.xml") const {
        const std::wstring path = scratch_.Wide(name);
        std::ofstream(ToUtf8(path), std::ios::binary) << text;
        return path;
    }
    static std::string ReadFile(const std::wstring& path) {
        std::ifstream in(ToUtf8(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<Loaded> LoadPath(const std::wstring& path) const {
        auto loaded = std::make_unique<Loaded>();
        loaded->result = LoadSchemaFile(*loaded->project, path, &loaded->diagnostics);
        return loaded;
    }
    std::unique_ptr<Loaded> LoadText(const std::string& text) const {
        return LoadPath(WriteFile(text));
    }

    refhost::ScopedReferenceHost host_;
    ScratchFolder scratch_{"schema_file"};
};

} // namespace kvoc::test

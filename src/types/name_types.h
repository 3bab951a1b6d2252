// The name value types: names of symbol-table entries (layers, linetypes,
// text styles, plot styles, dimension styles), names from a dynamic list,
// free texts and hyperlinks.
//
// Every one of them carries its value as a VT_BSTR. The symbol-name types
// accept only names that the host's symbol-name check accepts; OcText and
// OcHyperlink accept every text. None holds data, so copying copies nothing
// and every object of a class behaves alike. A VARIANT that FromString fills
// holds a new BSTR that the caller releases with VariantClear.
#pragma once

#include "types/primitive_type.h"

#include <string>

// The shared base of the six symbol-name types. Not made by the type
// factory: it reports kOcNoType.
class KVOC_API OcSymbolTableName : public OcPrimitiveType {
public:
    // Whether name is acceptable as a symbol-table name: not empty, and
    // accepted by the host's name check with the flags (true, true, true) or,
    // failing that, with (false, true, true). The name is checked as given,
    // neither trimmed nor case-folded.
    static bool Valid(const std::wstring& name);

    const std::wstring& Name() const override;
    Types Type() const override;
    // A VT_BSTR gives its string (up to its first null character) after a
    // trip through the system's ANSI code page, so characters the code page
    // cannot hold do not survive; empty text when the result is not Valid or
    // the value is of any other type.
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // VT_BSTR holding a copy of text, unchanged, when text is Valid;
    // VT_EMPTY otherwise.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

class KVOC_API OcLayer : public OcSymbolTableName {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

class KVOC_API OcLinetype : public OcSymbolTableName {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

class KVOC_API OcTextstyle : public OcSymbolTableName {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

class KVOC_API OcPlotstyle : public OcSymbolTableName {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

class KVOC_API OcDynamicList : public OcSymbolTableName {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

class KVOC_API OcDimstyle : public OcSymbolTableName {
public:
    // The name a dimension-style default takes when the drawing's first
    // style cannot be read.
    static constexpr const wchar_t* kFallbackName = L"BOGUS";

    const std::wstring& Name() const override;
    Types Type() const override;
};

// A free text. Every text is a value, the empty text included.
class KVOC_API OcText : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    // A VT_BSTR gives its string up to its first null character, unchecked;
    // any other type gives empty text.
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // Always VT_BSTR holding a copy of text.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

// A hyperlink address. Written as a VT_BSTR; read also from the host's
// hyperlink collection of an object.
class KVOC_API OcHyperlink : public OcPrimitiveType {
public:
    // The fixed address a hyperlink property defaults to and the entire
    // hyperlink set offers as its member: a reserved documentation address.
    static constexpr const wchar_t* kDefaultAddress = L"https://www.example.com/";

    const std::wstring& Name() const override;
    Types Type() const override;
    // A VT_BSTR gives its string up to its first null character. A
    // VT_DISPATCH is taken for a host hyperlink collection and gives the
    // address of its first hyperlink; empty text when the object is no such
    // collection, holds no hyperlink or has no address. Any other type gives
    // empty text. Every reference taken is released.
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // Always VT_BSTR holding a copy of text.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

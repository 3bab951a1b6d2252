// The host's path parser and string class, as the library uses them to work
// out where a file is: CVtUiPathname takes a path text apart and says what
// it names; KvString joins texts.
//
// The rules are this platform's: '/' separates components, an absolute path
// starts with '/', and the file name is the last component (with its
// extension). A path text is data: it is only looked up, never run through
// a shell, and nothing in it is expanded ("~", "$HOME" and "%TEMP%" are
// names like any other).
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>
#include <utility>

// A wide text of the host.
class KvString {
public:
    KvString() = default;
    // A null text is the empty one.
    KvString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}
    explicit KvString(std::wstring text) : text_(std::move(text)) {}

    // Appends tail, as it stands (no separator is put between), and answers
    // this string.
    KvString& concat(const KvString& tail) {
        text_ += tail.text_;
        return *this;
    }

    const wchar_t* kwszPtr() const { return text_.c_str(); }
    bool isEmpty() const { return text_.empty(); }
    std::size_t length() const { return text_.size(); }
    const std::wstring& str() const { return text_; }

private:
    std::wstring text_;
};

// A parsed path.
class KVOC_API CVtUiPathname {
public:
    // What Parse found the text to name. Only kLocalFile is a path that can
    // be opened as it stands.
    enum PathType {
        kNoPath = 0,       // not parsed, or the text is no file path
        kRelativePath = 1, // a file name or a path relative to some folder
        kAbsentPath = 2,   // an absolute path naming no file (nothing, or a folder)
        kLocalFile = 3,    // an absolute path of an existing file
    };

    // Parses text as the path of a file (folder false) or of a folder (folder
    // true) and records its kind, looking at the file system once. False,
    // with the kind kNoPath and every part empty, for a text that names no
    // file: empty, holding a null character, or (for a file) ending in '/'
    // or in a "." or ".." component.
    bool Parse(std::wstring_view text, bool folder);

    // The kind the last Parse recorded.
    PathType getPathType() const { return type_; }
    // Whether a file exists at the parsed path now (asked again on each
    // call); false when nothing is parsed.
    bool Exists() const;
    // The path as parsed.
    const std::wstring& GetPath() const { return path_; }
    // The file name: the last component, with its extension; empty for a
    // folder or when nothing is parsed.
    std::wstring GetFilename() const;
    // The name searched for elsewhere when the path itself does not serve;
    // on this platform the same as GetFilename.
    std::wstring GetBasename() const { return GetFilename(); }

private:
    std::wstring path_;
    PathType type_ = kNoPath;
    bool folder_ = false;
};

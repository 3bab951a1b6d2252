// The host's registry wrappers: open a key, read one of its values, close it.
// The keys and values are the host's (host_services.h answers them); the
// handles are this layer's own.
//
// A handle from kvRegOpenKeyEx is the caller's until kvRegCloseKey. Handles
// are looked up in a table of open keys and never dereferenced, so a closed,
// foreign or made-up handle answers ERROR_INVALID_HANDLE instead of touching
// memory. The predefined roots need no opening and ignore closing. Only
// reading is offered. Main thread only.
//
// Values come back as stored, like the platform's RegQueryValueEx: a string
// value ends with its terminator only when it was stored with one, so a
// reader checks for it within the bytes it was given.
#pragma once

#include "platform/com.h"
#include "platform/export.h"

#include <cstdint>

struct KvRegKey;
// An open registry key; opaque.
using HKEY = KvRegKey*;
using REGSAM = DWORD;

// The predefined roots. Handles are numbers that are never followed, so the
// casts cost nothing.
// NOLINTBEGIN(performance-no-int-to-ptr)
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
// NOLINTEND(performance-no-int-to-ptr)

// Access rights; the keys here are read-only whatever is asked.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Results, with the platform's values.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

// Opens the key subKey (components separated by backslashes; null or empty
// for key itself) below key, a predefined root or an open key, and sets
// *result to a new handle. ERROR_SUCCESS; ERROR_FILE_NOT_FOUND when the host
// has no such key, ERROR_INVALID_HANDLE for a key that is not open,
// ERROR_INVALID_PARAMETER for a null result (*result is null on failure).
// options is unused.
KVOC_API LONG kvRegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access,
                             HKEY* result);

// Reads the value valueName (null or empty: the key's default value) of an
// open key. *type (when type is not null) gets its REG_* type; the value's
// bytes go to data, of *size bytes, and *size becomes the value's size.
// With data null only the size and type are answered. ERROR_SUCCESS;
// ERROR_MORE_DATA (data untouched, *size the size needed) when the value
// does not fit; ERROR_FILE_NOT_FOUND for a missing value,
// ERROR_INVALID_HANDLE for a key that is not open, ERROR_INVALID_PARAMETER
// for a null size.
KVOC_API LONG kvRegGetValue(HKEY key, const wchar_t* valueName, DWORD* type, BYTE* data,
                            DWORD* size);

// Closes a key from kvRegOpenKeyEx. ERROR_SUCCESS (also for a predefined
// root); ERROR_INVALID_HANDLE for a key that is not open.
KVOC_API LONG kvRegCloseKey(HKEY key);

// Where a drawing's schema file is. The drawing stores the name of its
// schema file (KvDbOcImpDefaultStorageUtil); these functions read that name
// and find the file it stands for: where it was stored, beside the drawing,
// on the project search path of the current profile, and on the host's own
// search path, in that order.
//
// The stored name, the drawing's folder and the profile's search path are
// data: they are only used to look files up, never handed to a shell, and
// no environment reference in them is expanded. Every host text is freed
// before the functions answer; they keep no state.
//
// The answers are host statuses: eOk; eNotApplicable (2) when the drawing
// names no schema file; eInvalidInput (3) without a database; eFileNotFound
// (76) when the stored name is no file path or no file is found for it; any
// other status of the host's name storage passed on unchanged. They may
// throw std::bad_alloc (the exported functions turn it into a status).
#pragma once

#include "host/sdk/kv_status.h"

#include <cstddef>
#include <string>

class KvDbDatabase;

namespace kvoc {

// The registry value read for a profile's project search path, in wchar_t
// units with its terminator; a longer value is not used.
inline constexpr std::size_t kSearchPathCapacity = 4096;
// The buffer, terminator included, that a found path must fit; a longer path
// is not used.
inline constexpr std::size_t kFoundPathCapacity = 260;

// The stored name of database into name. eOk with the name; eNotApplicable
// with name empty when the drawing names none, or when the host answers
// success without handing a name over; eInvalidInput for a null database;
// otherwise the host's status, name unchanged.
Korv::ErrorStatus ReadStoredSchemaFilename(KvDbDatabase* database, std::wstring& name);

// The stored name, as ReadStoredSchemaFilename; with fileNameOnly, on eOk,
// only its file name (the last component). eFileNotFound, name unchanged,
// when fileNameOnly and the stored name is no file path.
Korv::ErrorStatus GetSchemaFilename(KvDbDatabase* database, std::wstring& name, bool fileNameOnly);

// The full path of the file that the stored name stands for, into path:
// - the stored name itself, unchanged, when it is an absolute path of an
//   existing file;
// - otherwise its file name looked for, in order, in the drawing's folder
//   (DWGPREFIX), in the folders of the current profile's "RefSearchPath"
//   (CPROFILE; only a string or expandable-string value, used unexpanded),
//   and by the host's file search (kvedFindFile).
// eOk with the path found. eFileNotFound, path holding the stored name,
// when the name is no file path or no place holds the file. A status of
// ReadStoredSchemaFilename other than eOk is answered at once, path as that
// function leaves it.
Korv::ErrorStatus FindActualSchemaFile(KvDbDatabase* database, std::wstring& path);

} // namespace kvoc

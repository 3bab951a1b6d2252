// The host's status codes: what the host's database, colour and symbol-name
// operations answer, and what the library's per-document and schema-file
// operations pass on to their callers.
//
// 0 is success everywhere. The units conversions and the system-variable and
// file-search functions answer the host's result codes of kv_units.h
// (kvrtNorm = 5100 for success) instead.
#pragma once

namespace Korv {

enum ErrorStatus : int {
    eOk = 0,
    // The operation exists but does nothing here (a save-as of a per-document
    // record, an operation a host does not offer).
    eNotImplementedYet = 1,
    // The drawing names no schema file.
    eNotApplicable = 2,
    // A required input is missing: no database, no project.
    eInvalidInput = 3,
    // An object id that names no object, or an object of another class.
    eInvalidObjectId = 4,
    eNullObjectId = 5,
    eNotThatKindOfClass = 6,
    // The object is erased and was not asked for with its erased state.
    eWasErased = 7,
    // The object is open in a way that excludes the asked mode.
    eWasOpenForWrite = 8,
    eWasNotOpenForWrite = 9,
    eWasOpenForRead = 12,
    // A name the symbol-name rules reject.
    eInvalidSymbolTableName = 10,
    // A name, colour or file that cannot be found.
    eKeyNotFound = 11,
    // Memory ran out (or a host service failed by throwing) part-way; the
    // caller's outputs are as they were.
    eOutOfMemory = 14,
    eFilerError = 53,
    // A path that does not parse, or a file that cannot be found.
    eFileNotFound = 76,
    // A listener refused the operation.
    eVetoed = 325,
};

} // namespace Korv

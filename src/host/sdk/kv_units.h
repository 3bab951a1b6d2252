// The host's units conversions, system variables and file search.
//
// Values convert to and from text the way the host shows them in the current
// drawing: lengths (and plain numbers) through kvdbRToS / kvdbDisToF, angles
// through kvdbAngToS / kvdbAngToF. Each forwards to the installed host
// services (host_services.h) and answers one of the kvrt result codes below:
// kvrtNorm on success, a negative code on failure.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Result codes of the conversion, variable and file-search functions, and
// the type codes of a result buffer.
constexpr int kvrtNone = 5000;    // a result buffer without a value
constexpr int kvrtReal = 5001;    // resval.rreal
constexpr int kvrtPoint = 5002;   // resval.rpoint (x, y)
constexpr int kvrtShort = 5003;   // resval.rint
constexpr int kvrtAngle = 5004;   // resval.rreal, radians
constexpr int kvrtString = 5005;  // resval.rstring
constexpr int kvrt3dPoint = 5009; // resval.rpoint (x, y, z)
constexpr int kvrtLong = 5010;    // resval.rlong
constexpr int kvrtNorm = 5100;    // success
constexpr int kvrtError = -5001;  // failure: bad input, unknown name, no drawing
constexpr int kvrtReject = -5002; // the request is refused (a buffer too small)

// Units modes of the conversions: the drawing's own setting, or one of the
// linear (1 to 5) and angular (0 to 4) settings.
constexpr int kvUnitsDrawing = -1;
constexpr int kvUnitsScientific = 1;
constexpr int kvUnitsDecimal = 2;
constexpr int kvUnitsEngineering = 3;
constexpr int kvUnitsArchitectural = 4;
constexpr int kvUnitsFractional = 5;
constexpr int kvAngleDegrees = 0;
constexpr int kvAngleDegMinSec = 1;
constexpr int kvAngleGrads = 2;
constexpr int kvAngleRadians = 3;
constexpr int kvAngleSurveyor = 4;
// Precision -1 asks for the drawing's own precision.
constexpr int kvPrecisionDrawing = -1;

// A host result buffer, as kvedGetVar fills it. The string of a kvrtString
// result is the caller's: free it with kvutDelBuffer.
struct kvresbuf {
    kvresbuf* rbnext;
    short restype;
    union {
        double rreal;
        double rpoint[3];
        short rint;
        std::int32_t rlong;
        wchar_t* rstring;
    } resval;
};

// Writes value as a length (or plain number) in the units mode (-1: the
// drawing's linear units) at the precision (-1: the drawing's) into buffer,
// null-terminated, of size characters. kvrtNorm on success; kvrtError for an
// unknown mode or no host drawing, kvrtReject when the text does not fit
// (buffer then holds the empty text when size > 0).
KVOC_API int kvdbRToS(double value, int unitsMode, int precision, wchar_t* buffer,
                      std::size_t size);
// The same for an angle in radians, in the angular units mode (-1: the
// drawing's angular units).
KVOC_API int kvdbAngToS(double value, int unitsMode, int precision, wchar_t* buffer,
                        std::size_t size);
// Reads a length (or plain number) written in the units mode (-1: the
// drawing's) into *value. kvrtNorm on success; kvrtError when the text is
// not a value of that mode (*value unchanged) or an argument is null.
KVOC_API int kvdbDisToF(const wchar_t* text, int unitsMode, double* value);
// Reads an angle, giving radians.
KVOC_API int kvdbAngToF(const wchar_t* text, int unitsMode, double* value);

// Reads a host system variable by name (ignoring case) into *result
// (rbnext null). kvrtNorm on success; kvrtError for an unknown name or a
// null argument, with *result untouched. A kvrtString value is a new string
// that the caller frees with kvutDelBuffer.
KVOC_API int kvedGetVar(const wchar_t* name, kvresbuf* result);

// Searches the host's support folders for a file name; on success writes the
// full path into buffer (size characters, null-terminated) and answers
// kvrtNorm. kvrtError when no file is found; kvrtReject when the path does
// not fit.
KVOC_API int kvedFindFile(const wchar_t* name, wchar_t* buffer, std::size_t size);

// Frees a text the host handed over (a result-buffer string, a schema file
// name) and nulls the pointer; null is ignored.
KVOC_API void kvutDelBuffer(wchar_t*& buffer);

namespace kvoc {

// A new null-terminated copy of text, allocated the way kvutDelBuffer frees
// it: how a host hands texts over.
KVOC_API wchar_t* NewHostText(std::wstring_view text);

// Convenience readers over kvedGetVar. GetIntVariable accepts kvrtShort and
// kvrtLong values, GetTextVariable kvrtString values; false (value untouched)
// for an unknown name or a value of another type.
KVOC_API bool GetIntVariable(const wchar_t* name, int& value);
KVOC_API bool GetTextVariable(const wchar_t* name, std::wstring& value);

} // namespace kvoc

/*
 * Wraps the host's unit conversions, system variables and file search in functions that use caller
 * buffers and result codes. The two number-to-text conversions share WriteValue and the two
 * text-to-number ones share ReadValue, each given the host method to call as a member pointer.
 * Variables travel in a kvresbuf whose text, if it has one, is allocated by NewHostText and must
 * be released with kvutDelBuffer; the typed readers at the end do that themselves.
 */
#include "host/sdk/kv_units.h"

#include "host/sdk/host_services.h"

#include <algorithm>

namespace {

// Copies a converted text into a caller's buffer of size characters.
int CopyOut(int status, const std::wstring& text, wchar_t* buffer, std::size_t size) {
    // A failed conversion leaves the buffer as it was, so its content means nothing unless the
    // status is kvrtNorm.
    if (status != kvrtNorm)
        return status;
    // The terminator needs a place of its own: a buffer of 5 takes "1.25" but rejects "12.50",
    // leaving an empty text rather than a cut one. Writing buffer[0] relies on callers having
    // refused size 0.
    if (text.size() >= size) {
        buffer[0] = L'\0';
        return kvrtReject;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    return kvrtNorm;
}

using ValueToText = int (kvoc::HostServices::*)(double, int, int, std::wstring&);
using TextToValue = int (kvoc::HostServices::*)(std::wstring_view, int, double&);

// A value written by one of the host's conversions into a caller's buffer.
int WriteValue(ValueToText convert, double value, int unitsMode, int precision, wchar_t* buffer,
               std::size_t size) {
    if (buffer == nullptr || size == 0)
        return kvrtError;
    std::wstring text;
    const int status = (kvoc::InstalledHostServices().*convert)(value, unitsMode, precision, text);
    return CopyOut(status, text, buffer, size);
}

// A text read by one of the host's conversions; *value is set only on
// success.
int ReadValue(TextToValue convert, const wchar_t* text, int unitsMode, double* value) {
    if (text == nullptr || value == nullptr)
        return kvrtError;
    // The host writes to a local, so whatever it leaves there on failure does not reach the
    // caller.
    double read = 0.0;
    const int status = (kvoc::InstalledHostServices().*convert)(text, unitsMode, read);
    if (status == kvrtNorm)
        *value = read;
    return status;
}

} // namespace

int kvdbRToS(double value, int unitsMode, int precision, wchar_t* buffer, std::size_t size) {
    return WriteValue(&kvoc::HostServices::RealToString, value, unitsMode, precision, buffer, size);
}

int kvdbAngToS(double value, int unitsMode, int precision, wchar_t* buffer, std::size_t size) {
    return WriteValue(&kvoc::HostServices::AngleToString, value, unitsMode, precision, buffer,
                      size);
}

int kvdbDisToF(const wchar_t* text, int unitsMode, double* value) {
    return ReadValue(&kvoc::HostServices::DistanceFromString, text, unitsMode, value);
}

int kvdbAngToF(const wchar_t* text, int unitsMode, double* value) {
    return ReadValue(&kvoc::HostServices::AngleFromString, text, unitsMode, value);
}

int kvedGetVar(const wchar_t* name, kvresbuf* result) {
    if (name == nullptr || result == nullptr)
        return kvrtError;
    const std::optional<kvoc::HostVariable> value = kvoc::InstalledHostServices().GetVariable(name);
    if (!value)
        return kvrtError;
    // Filled completely before *result is assigned, so if allocating the text throws, the caller's
    // buffer is unchanged.
    kvresbuf filled{};
    filled.rbnext = nullptr;
    if (const auto* shortValue = std::get_if<std::int16_t>(&*value)) {
        filled.restype = kvrtShort;
        filled.resval.rint = *shortValue;
    } else if (const auto* longValue = std::get_if<std::int32_t>(&*value)) {
        filled.restype = kvrtLong;
        filled.resval.rlong = *longValue;
    } else if (const auto* realValue = std::get_if<double>(&*value)) {
        filled.restype = kvrtReal;
        filled.resval.rreal = *realValue;
    } else {
        filled.restype = kvrtString;
        // Ownership of this new text passes to the caller along with *result. std::get throws if
        // the variant holds something other than a text here.
        filled.resval.rstring = kvoc::NewHostText(std::get<std::wstring>(*value));
    }
    *result = filled;
    return kvrtNorm;
}

int kvedFindFile(const wchar_t* name, wchar_t* buffer, std::size_t size) {
    if (name == nullptr || buffer == nullptr || size == 0)
        return kvrtError;
    const std::optional<std::wstring> path = kvoc::InstalledHostServices().FindFile(name);
    if (!path)
        return kvrtError;
    return CopyOut(kvrtNorm, *path, buffer, size);
}

// Taking the pointer by reference lets it be nulled, so a second call with the same variable
// deletes null, which does nothing.
void kvutDelBuffer(wchar_t*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

namespace kvoc {

// Must allocate with new[] to match the delete[] in kvutDelBuffer. The extra element holds the
// terminator, so an empty text is still a one-character allocation, not null.
wchar_t* NewHostText(std::wstring_view text) {
    auto* copy = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    return copy;
}

// Accepts the short and long kinds only; a real is refused rather than rounded, and value is
// untouched whenever the answer is false.
bool GetIntVariable(const wchar_t* name, int& value) {
    kvresbuf result{};
    if (kvedGetVar(name, &result) != kvrtNorm)
        return false;
    switch (result.restype) {
    case kvrtShort:
        value = result.resval.rint;
        return true;
    case kvrtLong:
        value = result.resval.rlong;
        return true;
    case kvrtString:
        // The text is of no use here, but it was allocated for this call and would leak if not
        // freed.
        kvutDelBuffer(result.resval.rstring);
        return false;
    default:
        return false;
    }
}

bool GetTextVariable(const wchar_t* name, std::wstring& value) {
    kvresbuf result{};
    // Leaving early needs no cleanup, since only a kvrtString result carries an allocation.
    if (kvedGetVar(name, &result) != kvrtNorm || result.restype != kvrtString)
        return false;
    // Copied before the buffer is freed. The copy ends at the first null character.
    value = result.resval.rstring != nullptr ? result.resval.rstring : L"";
    kvutDelBuffer(result.resval.rstring);
    return true;
}

} // namespace kvoc

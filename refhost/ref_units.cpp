#include "refhost/ref_units.h"

#include "platform/number_text.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

namespace kvoc::refhost {

namespace {

constexpr int kMaxPrecision = 8;
// The feet-and-inches and fractional texts count a length in steps of the
// precision. Below 2^50 steps a double holds every whole count with room to
// spare: the count fits in 64 bits, and a text read back (feet times 12 plus
// inches, three roundings) lands within half a step of its own count, so it
// writes the same text again. Longer lengths are refused.
constexpr double kLargestCount = 1125899906842624.0;

int ClampPrecision(int precision) {
    return std::clamp(precision, 0, kMaxPrecision);
}

std::int64_t PowerOfTen(int exponent) {
    std::int64_t power = 1;
    while (exponent-- > 0)
        power *= 10;
    return power;
}

// The length as a whole number of steps of 1/stepsPerUnit; false when the
// count reaches kLargestCount.
bool CountSteps(double magnitude, std::int64_t stepsPerUnit, std::int64_t& count) {
    const double steps = magnitude * static_cast<double>(stepsPerUnit);
    if (!(steps < kLargestCount))
        return false;
    count = std::llround(steps);
    return true;
}

std::wstring Narrow(const char* first, const char* last) {
    return std::wstring(first, last);
}

// printf's "%.<p>f", locale-free.
std::wstring Fixed(double value, int precision) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return Narrow(buffer, result.ptr);
}

// "%.<p>E" with a signed exponent of at least two digits.
std::wstring Scientific(double value, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, precision);
    std::wstring text = Narrow(buffer, result.ptr);
    for (wchar_t& c : text)
        if (c == L'e')
            c = L'E';
    return text;
}

// Whether a written magnitude reads as zero (its digits before any exponent
// are all '0'), so that no "-" goes before it.
bool WritesZero(const std::wstring& magnitude) {
    for (wchar_t c : magnitude) {
        if (c == L'E')
            break;
        if (c >= L'1' && c <= L'9')
            return false;
    }
    return true;
}

std::wstring Signed(bool negative, std::wstring magnitude) {
    if (negative && !WritesZero(magnitude))
        magnitude.insert(magnitude.begin(), L'-');
    return magnitude;
}

// "W N/D", "W" or "N/D" of count steps of 1/denominator; "0" for none.
std::wstring MixedFraction(std::int64_t count, std::int64_t denominator) {
    const std::int64_t whole = count / denominator;
    std::int64_t numerator = count % denominator;
    if (numerator == 0)
        return FormatInt(whole);
    std::int64_t reduced = denominator;
    const std::int64_t divisor = std::gcd(numerator, reduced);
    numerator /= divisor;
    reduced /= divisor;
    std::wstring fraction = FormatInt(numerator) + L'/' + FormatInt(reduced);
    return whole == 0 ? fraction : FormatInt(whole) + L' ' + fraction;
}

bool FormatDistanceMagnitude(double magnitude, int units, int precision, std::wstring& text) {
    switch (units) {
    case 1:
        // Rounding near the largest double can write a number beyond it,
        // which would not read back.
        text = Scientific(magnitude, precision);
        return std::isfinite(ParseReal(text));
    case 2:
        text = Fixed(magnitude, precision);
        return true;
    default:
        break;
    }
    std::int64_t count = 0;
    if (units == 3) {
        const std::int64_t steps = PowerOfTen(precision);
        if (!CountSteps(magnitude, steps, count))
            return false;
        const std::int64_t perFoot = 12 * steps;
        text = FormatInt(count / perFoot) + L"'-" +
               Fixed(static_cast<double>(count % perFoot) / static_cast<double>(steps), precision) +
               L'"';
        return true;
    }
    const std::int64_t denominator = std::int64_t(1) << precision;
    if (!CountSteps(magnitude, denominator, count))
        return false;
    if (units == 4) {
        const std::int64_t perFoot = 12 * denominator;
        text =
            FormatInt(count / perFoot) + L"'-" + MixedFraction(count % perFoot, denominator) + L'"';
        return true;
    }
    if (units == 5) {
        text = MixedFraction(count, denominator);
        return true;
    }
    return false;
}

// ---- reading ---------------------------------------------------------------

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// A cursor over a text being read.
struct Reader {
    std::wstring_view text;
    std::size_t at = 0;

    bool AtEnd() const { return at >= text.size(); }
    wchar_t Peek() const { return AtEnd() ? L'\0' : text[at]; }
    bool Take(wchar_t c) {
        if (Peek() != c)
            return false;
        ++at;
        return true;
    }
    bool TakeNoCase(wchar_t lower) {
        if (AtEnd() || (text[at] != lower && text[at] != lower - (L'a' - L'A')))
            return false;
        ++at;
        return true;
    }
    void SkipBlanks() {
        while (!AtEnd() && text[at] == L' ')
            ++at;
    }
    // A run of digits as an integer; false when there is none.
    bool Digits(std::int64_t& value) {
        const std::size_t start = at;
        value = 0;
        while (IsDigit(Peek()) && at - start < 15)
            value = value * 10 + (text[at++] - L'0');
        return at > start && !IsDigit(Peek());
    }
    // A decimal or scientific number without sign.
    bool Decimal(double& value, bool& integral) {
        if (!IsDigit(Peek()) && Peek() != L'.')
            return false;
        std::size_t consumed = 0;
        value = ParseReal(text.substr(at), &consumed);
        if (consumed == 0)
            return false;
        integral = true;
        for (std::size_t i = at; i < at + consumed; ++i)
            integral = integral && IsDigit(text[i]);
        at += consumed;
        return std::isfinite(value);
    }
    // "N/D" right after a numerator already read.
    bool FractionTail(double numerator, double& value) {
        if (!Take(L'/'))
            return false;
        std::int64_t denominator = 0;
        if (!Digits(denominator) || denominator == 0)
            return false;
        value = numerator / static_cast<double>(denominator);
        return true;
    }
    // A number, "N/D" or "W N/D" (also "W-N/D"), without sign.
    bool Number(double& value) {
        bool integral = false;
        if (!Decimal(value, integral))
            return false;
        if (Peek() == L'/')
            return integral && FractionTail(value, value);
        if (!integral)
            return true;
        const std::size_t afterWhole = at;
        if (Peek() == L' ' || Peek() == L'-') {
            if (!Take(L'-'))
                SkipBlanks();
            double numerator = 0.0;
            double fraction = 0.0;
            bool numeratorIntegral = false;
            if (Decimal(numerator, numeratorIntegral) && numeratorIntegral &&
                FractionTail(numerator, fraction)) {
                value += fraction;
                return true;
            }
        }
        at = afterWhole;
        return true;
    }
};

// Reads "F'", "F'-I\"", "F'I\"" or "I\"" after the sign; the caller checks
// that nothing follows.
bool FeetAndInches(Reader& reader, double& inches) {
    double first = 0.0;
    if (!reader.Number(first))
        return false;
    if (reader.Take(L'"')) {
        inches = first;
        return true;
    }
    if (!reader.Take(L'\'')) {
        inches = first;
        return true;
    }
    inches = first * 12.0;
    reader.SkipBlanks();
    if (reader.AtEnd())
        return true;
    reader.Take(L'-');
    reader.SkipBlanks();
    double rest = 0.0;
    if (!reader.Number(rest))
        return false;
    reader.Take(L'"');
    inches += rest;
    return true;
}

constexpr double kPi = std::numbers::pi;

double DegreesToRadians(double degrees) {
    return degrees * kPi / 180.0;
}

double GradsToRadians(double grads) {
    return grads * kPi / 200.0;
}

// The angular units an angle's number is written in: degrees after a degree
// mark, grads or radians after a "g" or "r" (taken from reader), otherwise
// the units setting.
int WrittenAngleUnits(Reader& reader, bool hadMark, int units) {
    if (hadMark)
        return 0;
    if (reader.TakeNoCase(L'g'))
        return 2;
    if (reader.TakeNoCase(L'r'))
        return 3;
    return units;
}

// angle, written in the angular units given, in radians.
double AngleToRadians(double angle, int units) {
    switch (units) {
    case 2:
        return GradsToRadians(angle);
    case 3:
        return angle;
    default:
        return DegreesToRadians(angle);
    }
}

// The steps of one degree at a degrees-minutes-seconds precision.
std::int64_t StepsPerDegree(int precision) {
    if (precision == 0)
        return 1;
    if (precision <= 2)
        return 60;
    return 3600 * PowerOfTen(std::max(0, precision - 4));
}

// "DdM'S\"" of count steps at the precision.
std::wstring DegMinSec(std::int64_t count, int precision) {
    const std::int64_t perDegree = StepsPerDegree(precision);
    std::wstring text = FormatInt(count / perDegree) + L'd';
    if (precision == 0)
        return text;
    const std::int64_t perMinute = perDegree / 60;
    const std::int64_t withinDegree = count % perDegree;
    text += FormatInt(withinDegree / perMinute) + L'\'';
    if (precision <= 2)
        return text;
    const int decimals = std::max(0, precision - 4);
    const double seconds =
        static_cast<double>(withinDegree % perMinute) / static_cast<double>(PowerOfTen(decimals));
    return text + Fixed(seconds, decimals) + L'"';
}

// A value in a unit of which full makes the circle, at p decimals; a value
// that rounds up to the full circle is written as the rest beyond it.
std::wstring CircleFixed(double value, double full, int precision) {
    const double steps = static_cast<double>(PowerOfTen(precision));
    if (std::round(value * steps) / steps >= full)
        value = std::max(0.0, value - full);
    return Fixed(value, precision);
}

std::wstring Bearing(std::int64_t count, int precision) {
    const std::int64_t quarter = 90 * StepsPerDegree(precision);
    if (count == 0)
        return L"E";
    if (count == quarter)
        return L"N";
    if (count == 2 * quarter)
        return L"W";
    if (count == 3 * quarter)
        return L"S";
    if (count < quarter)
        return L"N " + DegMinSec(quarter - count, precision) + L" E";
    if (count < 2 * quarter)
        return L"N " + DegMinSec(count - quarter, precision) + L" W";
    if (count < 3 * quarter)
        return L"S " + DegMinSec(3 * quarter - count, precision) + L" W";
    return L"S " + DegMinSec(count - 3 * quarter, precision) + L" E";
}

// A degree value: "D", "Dd", "DdM'", "DdM'S\"" (a unit letter other than d is
// left for the caller).
bool DegreeBody(Reader& reader, double& degrees, bool& hadMark) {
    if (!reader.Number(degrees))
        return false;
    hadMark = reader.TakeNoCase(L'd');
    if (!hadMark)
        return true;
    double minutes = 0.0;
    const std::size_t afterDegrees = reader.at;
    if (reader.Number(minutes) && reader.Take(L'\'')) {
        degrees += minutes / 60.0;
        double seconds = 0.0;
        const std::size_t afterMinutes = reader.at;
        if (reader.Number(seconds) && reader.Take(L'"'))
            degrees += seconds / 3600.0;
        else
            reader.at = afterMinutes;
    } else {
        reader.at = afterDegrees;
    }
    return true;
}

// "N", "E", "S", "W" or "N|S <angle> E|W", giving degrees from east.
bool SurveyorBearing(std::wstring_view text, double& degrees) {
    const std::wstring upper = [&] {
        std::wstring copy(text);
        for (wchar_t& c : copy)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - (L'a' - L'A'));
        return copy;
    }();
    if (upper.size() == 1) {
        switch (upper[0]) {
        case L'E':
            degrees = 0;
            return true;
        case L'N':
            degrees = 90;
            return true;
        case L'W':
            degrees = 180;
            return true;
        case L'S':
            degrees = 270;
            return true;
        default:
            return false;
        }
    }
    const wchar_t from = upper.front();
    const wchar_t toward = upper.back();
    if ((from != L'N' && from != L'S') || (toward != L'E' && toward != L'W') || upper.size() < 3)
        return false;
    const std::wstring_view inner = Trim(std::wstring_view(upper).substr(1, upper.size() - 2));
    Reader reader{inner};
    double bearing = 0.0;
    bool hadMark = false;
    if (!DegreeBody(reader, bearing, hadMark) || !reader.AtEnd() || bearing > 90.0)
        return false;
    if (from == L'N')
        degrees = toward == L'E' ? 90.0 - bearing : 90.0 + bearing;
    else
        degrees = toward == L'W' ? 270.0 - bearing : 270.0 + bearing;
    return true;
}

bool ValidDistanceUnits(int units) {
    return units >= 1 && units <= 5;
}

bool ValidAngleUnits(int units) {
    return units >= 0 && units <= 4;
}

} // namespace

bool FormatDistance(double value, int units, int precision, std::wstring& text) {
    if (!ValidDistanceUnits(units) || !std::isfinite(value))
        return false;
    std::wstring magnitude;
    if (!FormatDistanceMagnitude(std::fabs(value), units, ClampPrecision(precision), magnitude))
        return false;
    text = Signed(value < 0, std::move(magnitude));
    return true;
}

bool ParseDistance(std::wstring_view text, int units, double& value) {
    if (!ValidDistanceUnits(units))
        return false;
    const std::wstring_view trimmed = Trim(text);
    Reader reader{trimmed};
    const bool negative = reader.Take(L'-');
    if (!negative)
        reader.Take(L'+');
    double magnitude = 0.0;
    const bool read =
        units == 3 || units == 4 ? FeetAndInches(reader, magnitude) : reader.Number(magnitude);
    // Feet, or a whole number and a fraction, can overflow what each part
    // alone does not.
    if (!read || !reader.AtEnd() || !std::isfinite(magnitude))
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

bool FormatAngle(double radians, int units, int precision, std::wstring& text) {
    if (!ValidAngleUnits(units) || !std::isfinite(radians))
        return false;
    precision = ClampPrecision(precision);
    // Reduced to one turn before converting, so that no angle overflows to
    // an infinity in degrees; -0 becomes 0, which is written without a sign.
    double degrees = std::fmod(radians, 2.0 * kPi) * 180.0 / kPi;
    if (degrees < 0.0)
        degrees += 360.0;
    else if (degrees == 0.0)
        degrees = 0.0;
    switch (units) {
    case 0:
        text = CircleFixed(degrees, 360.0, precision);
        return true;
    case 2:
        text = CircleFixed(degrees * 400.0 / 360.0, 400.0, precision) + L'g';
        return true;
    case 3:
        text = CircleFixed(DegreesToRadians(degrees), 2 * kPi, precision) + L'r';
        return true;
    default:
        break;
    }
    const std::int64_t perDegree = StepsPerDegree(precision);
    const std::int64_t count =
        std::llround(degrees * static_cast<double>(perDegree)) % (360 * perDegree);
    text = units == 1 ? DegMinSec(count, precision) : Bearing(count, precision);
    return true;
}

bool ParseAngle(std::wstring_view text, int units, double& radians) {
    if (!ValidAngleUnits(units))
        return false;
    const std::wstring_view trimmed = Trim(text);
    if (trimmed.empty())
        return false;
    double degrees = 0.0;
    if (SurveyorBearing(trimmed, degrees)) {
        radians = DegreesToRadians(degrees);
        return true;
    }
    Reader reader{trimmed};
    const bool negative = reader.Take(L'-');
    if (!negative)
        reader.Take(L'+');
    double read = 0.0;
    bool hadMark = false;
    if (!DegreeBody(reader, read, hadMark))
        return false;
    const double value = AngleToRadians(read, WrittenAngleUnits(reader, hadMark, units));
    if (!reader.AtEnd() || !std::isfinite(value))
        return false;
    radians = negative ? -value : value;
    return true;
}

} // namespace kvoc::refhost

// The reference host's units: how lengths and angles are written and read
// in each units setting. Drawing units are inches; angles are radians,
// measured counter-clockwise from east.
//
// Lengths, at precision p (0 to 8; the drawing's LUPREC when -1), for 15.5:
//   1 scientific     "1.5500E+01"      p decimals, a signed two-digit exponent
//   2 decimal        "15.5000"         p decimals
//   3 engineering    "1'-3.5000\""     feet, then inches with p decimals
//   4 architectural  "1'-3 1/2\""      feet, then inches to 1/2^p, reduced
//   5 fractional     "15 1/2"          whole units and a fraction of 1/2^p
// A negative length is written with a leading '-'. In the settings 3 to 5 a
// length of 2^50 steps of the precision or more is refused, as is a
// scientific text that rounds beyond the largest double. Reading accepts,
// in every setting, a decimal or scientific number, "N/D" and "W N/D"; in the
// engineering and architectural settings also feet and inches: "F'",
// "F'-I\"", "F'I\"", "I\"" where I is a number, a fraction or both.
//
// Angles, at precision p (the drawing's AUPREC when -1), written for the
// angle normalized to [0, 360) degrees, for 45.5 degrees:
//   0 degrees        "45.5" at p = 1   p decimals
//   1 deg/min/sec    "45d30'"          p 0: "45d"; 1-2: minutes; 3-4: seconds;
//                                      above 4: seconds with p - 4 decimals
//   2 grads          "50.5556g"        p decimals
//   3 radians        "0.7941r"         p decimals
//   4 surveyor's     "N 44d30' E"      a bearing from north or south toward
//                                      east or west, its angle as for 1;
//                                      "N", "E", "S", "W" for the four axes
// Reading accepts, in every setting, a plain number (in the setting's unit:
// degrees, grads for 2, radians for 3), a number with "d", "g" or "r", the
// degrees-minutes-seconds form and surveyor's bearings; a leading '-' negates.
// Neither reading gives an infinity: a text whose value overflows is refused.
#pragma once

#include <string>
#include <string_view>

namespace kvoc::refhost {

// Each answers false (output untouched) for a setting outside the lists
// above, when writing for a value that is not finite or too long to count,
// and when reading for a text that is not a value.
bool FormatDistance(double value, int units, int precision, std::wstring& text);
bool ParseDistance(std::wstring_view text, int units, double& value);
bool FormatAngle(double radians, int units, int precision, std::wstring& text);
bool ParseAngle(std::wstring_view text, int units, double& radians);

} // namespace kvoc::refhost

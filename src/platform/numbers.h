// Numbers read from option values and written into PDF text. The C library's
// conversions follow the locale, whose decimal point may be a comma; these never
// consult it, so that an option and a PDF read and write the same on every system.
#pragma once

#include <cstdint>
#include <string>

namespace colvane::platform {

// The decimal conversion that atof makes in the "C" locale: leading white space, an
// optional sign, then a decimal number with an optional exponent, a hexadecimal one
// after "0x", "inf" or "nan"; what follows is ignored. No number gives 0, a number too
// large for a double gives HUGE_VAL (with its sign) and one too small 0. `end`, when
// given, receives where the number ends (`text` itself when there is none).
[[nodiscard]] double readDecimal(const char* text, const char** end = nullptr);

// The most digits after the point that appendFixed writes.
constexpr int maxFixedDecimals = 20;

// Appends `value` with `decimals` digits after the point (at most maxFixedDecimals),
// rounded as printf's "%.*f" writes it in the "C" locale.
void appendFixed(std::string& out, double value, int decimals);

// Appends `value` in decimal, as printf's "%lld" writes it.
void appendInteger(std::string& out, int64_t value);

}  // namespace colvane::platform

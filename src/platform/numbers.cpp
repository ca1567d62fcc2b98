#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace colvane::platform {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where the first significant digit of a number stands against its point, in powers of
// the exponent's base, exponent included: positive for a number of at least one.
// from_chars tells only that a number is out of range; this tells which way.
int64_t magnitude(const char* first, const char* last, bool hex) {
    constexpr int64_t saturation = INT64_C(1) << 40;  // beyond any double's exponent
    const int64_t digitWeight = hex ? 4 : 1;          // a hexadecimal digit is four bits
    const char exponentMark = hex ? 'p' : 'e';
    auto isMark = [exponentMark](char c) { return c == exponentMark || c == exponentMark - 32; };
    int64_t position = 0;  // digits before the point, or minus the zeros after it
    bool seenPoint = false;
    bool significant = false;
    const char* p = first;
    for (; p < last && !isMark(*p); ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (significant) {
            if (!seenPoint && position < saturation) ++position;
        } else if (*p != '0') {
            significant = true;
            if (!seenPoint) position = 1;
        } else if (seenPoint && position > -saturation) {
            --position;
        }
    }
    int64_t exponent = 0;
    if (p < last) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && isDigit(*p); ++p)
            if (exponent < saturation) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return position * digitWeight + exponent;
}

}  // namespace

double readDecimal(const char* text, const char** end) {
    if (end != nullptr) *end = text;
    if (text == nullptr) return 0.0;
    const char* p = text;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // from_chars would take a sign of its own, which the C conversion refuses here.
    if (*p == '+' || *p == '-') return 0.0;
    const char* last = p + std::strlen(p);
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])));
    const char* first = hex ? p + 2 : p;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(
        first, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude(first, result.ptr, hex) > 0 ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        return 0.0;
    if (end != nullptr) *end = result.ptr;
    return negative ? -value : value;
}

void appendFixed(std::string& out, double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > maxFixedDecimals) decimals = maxFixedDecimals;
    // The largest double has 309 digits before its point.
    char buffer[320 + maxFixedDecimals];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, int64_t value) {
    char buffer[24];  // 19 digits and a sign
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace colvane::platform

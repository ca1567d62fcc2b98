#include "platform/numbers.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run.h"

// The leak checker's switches, present only in a sanitized build.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace colvane {
namespace {

using platform::appendFixed;
using platform::appendInteger;
using platform::readDecimal;

// Texts that atof reads, each with its value and its length as strtod sees them in the
// "C" locale, which is in force here.
const char* const decimalTexts[] = {
    "0",
    "30",
    "45.5",
    "  7.25x",
    "\t\n\v\f\r9",
    "+4",
    "-3.5",
    ".5",
    "5.",
    "1e2",
    "1E-2",
    "1e",
    "1e+",
    "2.5e+3abc",
    "",
    "abc",
    ".",
    "-",
    "+-5",
    "--5",
    "- 5",
    "0x10",
    "0X1p4",
    "0x.8",
    "0x",
    "0xg",
    "0x1p",
    "inf",
    "-Infinity",
    "infin",
    "nan",
    "nan(12)",
    "1e999",
    "-1e999",
    "1e-999",
    "-1e-999",
    "4.9e-324",
    "1,5",
    "90",
    "90.0000001",
    "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000001",
};

TEST(Numbers, ReadDecimalAgreesWithTheCConversion) {
    for (const char* text : decimalTexts) {
        char* cEnd = nullptr;
        const double expected = std::strtod(text, &cEnd);
        const char* end = nullptr;
        const double value = readDecimal(text, &end);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        } else {
            EXPECT_EQ(value, expected) << text;
        }
        EXPECT_EQ(end - text, cEnd - text) << text;
    }
    EXPECT_EQ(readDecimal(nullptr), 0.0);
}

TEST(Numbers, AppendFixedAndIntegerAgreeWithPrintf) {
    const double values[] = {0.0,
                             -0.0,
                             0.25,
                             0.35,
                             0.5,
                             1.0 / 3,
                             255.0 / 255,
                             0.05,
                             -0.05,
                             -0.5,
                             0.8660254037844387,
                             12345.678,
                             1e20,
                             -1e300,
                             1e-7,
                             HUGE_VAL,
                             -HUGE_VAL};
    for (double v : values) {
        for (int decimals : {0, 1, 3, 20}) {
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            std::string out = "x";
            appendFixed(out, v, decimals);
            EXPECT_EQ(out, std::string("x") + expected) << v << " " << decimals;
        }
    }
    std::string beyond;
    appendFixed(beyond, 0.5, 99);
    EXPECT_EQ(beyond, "0.50000000000000000000");
    const int64_t integers[] = {0, 7, -7, 255, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
    for (int64_t n : integers) {
        std::string out;
        appendInteger(out, n);
        EXPECT_EQ(out, std::to_string(n));
    }
}

// A locale whose decimal point is a comma: an installed one, or one made from the
// system's locale sources into a scratch folder. Null when neither can be had.
class CommaLocale {
  public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
            if ((locale_ = newlocale(LC_ALL_MASK, name, nullptr)) != nullptr) return;
        const std::string made = folder_.file("de_DE.UTF-8");
        test::runShell("localedef -i de_DE -f UTF-8 " + test::shellQuote(made));
        // newlocale looks in LOCPATH each time it is called, and keeps a copy of that
        // path it never frees: the leak checker, when there is one, passes over it.
        setenv("LOCPATH", folder_.path().c_str(), 1);
        if (__lsan_disable != nullptr) __lsan_disable();
        locale_ = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        if (__lsan_enable != nullptr) __lsan_enable();
        unsetenv("LOCPATH");
    }
    ~CommaLocale() {
        if (locale_ != nullptr) freelocale(locale_);
    }
    locale_t get() const { return locale_; }

  private:
    test::TempDir folder_;
    locale_t locale_ = nullptr;
};

TEST(Numbers, NeverConsultTheLocale) {
    CommaLocale comma;
    if (comma.get() == nullptr) GTEST_SKIP() << "no locale with a decimal comma here";
    const locale_t previous = uselocale(comma.get());
    // The C library now reads and writes a comma: the locale is in force.
    const bool inForce =
        std::string(localeconv()->decimal_point) == "," && std::strtod("1,5", nullptr) == 1.5;
    char cText[16];
    std::snprintf(cText, sizeof cText, "%.1f", 2.5);
    const double read = readDecimal("1.5");
    const double readComma = readDecimal("1,5");
    const double colour = readDecimal("127.5,0");
    std::string written;
    appendFixed(written, 2.5, 1);
    written += ' ';
    appendFixed(written, -0.866, 1);
    written += ' ';
    appendInteger(written, 1234567);
    uselocale(previous);

    EXPECT_TRUE(inForce);
    EXPECT_STREQ(cText, "2,5");
    EXPECT_EQ(read, 1.5);
    EXPECT_EQ(readComma, 1.0);
    EXPECT_EQ(colour, 127.5);
    EXPECT_EQ(written, "2.5 -0.9 1234567");
}

}  // namespace
}  // namespace colvane

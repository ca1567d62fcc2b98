// The stamp settings of an output document: the setters, and what the command line
// hands over to them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/assembly.h"
#include "driver/pdfFile.h"
#include "driver/settings.h"
#include "stamps/stamps.h"
#include "support/commandLine.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::TempDir;

// The angle tests compare floats with EXPECT_EQ, so the expected value is multiplied in double and
// narrowed to float once. Rounding this factor to float first could change the last bit and fail
// the comparison.
constexpr double radiansPerDegree = 3.1415926535 / 180.0;

TEST(StampSettings, Defaults) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    // Text and page number stamps start from the same values, so one loop checks both styles.
    for (const S_stampStyle* style : {&out.stamps().text, &out.stamps().number}) {
        EXPECT_EQ(style->fontIndex, 4);
        EXPECT_EQ(style->angle, 0.0f);
        EXPECT_EQ(style->x, 10);
        EXPECT_EQ(style->y, 10);
        EXPECT_EQ(style->size, 10);
        for (float c : style->color) EXPECT_EQ(c, 0.0f);
    }
    EXPECT_EQ(out.stamps().firstNumber, 0);
    EXPECT_EQ(out.stamps().rotation, 0);
    // The default font, size and position do not count as stamping by themselves.
    EXPECT_FALSE(out.stamps().stamping());
}

// Each setter returns the index it stored, so the return value and the field are checked against
// the same number. The accepted range is 0 to 13: 13 is kept, while 14 becomes 4, the index a new
// output starts with.
TEST(StampSettings, FontIndexesOutsideTheStandardFontsFallBackToHelvetica) {
    // All cases run on one output, so their order matters: 14 follows 7, and the expected 4 shows
    // that a bad index replaces the earlier choice instead of leaving it.
    const struct {
        int32_t given;
        int32_t stored;
    } cases[] = {{0, 0}, {13, 13}, {7, 7}, {14, 4}, {20, 4}, {-1, 4}, {INT32_MIN, 4}};
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    for (const auto& c : cases) {
        EXPECT_EQ(setTextFont(*out.outputDocument(), c.given), c.stored) << c.given;
        EXPECT_EQ(out.stamps().text.fontIndex, c.stored) << c.given;
        EXPECT_EQ(setNumberFont(*out.outputDocument(), c.given), c.stored) << c.given;
        EXPECT_EQ(out.stamps().number.fontIndex, c.stored) << c.given;
    }
}

// An angle outside the range becomes 0 and is not clamped to the nearest limit: 90.5 comes
// straight after 90 and must give 0. 1e-300 lies inside the range, but its radians are too small
// for a float and round to 0.
TEST(StampSettings, AnglesFromZeroToNinetyDegreesAreKept) {
    const struct {
        double degrees;
        double kept;
    } cases[] = {{0, 0},  {30, 30}, {90, 90},      {90.5, 0},  {120, 0},
                 {-1, 0}, {NAN, 0}, {INFINITY, 0}, {1e-300, 0}};
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    for (const auto& c : cases) {
        const float expected = static_cast<float>(c.kept * radiansPerDegree);
        EXPECT_EQ(setTextAngle(*out.outputDocument(), c.degrees), expected) << c.degrees;
        EXPECT_EQ(out.stamps().text.angle, expected) << c.degrees;
        EXPECT_EQ(setNumberAngle(*out.outputDocument(), c.degrees), expected) << c.degrees;
        EXPECT_EQ(out.stamps().number.angle, expected) << c.degrees;
    }
}

TEST(StampSettings, ColourTexts) {
    // Real components lie between 0 and 1, so -1 tells a component that was left alone from one
    // that was set to 0.
    constexpr float keep = -1.0f;  // the component the text starts from
    // Only the first three parts of a text are read, and values above 255 are cut to 255. A
    // negative or nan part is dropped without using up a component, so in "300,-1,0.5" the 0.5
    // lands in green. A part without digits counts as 0, as in "abc,5" and ",,9", but nothing is
    // read after a final comma.
    const struct {
        const char* text;
        float red, green, blue;  // in 255ths
    } cases[] = {
        {"255,128", 255, 128, keep},
        {"300,-1,0.5", 255, 0.5, keep},
        {"10,20,30", 10, 20, 30},
        {"10 , 20 ,30 , 40", 10, 20, 30},
        {"127.5", 127.5, keep, keep},
        {"-5,-6,-7,8", keep, keep, keep},
        {"abc,5", 0, 5, keep},
        {"nan,6", 6, keep, keep},
        {"1e3,0x10", 255, 16, keep},
        {"", keep, keep, keep},
        {",,9", 0, 0, 9},
        {"9,", 9, keep, keep},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Components can keep their old value, so each case needs a new output; otherwise the
        // colours of the case before would show through.
        C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
        // Only the number style is preset. The text style keeps its zeros, which is why a
        // component left alone is expected as 0 there.
        for (float& component : out.stamps().number.color) component = keep;
        setTextColor(*out.outputDocument(), c.text);
        setNumberColor(*out.outputDocument(), c.text);
        const float expected[3] = {c.red, c.green, c.blue};
        for (int i = 0; i < 3; ++i) {
            const float want = expected[i] == keep ? keep : static_cast<float>(expected[i] / 255.0);
            EXPECT_EQ(out.stamps().number.color[i], want) << c.text << " component " << i;
            const float text = expected[i] == keep ? 0.0f : want;
            EXPECT_EQ(out.stamps().text.color[i], text) << c.text << " component " << i;
        }
    }
}

// A refused value leaves the stored rotation and returns it. That includes 0, so a rotation once
// set cannot be taken back with 0.
TEST(StampSettings, RotationKeepsOnlyQuarterTurns) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    EXPECT_EQ(setRotation(*out.outputDocument(), 90), 90);
    EXPECT_EQ(setRotation(*out.outputDocument(), 45), 90);
    EXPECT_EQ(setRotation(*out.outputDocument(), 0), 90);
    EXPECT_EQ(setRotation(*out.outputDocument(), 270), 270);
    EXPECT_EQ(out.stamps().rotation, 270);
}

// Parses the arguments and hands them to a new output, as an assembly does.
struct S_appliedRun {
    // Members are destroyed in reverse order, so declaring the folder first lets the output go
    // before its folder is removed.
    TempDir dir;
    S_settings settings;
    std::unique_ptr<C_pdfFile> out;
    explicit S_appliedRun(const std::vector<std::string>& args) {
        test::parseArguments(args, settings);
        out = std::make_unique<C_pdfFile>(dir.file("out.pdf"), openMode::createOutput);
        applyOutputSettings(*out, settings);
    }
};

TEST(StampSettings, EachStyleReceivesItsOwnOptions) {
    // The numbers all differ, so a value handed to the wrong field shows up. -N03 is the option
    // -N0 with the value 3.
    S_appliedRun run({"-Tx5", "-Ty6", "-Ts7", "-Tf8", "-To30", "-Tc0,255", "-Nc51", "-Nx50",
                      "-Ny60", "-Ns70", "-Nf20", "-No45", "-N03", "-R180"});
    const S_stampSettings& st = run.out->stamps();
    EXPECT_EQ(st.text.x, 5);
    EXPECT_EQ(st.text.y, 6);
    EXPECT_EQ(st.text.size, 7);
    EXPECT_EQ(st.text.fontIndex, 8);
    EXPECT_EQ(st.text.angle, static_cast<float>(30 * radiansPerDegree));
    EXPECT_EQ(st.text.color[1], 1.0f);
    // 51 / 255 is 0.2. The text had a single part, so green below stays at 0.
    EXPECT_EQ(st.number.color[0], 0.2f);
    EXPECT_EQ(st.number.color[1], 0.0f);
    EXPECT_EQ(st.number.x, 50);
    EXPECT_EQ(st.number.y, 60);
    EXPECT_EQ(st.number.size, 70);
    // -Nf20 is outside the standard fonts and falls back to 4.
    EXPECT_EQ(st.number.fontIndex, 4);
    EXPECT_EQ(st.number.angle, static_cast<float>(45 * radiansPerDegree));
    EXPECT_EQ(st.firstNumber, 3);
    EXPECT_EQ(st.rotation, 180);
}

TEST(StampSettings, ZeroOrMissingOptionsLeaveTheDefaults) {
    // The zeros given for position and size count as not given. -R45 and -To120 do reach a value
    // check but are refused there, which leaves 0 for both.
    S_appliedRun run({"-Tx0", "-Ny0", "-Ns0", "-N00", "-Nfabc", "-R45", "-To120", "-No1,5e1"});
    const S_stampSettings& st = run.out->stamps();
    EXPECT_EQ(st.text.x, 10);
    EXPECT_EQ(st.number.y, 10);
    EXPECT_EQ(st.number.size, 10);
    EXPECT_EQ(st.firstNumber, 0);
    // -Nf with no digits reads as font 0, which is given.
    EXPECT_EQ(st.number.fontIndex, 0);
    // No -Tf was given, so the default stays, unlike the 0 read for the number font above.
    EXPECT_EQ(st.text.fontIndex, 4);
    EXPECT_EQ(st.rotation, 0);
    EXPECT_EQ(st.text.angle, 0.0f);
    // The decimal point is "." whatever the locale: "1,5e1" reads as 1 degree.
    EXPECT_EQ(st.number.angle, static_cast<float>(1 * radiansPerDegree));
}

}  // namespace
}  // namespace colvane

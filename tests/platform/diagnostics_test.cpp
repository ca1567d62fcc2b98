/*
 * Checks what a diagnostics sink does with a report: it formats the text, writes it to a stream,
 * and keeps it as a record with its severity and place. Scratch files take the part of the error
 * stream, the console and the echo, and contents() reads them back to compare with the records.
 * The streams are declared before the sink that writes to them, so they outlive it. The last test
 * covers which sink diagnostics() returns while scopes are nested.
 */
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace colvane {
namespace {

// The bytes a stream received so far.
std::string contents(FILE* stream) {
    // C requires a flush or a repositioning between writing to a stream and reading from it. The
    // loop below reads up to the end of the file, after which the sink may write again and append.
    std::fflush(stream);
    // Starting from the beginning makes each call return the whole text, so a stream can be
    // checked twice in one test.
    std::rewind(stream);
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) text += static_cast<char>(c);
    return text;
}

// Owns a temporary file that disappears when it is closed. tmpfile can fail and leave get() null.
class ScratchStream {
  public:
    ScratchStream() : file_(std::tmpfile()) {}
    ~ScratchStream() {
        if (file_ != nullptr) std::fclose(file_);
    }
    // A copy would close the same FILE a second time.
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;
    FILE* get() const { return file_; }

  private:
    FILE* file_;
};

TEST(Diagnostics, EachReportIsWrittenAsFormattedAndKeptWithItsPlace) {
    ScratchStream errors;
    ScratchStream console;
    ASSERT_NE(errors.get(), nullptr);
    ASSERT_NE(console.get(), nullptr);
    C_diagnostics sink(errors.get());
    const std::string file = "dir/a.pdf";
    // The place is given apart from the text: S_where fills the record, and the number and name in
    // the message come from the format arguments alone.
    sink.warning(S_where{file, 9}, "offset null, objet %i, file %s\r\n", 9, file.c_str());
    sink.error(S_where{file, 3, 1234}, "damaged: %s\r\n", file.c_str());
    // A precision that stops before a zero byte, as the near-miss report prints.
    const char cut[] = "ab\0cd";
    // The precision 5 is only an upper bound: %s ends at the zero byte, so just "ab" is printed.
    // The byte \351 must pass through unchanged.
    sink.warning(S_where{}, "mauvaise d\351tection %.*s\r\n", 5, cut);
    sink.reportOn(console.get(), diagnosticSeverity::error, S_where{"b.pdf"},
                  "error with file %s <--------------\r\n", "b.pdf");
    // A null stream silences the writing, not the record: this text shows up in neither stream but
    // is the last of the five records.
    sink.reportOn(nullptr, diagnosticSeverity::error, S_where{"c.pdf"}, "silenced %d\r\n", 1);

    EXPECT_EQ(contents(errors.get()),
              "offset null, objet 9, file dir/a.pdf\r\n"
              "damaged: dir/a.pdf\r\n"
              "mauvaise d\351tection ab\r\n");
    EXPECT_EQ(contents(console.get()), "error with file b.pdf <--------------\r\n");

    struct S_expected {
        diagnosticSeverity severity;
        const char* file;
        int32_t object;
        int64_t offset;
        const char* text;
    };
    // Parts of the place that were not given read as an empty file name, object 0 and offset -1.
    const S_expected expected[] = {
        {diagnosticSeverity::warning, "dir/a.pdf", 9, -1,
         "offset null, objet 9, file dir/a.pdf\r\n"},
        {diagnosticSeverity::error, "dir/a.pdf", 3, 1234, "damaged: dir/a.pdf\r\n"},
        {diagnosticSeverity::warning, "", 0, -1, "mauvaise d\351tection ab\r\n"},
        {diagnosticSeverity::error, "b.pdf", 0, -1, "error with file b.pdf <--------------\r\n"},
        {diagnosticSeverity::error, "c.pdf", 0, -1, "silenced 1\r\n"},
    };
    // Must hold before the loop, which indexes the records by the position of the expected ones.
    ASSERT_EQ(sink.records().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        const S_diagnostic& d = sink.records()[i];
        EXPECT_EQ(d.severity, expected[i].severity);
        EXPECT_EQ(d.file, expected[i].file);
        EXPECT_EQ(d.object, expected[i].object);
        EXPECT_EQ(d.offset, expected[i].offset);
        EXPECT_EQ(d.text, expected[i].text);
    }
}

// A long report is kept whole, not cut at some buffer's size.
TEST(Diagnostics, ALongTextIsKeptWhole) {
    ScratchStream errors;
    ASSERT_NE(errors.get(), nullptr);
    C_diagnostics sink(errors.get());
    // The name goes into both the place and the text, so neither may be shortened; the text comes
    // to 10 + 70000 + 2 = 70012 bytes.
    const std::string name(70000, 'n');
    sink.warning(S_where{name}, "repaired: %s\r\n", name.c_str());
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].text, "repaired: " + name + "\r\n");
    EXPECT_EQ(sink.records()[0].file, name);
    EXPECT_EQ(contents(errors.get()), sink.records()[0].text);
}

// Beyond the kept limit every report is still written; the rest are only counted.
TEST(Diagnostics, ReportsBeyondTheLimitAreWrittenAndCounted) {
    ScratchStream errors;
    ASSERT_NE(errors.get(), nullptr);
    C_diagnostics sink(errors.get());
    const size_t total = C_diagnostics::keptLimit + 5;
    for (size_t i = 0; i < total; ++i) sink.warning(S_where{}, "x\n");
    EXPECT_EQ(sink.records().size(), C_diagnostics::keptLimit);
    // The five reports above keptLimit leave no record, only this count.
    EXPECT_EQ(sink.unkept(), 5u);
    std::string written;
    for (size_t i = 0; i < total; ++i) written += "x\n";
    EXPECT_EQ(contents(errors.get()), written);
    sink.clear();
    EXPECT_TRUE(sink.records().empty());
    EXPECT_EQ(sink.unkept(), 0u);
}

// The echo takes every error once, wherever it was written or not, and no warning; the
// errors are counted whether kept or not.
TEST(Diagnostics, ErrorsAreEchoedOnceAndCounted) {
    ScratchStream errors;
    ScratchStream console;
    ScratchStream echo;
    ASSERT_NE(echo.get(), nullptr);
    C_diagnostics sink(errors.get());
    // From here on errors go to the echo as well as to their own stream.
    sink.echoErrorsTo(echo.get());
    sink.warning(S_where{}, "rebuilt %s\r\n", "a.pdf");
    sink.reportOn(console.get(), diagnosticSeverity::error, S_where{}, "on the console %d\r\n", 1);
    sink.reportOn(nullptr, diagnosticSeverity::error, S_where{}, "silenced %d\r\n", 2);
    // Here the target is the echo stream itself, so the text must be written there once, not
    // twice.
    sink.reportOn(echo.get(), diagnosticSeverity::error, S_where{}, "already there %d\r\n", 3);
    sink.reportOn(console.get(), diagnosticSeverity::warning, S_where{}, "a warning\r\n");
    EXPECT_EQ(contents(echo.get()), "on the console 1\r\nsilenced 2\r\nalready there 3\r\n");
    EXPECT_EQ(contents(console.get()), "on the console 1\r\na warning\r\n");
    EXPECT_EQ(contents(errors.get()), "rebuilt a.pdf\r\n");
    // The three reportOn calls with severity error count, the silenced one included; the two
    // warnings do not.
    EXPECT_EQ(sink.errorCount(), 3u);
    // Null ends the echo but not the counting: the next error leaves the echo's text as it was and
    // raises the count to 4.
    sink.echoErrorsTo(nullptr);
    sink.error(S_where{}, "no echo\r\n");
    EXPECT_EQ(contents(echo.get()), "on the console 1\r\nsilenced 2\r\nalready there 3\r\n");
    EXPECT_EQ(sink.errorCount(), 4u);
    sink.clear();
    EXPECT_EQ(sink.errorCount(), 0u);
}

// The run's sink is the innermost one installed; without any, reports still have one.
TEST(Diagnostics, ScopesNestAndRestore) {
    // Taken before a scope exists, to compare with the sink in force after both scopes have ended.
    C_diagnostics& standard = diagnostics();
    {
        ScratchStream errors;
        C_diagnostics outer(errors.get());
        const C_diagnosticsScope outerScope(outer);
        EXPECT_EQ(&diagnostics(), &outer);
        {
            C_diagnostics inner(errors.get());
            // Declared after its sink, so it is destroyed first: the outer sink is back in force
            // before inner goes away.
            const C_diagnosticsScope innerScope(inner);
            EXPECT_EQ(&diagnostics(), &inner);
            diagnostics().warning(S_where{"in.pdf"}, "inner\n");
            EXPECT_EQ(inner.records().size(), 1u);
        }
        EXPECT_EQ(&diagnostics(), &outer);
        // The report made in the inner scope went to the inner sink alone.
        EXPECT_TRUE(outer.records().empty());
    }
    EXPECT_EQ(&diagnostics(), &standard);
}

}  // namespace
}  // namespace colvane

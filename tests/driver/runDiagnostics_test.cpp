/*
 * Checks that reports made during a run are kept as records while the printed text stays the same.
 * The first test runs one damaged input through the built program and then through runProgram in
 * this process, and compares both outputs byte for byte before looking at the records. The others
 * cover a run with the console silenced and runCatchingAll, which turns what is thrown into a
 * reported line. A C_diagnostics sink wraps a stream and gathers the records, and temporary
 * streams are read back through contents before they are closed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/runModes.h"
#include "platform/diagnostics.h"
#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::FixtureObject;
using test::TempDir;

// A stream open for update needs a flush or a reposition between writing and reading, and the
// rewind also returns to the first byte. The stream is left open and at its end, for the caller to
// close.
std::string contents(FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    // An int keeps EOF apart from the byte 0xFF.
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) text += static_cast<char>(c);
    return text;
}

// One page whose table entry for the page object is two bytes late, so that the object is
// found near it, and whose trailer names an /Info object the file lacks.
std::string damagedDocument(int64_t& listedPageOffset) {
    const std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    };
    std::string pdf = test::buildPdf(objects, "/Root 1 0 R /Info 9 0 R");
    const size_t table = pdf.find("xref\n0 4\n");
    constexpr size_t entrySize = 20;
    // sizeof counts the closing zero, hence the - 1: the 9 bytes of the header plus three entries
    // of 20 bytes for objects 0 to 2 put the entry for object 3 at table + 69.
    const size_t entry = table + sizeof "xref\n0 4\n" - 1 + 3 * entrySize;
    listedPageOffset = std::stoll(pdf.substr(entry, 10)) + 2;
    char field[24];
    // Ten digits with leading zeros fill the field exactly, so no other byte of the file moves.
    std::snprintf(field, sizeof field, "%010lld", static_cast<long long>(listedPageOffset));
    pdf.replace(entry, 10, field);
    return pdf;
}

// The reports of a run through the program keep their file, object and offset, while
// the console and standard error receive the very bytes that the program writes.
TEST(RunDiagnostics, ReportsKeepWhereTheyHappenedAndTheTextStaysTheSame) {
    TempDir dir;
    int64_t listed = 0;
    const std::string input = dir.file("a.pdf");
    ASSERT_TRUE(test::writeFile(input, damagedDocument(listed)));
    const std::string script = dir.file("list.txt");
    ASSERT_TRUE(test::writeFile(script, input + " 1\n" + dir.file("missing.pdf") + " 1\n"));
    const std::vector<std::string> arguments = {"-s" + script, "-d" + dir.file("out.pdf")};

    std::string quoted;
    for (const std::string& a : arguments) quoted += test::shellQuote(a) + " ";
    const test::RunResult binary = test::runColvane(quoted, dir.path());
    ASSERT_EQ(binary.exitCode, 1) << binary.out << binary.err;
    ASSERT_TRUE(test::qpdfCheckReadable(dir.file("out.pdf")));
    // Puts the folder back as the first run found it, so both runs meet the same conditions.
    std::remove(dir.file("out.pdf").c_str());

    FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    C_diagnostics sink(errors);
    std::vector<const char*> argv = {"colvane"};
    // These pointers reach into arguments, which must stay unchanged until runProgram returns.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    const int exitValue = runProgram(static_cast<int>(argv.size()), argv.data(), sink);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string errorText = contents(errors);
    std::fclose(errors);

    EXPECT_EQ(exitValue, 1);
    EXPECT_EQ(console, binary.out);
    EXPECT_EQ(errorText, binary.err);

    const std::string repaired = "damaged cross-reference data repaired: " + input + "\r\n";
    const std::string missing = "offset null, objet 9, file " + input + "\r\n";
    const std::string missingFile =
        "error with file " + dir.file("missing.pdf") + " <--------------\r\n";
    EXPECT_NE(errorText.find(repaired), std::string::npos) << errorText;
    EXPECT_NE(errorText.find(missing), std::string::npos) << errorText;
    EXPECT_NE(console.find(missingFile), std::string::npos) << console;

    bool sawRepair = false, sawMissing = false, sawMissingFile = false;
    std::string written;
    for (const S_diagnostic& d : sink.records()) {
        // The missing-file line goes to the console, so it is left out of the text compared with
        // standard error.
        if (d.text != missingFile) written += d.text;
        if (d.text == repaired) {
            sawRepair = true;
            EXPECT_EQ(d.severity, diagnosticSeverity::warning);
            EXPECT_EQ(d.file, input);
            EXPECT_EQ(d.object, 3);
            // The offset is the wrong one listed in the table, not the place where the object was
            // found.
            EXPECT_EQ(d.offset, listed);
        } else if (d.text == missing) {
            sawMissing = true;
            EXPECT_EQ(d.file, input);
            EXPECT_EQ(d.object, 9);
            // An object that has no place in the file is recorded with -1.
            EXPECT_EQ(d.offset, -1);
        } else if (d.text == missingFile) {
            sawMissingFile = true;
            EXPECT_EQ(d.severity, diagnosticSeverity::error);
            EXPECT_EQ(d.file, dir.file("missing.pdf"));
        }
    }
    EXPECT_TRUE(sawRepair && sawMissing && sawMissingFile);
    // Every line of standard error is a record, in the order written.
    EXPECT_EQ(written, errorText);
}

// A silenced console shows no error line, and the run still keeps it.
TEST(RunDiagnostics, ASilencedConsoleStillKeepsTheErrorLines) {
    TempDir dir;
    const std::string script = dir.file("list.txt");
    ASSERT_TRUE(test::writeFile(script, dir.file("missing.pdf") + " 1\n"));
    const std::string scriptOption = "-s" + script;
    const std::string outputOption = "-d" + dir.file("out.pdf");
    const char* argv[] = {"colvane", "-S", scriptOption.c_str(), outputOption.c_str()};
    C_diagnostics sink(stderr);
    testing::internal::CaptureStdout();
    const int exitValue = runProgram(4, argv, sink);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // No page was inserted, so the exit value is 0 even though an error was recorded.
    EXPECT_EQ(exitValue, 0);
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].file, dir.file("missing.pdf"));
    EXPECT_EQ(sink.records()[0].text,
              "error with file " + dir.file("missing.pdf") + " <--------------\r\n");
}

// Whatever reaches the program's entry ends the run with its line and -1.
TEST(RunDiagnostics, NothingThrownLeavesTheEntry) {
    struct S_case {
        const char* what;
        std::function<int()> work;
        int exitValue;
        bool reported;
    };
    // Calling an empty std::function throws std::bad_function_call. The four failing cases share
    // one line and -1, whatever the type thrown.
    const std::vector<S_case> cases = {
        {"a value", [] { return 7; }, 7, false},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, -1, true},
        {"a standard exception", []() -> int { throw std::runtime_error("x"); }, -1, true},
        {"anything else", []() -> int { throw 3; }, -1, true},
        {"an empty function", std::function<int()>(), -1, true},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        C_diagnostics sink(errors);
        {
            // runCatchingAll is given no sink, so its report reaches this one through the scope,
            // which ends before the stream is read.
            const C_diagnosticsScope installed(sink);
            EXPECT_EQ(runCatchingAll(c.work), c.exitValue);
        }
        const std::string line = c.reported ? "out of memory <--------------\r\n" : "";
        EXPECT_EQ(contents(errors), line);
        std::fclose(errors);
        ASSERT_EQ(sink.records().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(sink.records()[0].text, line);
        }
    }
}

}  // namespace
}  // namespace colvane

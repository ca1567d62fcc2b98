// Every corpus file's cross-reference data, read by the table and compared with what
// qpdf reports for the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/run.h"
#include "syntax/xrefTable.h"

namespace colvane {
namespace {

using test::CorpusFile;
using test::RunResult;
using test::runShell;
using test::shellQuote;

// One object as listed by qpdf, reduced to what the table is compared on; the generation and the
// index within an object stream are dropped.
struct S_qpdfEntry {
    int32_t number;
    bool compressed;
    // Its meaning depends on compressed: the byte offset in the file when false, the number of the
    // containing object stream when true.
    int64_t offsetOrStream;
};

std::string qpdfCommand(const CorpusFile& f, const std::string& what) {
    std::string password = f.password.empty() ? "" : "--password=" + shellQuote(f.password) + " ";
    return "qpdf " + password + what + " " + shellQuote(f.path);
}

bool reportsDamage(const RunResult& r) {
    // Searched for in both output streams and in either letter case, so one such word anywhere is
    // enough to count a file as damaged.
    static const std::regex damage("damaged|recover|reconstruct", std::regex::icase);
    return std::regex_search(r.out, damage) || std::regex_search(r.err, damage);
}

std::vector<S_qpdfEntry> parseShowXref(const std::string& text) {
    static const std::regex plain(R"(^(\d+)/\d+: uncompressed; offset = (\d+))");
    static const std::regex packed(R"(^(\d+)/\d+: compressed; stream = (\d+), index = \d+)");
    std::vector<S_qpdfEntry> entries;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // A line such as "7/0: uncompressed; offset = 1234" becomes {7, false, 1234}. Lines that
        // fit neither pattern, such as warnings, are passed over.
        if (std::regex_search(line, m, plain))
            entries.push_back({std::stoi(m[1]), false, std::stoll(m[2])});
        else if (std::regex_search(line, m, packed))
            entries.push_back({std::stoi(m[1]), true, std::stoll(m[2])});
    }
    return entries;
}

TEST(XrefCorpus, EveryUndamagedFileAgreesWithQpdf) {
    std::vector<CorpusFile> files = test::corpusFiles();
    ASSERT_GT(files.size(), 40u);
    int compared = 0;
    for (const CorpusFile& f : files) {
        SCOPED_TRACE(f.name);
        RunResult check = runShell(qpdfCommand(f, "--check"));
        RunResult show = runShell(qpdfCommand(f, "--show-xref"));
        // A file whose --check finds errors only in page content still has sound
        // cross-reference data; what decides is whether qpdf had to repair the table.
        bool damaged = reportsDamage(check) || reportsDamage(show) ||
                       (show.exitCode != 0 && show.exitCode != 3) ||
                       (check.exitCode != 0 && check.exitCode != 2 && check.exitCode != 3);

        // Built before the branch below, so damaged files go through the reader too.
        C_pdfXrefTable table(f.path);
        if (damaged) {  // reading it must just end, which it has
            std::printf("damaged, read only: %s (%d entries)\n", f.name.c_str(), table.count());
            continue;
        }

        std::vector<S_qpdfEntry> expected = parseShowXref(show.out);
        ASSERT_FALSE(expected.empty()) << show.out << show.err;
        ASSERT_GT(table.count(), 0);
        ++compared;
        int mismatches = 0;
        // Goes through qpdf's list, so an object found only in the table is not reported.
        for (const S_qpdfEntry& x : expected) {
            const S_xrefEntry* e = table.entry(x.number);
            // Both sorts must have type 'n'. An objectStream of 0 marks an object that lies
            // directly in the file; for a compressed one the offset is not compared.
            bool ok = e != nullptr && e->type == 'n' &&
                      (x.compressed ? e->objectStream == x.offsetOrStream
                                    : e->objectStream == 0 && e->offset == x.offsetOrStream);
            // The count goes up for each mismatch, but just the first five per file are described;
            // the total is checked after the loop.
            if (!ok && ++mismatches <= 5) {
                // A type of zero is printed as '0', since a NUL byte would end up in the message
                // otherwise.
                ADD_FAILURE() << "object " << x.number << ": qpdf "
                              << (x.compressed ? "in stream " : "at offset ") << x.offsetOrStream
                              << ", table "
                              << (e == nullptr ? std::string("nothing")
                                               : std::string("type ") + (e->type ? e->type : '0') +
                                                     " offset " + std::to_string(e->offset) +
                                                     " stream " + std::to_string(e->objectStream));
            }
        }
        EXPECT_EQ(mismatches, 0) << expected.size() << " entries";
    }
    std::printf("compared %d of %zu corpus files with qpdf\n", compared, files.size());
    // If every file counted as damaged, for instance because qpdf could not run, the loop would
    // compare nothing and still pass. This makes such a run fail.
    EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace colvane

// Every readable unencrypted corpus file, inserted page by page into a new output
// (in order and in reverse), judged by qpdf and by page renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "document/pdfFile.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::CorpusFile;
using test::TempDir;

// Renders every page at 30 dpi in gray; one byte string per page, in page order.
std::vector<std::string> renderPages(const std::string& pdf, const std::string& directory) {
    std::filesystem::create_directories(directory);
    test::runShell("pdftoppm -r 30 -gray " + test::shellQuote(pdf) + " " +
                   test::shellQuote(directory + "/p"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> pages;
    for (const auto& n : names) pages.push_back(test::readFile(n));
    return pages;
}

// Files whose pages render differently by design: a page key that the output
// does not keep changes what is drawn.
const std::set<std::string> knownRenderingDifferences = {};

std::vector<CorpusFile> unencryptedFiles() {
    std::vector<CorpusFile> files;
    for (const auto& f : test::corpusFiles())
        if (!f.encrypted()) files.push_back(f);
    return files;
}

}  // namespace
}  // namespace colvane

namespace colvane::test {
void PrintTo(const CorpusFile& file, std::ostream* os) { *os << file.name; }
}  // namespace colvane::test

namespace colvane {
namespace {

class CorpusInsert : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusInsert, AllPagesForwardAndReversed) {
    const CorpusFile& file = GetParam();
    int32_t pages = 0;
    {
        C_pdfFile probe(file.path, openMode::readInput);
        if (probe.isOpen()) {
            pages = probe.pageCount();
        }
    }
    if (pages == 0) GTEST_SKIP() << file.name << ": not readable (no page found)";
    if (file.pages > 0) EXPECT_EQ(pages, file.pages) << file.name;

    TempDir dir;
    std::string forward = dir.file("forward.pdf");
    std::string reversed = dir.file("reversed.pdf");
    for (int pass = 0; pass < 2; ++pass) {
        C_pdfFile input(file.path, openMode::readInput);
        ASSERT_TRUE(input.isOpen());
        C_pdfFile output(pass == 0 ? forward : reversed, openMode::createOutput);
        ASSERT_TRUE(output.isOpen());
        for (int32_t i = 1; i <= pages; ++i) {
            int32_t page = pass == 0 ? i : pages + 1 - i;
            ASSERT_EQ(insertPage(output, input, page, output.pagesRoot()), insertDone)
                << file.name << " page " << page;
        }
        ASSERT_TRUE(output.finish());
    }

    for (const std::string& out : {forward, reversed}) {
        std::string report;
        EXPECT_TRUE(test::qpdfCheckClean(out, &report)) << file.name << "\n" << report;
        EXPECT_EQ(test::qpdfPageCount(out), pages) << file.name;
    }

    if (knownRenderingDifferences.count(file.name)) return;
    std::vector<std::string> source = renderPages(file.path, dir.file("source"));
    std::vector<std::string> first = renderPages(forward, dir.file("forward"));
    std::vector<std::string> second = renderPages(reversed, dir.file("reversed"));
    ASSERT_EQ(source.size(), static_cast<size_t>(pages)) << file.name;
    ASSERT_EQ(first.size(), source.size()) << file.name;
    ASSERT_EQ(second.size(), source.size()) << file.name;
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_TRUE(first[i] == source[i]) << file.name << ": page " << i + 1 << " differs";
        EXPECT_TRUE(second[source.size() - 1 - i] == source[i])
            << file.name << ": page " << i + 1 << " differs in the reversed output";
    }
}

std::string testName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusInsert, ::testing::ValuesIn(unencryptedFiles()), testName);

}  // namespace
}  // namespace colvane

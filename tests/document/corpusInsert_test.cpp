// Every readable unencrypted corpus file, inserted page by page into a new output
// (in order and in reverse) and rewritten in place, judged by qpdf and by page
// renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "driver/pdfFile.h"
#include "support/corpus.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::CorpusFile;
using test::TempDir;

// Every page in gray; one byte string per page, in page order.
std::vector<std::string> renderPages(const std::string& pdf, const std::string& directory) {
    return test::renderPages(pdf, directory, "", test::RenderColours::gray);
}

// The kinds of error qpdf reports, numbers left out, so that an output of a
// damaged source may show the source's own errors and no others.
std::set<std::string> qpdfErrorKinds(const std::string& pdf) {
    std::string report;
    test::qpdfCheckClean(pdf, &report);
    std::set<std::string> kinds;
    size_t at = 0;
    while ((at = report.find("ERROR: ", at)) != std::string::npos) {
        size_t end = report.find('\n', at);
        std::string line =
            report.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string kind;
        for (char c : line)
            if (!std::isdigit(static_cast<unsigned char>(c))) kind += c;
        kinds.insert(kind);
        at = end == std::string::npos ? report.size() : end;
    }
    return kinds;
}

// `order` is a qpdf page range ("1-z", "z-1") giving the output's page order.
void expectSoundOutput(const CorpusFile& file, const std::string& out, int32_t pages,
                       const char* order = "1-z") {
    std::string report;
    if (!test::qpdfCheckClean(out, &report)) {
        // A damaged source may pass its own faults on, nothing else. qpdf's check stops at
        // a source's first damaged content stream, so the source's faults are also taken
        // from qpdf's own copy of it in the output's page order.
        std::set<std::string> source = qpdfErrorKinds(file.path);
        const std::string copy = out + ".qpdf.pdf";
        test::runShell("qpdf --empty --pages " + test::shellQuote(file.path) + " " + order +
                       " -- " + test::shellQuote(copy));
        for (const std::string& kind : qpdfErrorKinds(copy)) source.insert(kind);
        for (const std::string& kind : qpdfErrorKinds(out))
            EXPECT_TRUE(source.count(kind)) << file.name << ": " << kind << "\n" << report;
    }
    EXPECT_EQ(test::qpdfListedPageCount(out), pages) << file.name;
}

void expectSameRendering(const CorpusFile& file, const std::vector<std::string>& source,
                         const std::vector<std::string>& output, bool reversed, const char* what) {
    ASSERT_EQ(output.size(), source.size()) << file.name << " " << what;
    for (size_t i = 0; i < source.size(); ++i) {
        size_t j = reversed ? source.size() - 1 - i : i;
        EXPECT_TRUE(output[j] == source[i])
            << file.name << ": page " << i + 1 << " differs (" << what << ")";
    }
}

// Files in which no page is found: a page tree whose /Kids lead back to its own node
// (qpdf finds no page either).
const std::set<std::string> knownUnreadable = {
    "handbuilt-page-tree-recursive.pdf",
};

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
    if (pages == 0) {
        // Only files whose damage the reader does not repair may list no page.
        EXPECT_TRUE(knownUnreadable.count(file.name)) << file.name << ": no page found";
        GTEST_SKIP() << file.name << ": not readable";
    }
    if (file.pages > 0) {
        EXPECT_EQ(pages, file.pages) << file.name;
    }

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
    expectSoundOutput(file, forward, pages);
    expectSoundOutput(file, reversed, pages, "z-1");

    // The in-place rewrite copies everything the catalog reaches, pages included.
    std::string rewritten = dir.file("rewritten.pdf");
    {
        C_pdfFile output(rewritten, openMode::createOutput);
        ASSERT_EQ(saveUpdate(output, file.path), 0) << file.name;
    }
    expectSoundOutput(file, rewritten, pages);

    // poppler trusts a root's /Count (none in a damaged tree, which the rewrite keeps as it
    // is): qpdf's copy of the pages walks the tree instead.
    auto renderWalked = [&](const std::string& pdf, const std::string& name) {
        std::vector<std::string> rendered = renderPages(pdf, dir.file(name));
        if (rendered.size() >= static_cast<size_t>(pages)) return rendered;
        const std::string copy = dir.file(name + "-qpdf.pdf");
        test::runShell("qpdf --empty --pages " + test::shellQuote(pdf) + " 1-z -- " +
                       test::shellQuote(copy));
        return renderPages(copy, dir.file(name));
    };
    std::vector<std::string> source = renderWalked(file.path, "source");
    ASSERT_EQ(source.size(), static_cast<size_t>(pages)) << file.name;
    expectSameRendering(file, source, renderWalked(rewritten, "rewritten"), false, "rewritten");
    // Form fields reach the output's AcroForm only when the whole document is
    // merged; pages inserted one by one carry their widgets without a form, which
    // viewers draw differently. Such files are judged through appendDocument.
    if (file.has("acroform")) {
        std::string whole = dir.file("whole.pdf");
        {
            C_pdfFile output(whole, openMode::createOutput);
            ASSERT_EQ(appendDocument(output, file.path), pages) << file.name;
            ASSERT_TRUE(output.finish());
        }
        expectSoundOutput(file, whole, pages);
        expectSameRendering(file, source, renderPages(whole, dir.file("whole")), false, "whole");
        return;
    }
    expectSameRendering(file, source, renderPages(forward, dir.file("forward")), false, "forward");
    expectSameRendering(file, source, renderPages(reversed, dir.file("reversed")), true,
                        "reversed");
}

std::string testName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusInsert, ::testing::ValuesIn(unencryptedFiles()), testName);

}  // namespace
}  // namespace colvane

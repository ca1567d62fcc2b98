// Forms of the corpus through the program, judged by pikepdf's reading of the sources
// and of the outputs: every field of every copied widget is reachable from the
// output's /AcroForm, names stay distinct where the inputs' fields were, values stay.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

std::string formHelper() {
    return "/usr/bin/python3 " +
           shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/formFields.py") + " ";
}

struct S_field {
    std::string name;
    std::string value;
    std::set<int> pages;
};

// The terminal fields of a file's form in /Fields order, and its widgets that no
// field reaches.
struct S_form {
    std::vector<S_field> fields;
    int orphans = 0;
};

S_form formOf(const std::string& pdf) {
    S_form form;
    std::stringstream in(runShell(formHelper() + "list " + shellQuote(pdf)).out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> columns;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) columns.push_back(cell);
        if (!columns.empty() && columns[0] == "orphan") {
            ++form.orphans;
            continue;
        }
        columns.resize(3);
        S_field field{columns[0], columns[1], {}};
        std::stringstream pages(columns[2]);
        for (std::string page; std::getline(pages, page, ',');) field.pages.insert(std::stoi(page));
        form.fields.push_back(field);
    }
    return form;
}

struct S_formInput {
    const char* name;
    const char* corpus;
    const char* fill;  // the value every text field is given first; null: as it is
};

// What an output holds of one input: the fields with a widget on `pages` (none: all
// of them), their top-level names with `suffix`.
struct S_formPart {
    size_t input;
    std::set<int> pages;
    const char* suffix;
};

struct S_formOutput {
    const char* file;
    std::vector<S_formPart> parts;
};

struct S_formCase {
    const char* what;
    std::vector<S_formInput> inputs;
    const char* script;  // written as list.txt when not null
    const char* arguments;
    std::vector<S_formOutput> outputs;
};

std::string suffixed(const std::string& name, const std::string& suffix) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

TEST(Forms, FieldsOfEveryCopiedWidgetAreFieldsOfTheOutput) {
    const char* lo = "libreoffice-form.pdf";
    const char* acrobat = "acroform-updated-by-acrobat.pdf";
    const S_formCase cases[] = {
        {"the same form twice with different values, merged whole with a third",
         {{"a.pdf", lo, "Ann"}, {"b.pdf", lo, "Bob"}, {"c.pdf", "pdftex-acroform.pdf", nullptr}},
         nullptr,
         "'-M*.pdf' -dout.pdf",
         {{"out.pdf", {{0, {}, ""}, {1, {}, "#2"}, {2, {}, ""}}}}},
        {"a selection",
         {{"a.pdf", lo, "Ann"}, {"b.pdf", acrobat, nullptr}},
         nullptr,
         "'-M*.pdf' -dout.pdf -p3,1",
         {{"out.pdf", {{0, {1}, ""}, {1, {1, 3}, ""}}}}},
        {"a page taken twice",
         {{"a.pdf", lo, "Ann"}},
         nullptr,
         "'-M*.pdf' -dout.pdf -p1,1",
         {{"out.pdf", {{0, {1}, ""}}}}},
        {"a split",
         {{"a.pdf", lo, nullptr}, {"b.pdf", acrobat, nullptr}},
         nullptr,
         "'-M*.pdf' -dout.pdf -lP2",
         {{"out_001.pdf", {{0, {1}, ""}, {1, {1}, ""}}}, {"out_002.pdf", {{1, {2, 3}, ""}}}}},
        {"a split that gives each copy its own part",
         {{"a.pdf", lo, "Ann"}, {"b.pdf", lo, "Bob"}},
         nullptr,
         "'-M*.pdf' -dout.pdf -lP1",
         {{"out_001.pdf", {{0, {1}, ""}}}, {"out_002.pdf", {{1, {1}, ""}}}}},
        {"script lines taking one form twice",
         {{"a.pdf", lo, "Ann"}, {"b.pdf", acrobat, nullptr}},
         "a.pdf 1\nb.pdf 3\na.pdf 1\n",
         "-slist.txt -dout.pdf",
         {{"out.pdf", {{0, {1}, ""}, {1, {3}, ""}, {0, {1}, "#3"}}}}},
        {"an encrypted form merged whole twice",
         {{"a.pdf", "livecycle-aes128-form.pdf", nullptr},
          {"b.pdf", "livecycle-aes128-form.pdf", nullptr}},
         nullptr,
         "'-M*.pdf' -dout.pdf",
         {{"out.pdf", {{0, {}, ""}, {1, {}, "#2"}}}}},
    };
    for (const S_formCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<S_form> sources;
        for (const S_formInput& input : c.inputs) {
            const std::string path = dir.file(input.name);
            const std::string corpus = corpusDir() + "/" + input.corpus;
            if (input.fill != nullptr)
                runShell(formHelper() + "fill " + shellQuote(corpus) + " " + shellQuote(path) +
                         " " + shellQuote(input.fill));
            else
                copyInto(corpus, path);
            sources.push_back(formOf(path));
            ASSERT_FALSE(sources.back().fields.empty()) << input.name;
        }
        if (c.script != nullptr) writeFile(dir.file("list.txt"), c.script);
        runColvane(c.arguments, dir.path());
        for (const S_formOutput& output : c.outputs) {
            SCOPED_TRACE(output.file);
            std::vector<std::string> expected;
            for (const S_formPart& part : output.parts) {
                for (const S_field& field : sources[part.input].fields) {
                    bool onPage = part.pages.empty();
                    for (int page : field.pages) onPage = onPage || part.pages.count(page) != 0;
                    if (onPage)
                        expected.push_back(suffixed(field.name, part.suffix) + "\t" + field.value);
                }
            }
            const std::string path = dir.file(output.file);
            std::string report;
            const RunResult check = qpdfCheck(path, &report);
            EXPECT_NE(check.exitCode, 2) << report;
            // A page taken twice is one page object listed twice, which qpdf notes;
            // nothing else may be warned about.
            std::stringstream lines(check.out + check.err);
            for (std::string line; std::getline(lines, line);) {
                if (line.find("WARNING") != std::string::npos) {
                    EXPECT_NE(line.find("appears more than once in the pages tree"),
                              std::string::npos)
                        << line;
                }
            }
            const S_form got = formOf(path);
            std::vector<std::string> listed;
            std::set<std::string> names;
            for (const S_field& field : got.fields) {
                listed.push_back(field.name + "\t" + field.value);
                names.insert(field.name);
            }
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(names.size(), got.fields.size());
            EXPECT_EQ(got.orphans, 0);
        }
    }
}

}  // namespace
}  // namespace colvane::test

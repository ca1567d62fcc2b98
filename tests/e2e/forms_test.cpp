// Forms of the corpus through the program, judged by pikepdf's reading of the sources
// and of the outputs: every field of every copied widget is reachable from the
// output's /AcroForm, names stay distinct where the inputs' fields were, values stay.
#include <gtest/gtest.h>

#include <cctype>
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

// Two pages: field "p" with a widget on each, field "x" (a UTF-16 name) its own widget on
// page 1, field "z" (a hexadecimal name) its own widget on page 2; `more` adds fields
// named by the strings given, without widgets, and `form` to the form dictionary.
std::string fieldFixture(const std::vector<std::string>& more = {}, const std::string& form = "",
                         const std::vector<FixtureObject>& extra = {}) {
    std::string fields = "5 0 R 8 0 R 9 0 R";
    std::vector<FixtureObject> objects = {
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R 8 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 9 0 R] >>"},
        {5, "<< /FT /Tx /T (p) /V (pv) /Kids [6 0 R 7 0 R] >>"},
        {6, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 3 0 R >>"},
        {7, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 4 0 R >>"},
        {8,
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T <FEFF0078> /V (xv) /Rect [0 50 50 70] "
         "/P 3 0 R >>"},
        {9,
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T <7A> /V (zv) /Rect [0 50 50 70] "
         "/P 4 0 R >>"},
    };
    int32_t number = 10;
    for (const std::string& name : more) {
        objects.push_back({number, "<< /FT /Tx /T " + name + " >>"});
        fields += " " + std::to_string(number) + " 0 R";
        ++number;
    }
    objects.insert(objects.end(), extra.begin(), extra.end());
    objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] " +
                              form + " >> >>"});
    return buildPdf(objects, "/Root 1 0 R");
}

struct S_renameCase {
    const char* what;
    std::vector<std::vector<std::string>> inputs;  // the extra fields of each input
    const char* arguments;
    std::vector<std::string> fields;   // name and value as listed
    std::vector<std::string> written;  // byte strings that must stand in the output
};

TEST(Forms, OnlyNamesThatClashAreRenamedInTheirOwnEncoding) {
    const S_renameCase cases[] = {
        {"whole",
         {{}, {}},
         "'-M*.pdf' -dout.pdf",
         {"p\tpv", "x\txv", "z\tzv", "p#2\tpv", "x#2\txv", "z#2\tzv"},
         {"/T (p#2)", "/T <FEFF007800230032>", "/T <7A2332>"}},
        {"a selection takes the fields of its widgets only",
         {{}, {}},
         "'-M*.pdf' -dout.pdf -p2",
         {"p\tpv", "z\tzv", "p#2\tpv", "z#2\tzv"},
         {"/T (p#2)", "/T <7A2332>"}},
        {"a suffixed name that an earlier input uses gets a further one",
         {{"(q)", "(p#2)"}, {}},
         "'-M*.pdf' -dout.pdf",
         {"p\tpv", "x\txv", "z\tzv", "q\t", "p#2\t", "p#2_2\tpv", "x#2\txv", "z#2\tzv"},
         {"/T (p#2_2)"}},
        {"a suffixed name that the later input uses itself gets a further one",
         {{}, {"(p#2)", "(w)"}},
         "'-M*.pdf' -dout.pdf -p1",
         {"p\tpv", "x\txv", "p#2_2\tpv", "x#2\txv"},
         {"/T (p#2_2)"}},
    };
    for (const S_renameCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (size_t i = 0; i < c.inputs.size(); ++i)
            ASSERT_TRUE(writeFile(dir.file(std::string(1, static_cast<char>('a' + i)) + ".pdf"),
                                  fieldFixture(c.inputs[i])));
        runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        EXPECT_TRUE(qpdfCheckClean(out));
        const S_form got = formOf(out);
        std::vector<std::string> listed;
        for (const S_field& field : got.fields) listed.push_back(field.name + "\t" + field.value);
        EXPECT_EQ(listed, c.fields);
        EXPECT_EQ(got.orphans, 0);
        // Hexadecimal digits in either case.
        auto lower = [](std::string text) {
            for (char& ch : text)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return text;
        };
        const std::string bytes = lower(readFile(out));
        for (const std::string& text : c.written)
            EXPECT_NE(bytes.find(lower(text)), std::string::npos) << text;
    }
}

TEST(Forms, SharedEntriesOfTheFormsAreCarried) {
    TempDir dir;
    const std::vector<FixtureObject> fonts = {
        {30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
        {32, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
        {33, "<< /Font << /Helv 31 0 R /ZaDb 32 0 R >> >>"},
    };
    ASSERT_TRUE(writeFile(
        dir.file("a.pdf"),
        fieldFixture({}, "/CO [9 0 R 8 0 R] /SigFlags 1 /DR << /Font << /Helv 30 0 R >> >>",
                     fonts)));
    ASSERT_TRUE(writeFile(dir.file("b.pdf"),
                          fieldFixture({}, "/CO [8 0 R] /SigFlags 2 /DR 33 0 R", fonts)));
    const std::string facts = formHelper() + "form ";
    // Each input's calculation order, in output numbers, of the fields that came.
    const struct {
        const char* selection;
        std::string form;
    } cases[] = {
        {"", "SigFlags\t3\nCO\tz,x,x#2\n"},
        {"-p2", "SigFlags\t3\nCO\tz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        runColvane(std::string("'-M*.pdf' -dout.pdf ") + c.selection, dir.path());
        const std::string out = dir.file("out.pdf");
        EXPECT_TRUE(qpdfCheckClean(out));
        // The resources of both inputs, a name given twice to different fonts renamed
        // in the later input.
        EXPECT_EQ(runShell(facts + shellQuote(out)).out,
                  c.form +
                      "DR\t/Font\t/Helv\t/Helvetica\nDR\t/Font\t/Helv_2\t/Courier\n"
                      "DR\t/Font\t/ZaDb\t/ZapfDingbats\n");
    }
}

// Two pages: field "p" with /DA and a widget on each, the second widget with its own /DA
// as a hexadecimal string; field "z" its own widget on page 2, inheriting the form's
// /DA. Every /DA names /F1, which the form's /DR gives as font `base`; `z` may name
// that field otherwise.
std::string appearanceFixture(const std::string& base, const std::string& resources = "",
                              const std::string& z = "(z)") {
    return buildPdf(
        {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 9 0 R] >>"},
         {5, "<< /FT /Tx /T (p) /V (pv) /DA (/F1 12 Tf 0 g) /Kids [6 0 R 7 0 R] >>"},
         {6, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 3 0 R >>"},
         // "0 g/F1 10 Tf"
         {7,
          "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 4 0 R "
          "/DA <3020672F46312031302054 66> >>"},
         {9,
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T " + z + " /Rect [0 50 50 70] /P 4 0 R >>"},
         {10, "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " >>"},
         {1,
          "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 9 0 R] /DA (/F1 9 Tf 0 g) "
          "/DR << /Font << /F1 10 0 R " +
              resources + ">> >> >> >>"}},
        "/Root 1 0 R");
}

TEST(Forms, EveryFieldFindsTheFontOfItsOwnInput) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), appearanceFixture("Helvetica")));
    // Its own "F1_2" takes that name first; "w" keeps its name.
    ASSERT_TRUE(writeFile(dir.file("b.pdf"),
                          appearanceFixture("Courier", "/F1_2 10 0 R /ZaDb 10 0 R", "(w)")));
    const struct {
        const char* what;
        const char* arguments;
        std::string fonts;  // per widget: field, the /DA's font and its /BaseFont
        std::string resources;
    } cases[] = {
        {"whole", "'-M*.pdf' -dout.pdf",
         "p\t/F1\t/Helvetica\np\t/F1\t/Helvetica\nz\t/F1\t/Helvetica\n"
         "p#2\t/F1_2_2\t/Courier\np#2\t/F1_2_2\t/Courier\nw\t/F1_2_2\t/Courier\n",
         "DR\t/Font\t/F1\t/Helvetica\nDR\t/Font\t/F1_2\t/Courier\n"
         "DR\t/Font\t/F1_2_2\t/Courier\nDR\t/Font\t/ZaDb\t/Courier\n"},
        {"a selection", "'-M*.pdf' -dout.pdf -p2",
         "p\t/F1\t/Helvetica\np\t/F1\t/Helvetica\nz\t/F1\t/Helvetica\n"
         "p#2\t/F1_2_2\t/Courier\np#2\t/F1_2_2\t/Courier\nw\t/F1_2_2\t/Courier\n",
         "DR\t/Font\t/F1\t/Helvetica\nDR\t/Font\t/F1_2\t/Courier\n"
         "DR\t/Font\t/F1_2_2\t/Courier\nDR\t/Font\t/ZaDb\t/Courier\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        EXPECT_TRUE(qpdfCheckClean(out));
        EXPECT_EQ(runShell(formHelper() + "fonts " + shellQuote(out)).out, c.fonts);
        const std::string form = runShell(formHelper() + "form " + shellQuote(out)).out;
        EXPECT_EQ(form.substr(form.find("DR")), c.resources);
        // The hexadecimal /DA stays hexadecimal.
        std::string bytes = readFile(out);
        for (char& ch : bytes) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(bytes.find("<3020672f46315f325f32203130205466>"), std::string::npos);
    }
}

// A form merged with itself: each copy's fonts are objects of their own, so each later
// copy adds each name once more, with its position.
TEST(Forms, AFormMergedWithItselfNamesEachFontOnce) {
    TempDir dir;
    for (const char* copy : {"a.pdf", "b.pdf", "c.pdf"})
        copyInto(corpusDir() + "/pdftex-acroform.pdf", dir.file(copy));
    runColvane("'-M*.pdf' -dout.pdf", dir.path());
    const std::string out = dir.file("out.pdf");
    EXPECT_TRUE(qpdfCheckClean(out));
    const std::string form = runShell(formHelper() + "form " + shellQuote(out)).out;
    EXPECT_EQ(form.substr(form.find("DR")),
              "DR\t/Font\t/Helv\t/Helvetica\nDR\t/Font\t/Helv_2\t/Helvetica\n"
              "DR\t/Font\t/Helv_3\t/Helvetica\nDR\t/Font\t/ZaDb\t/ZapfDingbats\n"
              "DR\t/Font\t/ZaDb_2\t/ZapfDingbats\nDR\t/Font\t/ZaDb_3\t/ZapfDingbats\n");
    const std::set<std::string> expected = {
        "Check\t/ZaDb\t/ZapfDingbats",     "Name\t/Helv\t/Helvetica",
        "Submit\t/Helv\t/Helvetica",       "Check#2\t/ZaDb_2\t/ZapfDingbats",
        "Name#2\t/Helv_2\t/Helvetica",     "Submit#2\t/Helv_2\t/Helvetica",
        "Check#3\t/ZaDb_3\t/ZapfDingbats", "Name#3\t/Helv_3\t/Helvetica",
        "Submit#3\t/Helv_3\t/Helvetica",
    };
    std::stringstream listed(runShell(formHelper() + "fonts " + shellQuote(out)).out);
    std::set<std::string> got;
    for (std::string line; std::getline(listed, line);) got.insert(line);
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace colvane::test

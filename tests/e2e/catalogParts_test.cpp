// Optional content and the catalog's document-wide values through the binary: pages
// with hidden layers rendered as in their inputs, the output's /OCProperties read by
// pikepdf (every group named resolves, hidden groups stay in /OFF), values kept when the
// inputs agree, and XMP packets that say what the information dictionary says.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

// Facts of `pdf` as catalogParts.py prints them, one JSON text per key.
std::vector<std::string> facts(const std::string& pdf, const std::vector<std::string>& keys,
                               const std::string& password = "") {
    // The password goes ahead of the keys even when it is empty, so the keys keep their place in
    // the argument list. Each argument passes through shellQuote because the command is one string
    // that a shell takes apart.
    std::string command =
        "/usr/bin/python3 " +
        shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/catalogParts.py") + " " +
        shellQuote(pdf) + " " + shellQuote(password);
    // The keys are added in the caller's order, and the lines that come back are matched to them
    // by position alone.
    for (const std::string& key : keys) command += " " + shellQuote(key);
    RunResult r = runShell(command);
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text that ends in a newline counts as a line: "a\nb\n" gives "a" and "b", while a tail
    // without its newline is dropped and shows up as a missing line in the count below.
    for (size_t end = r.out.find('\n'); end != std::string::npos;
         start = end + 1, end = r.out.find('\n', start))
        lines.push_back(r.out.substr(start, end - start));
    // A wrong number of lines cannot be matched to keys, so what came is thrown away and each key
    // gets the error text instead. The result therefore has as many entries as `keys`, and a
    // comparison that fails prints what the script wrote to stderr.
    if (lines.size() != keys.size()) lines.assign(keys.size(), "<failed: " + r.err + ">");
    return lines;
}

std::string fact(const std::string& pdf, const std::string& key, const std::string& password = "") {
    // One key gives one entry even when the script fails, so index 0 exists; the caller then sees
    // the "<failed: ...>" text as the value.
    return facts(pdf, {key}, password)[0];
}

std::string stream(const std::string& content) {
    // /Length counts the content alone: the newline after "stream" and the one before "endstream"
    // are outside it, so stream("abc") says 3.
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

// Two pages: the first draws a blue square in group Shown and a red one in group
// Hidden, the second a green one in group Second. `defaults` is the body of /D.
std::vector<FixtureObject> layeredObjects(const std::string& defaults,
                                          const std::string& catalogExtra = "") {
    // The catalog has to stay the first element, because InputsOfOtherShapes replaces the body at
    // index 0. Both pages inherit their /MediaBox from object 2. Numbers from 11 up are free for a
    // test to add objects of its own. The /Configs entry turns on group 7, which the defaults
    // hide, so the two configurations can be told apart in the output.
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R 8 0 R] /D << " +
                defaults + " >> /Configs [ << /Name (All) /BaseState /ON /ON [7 0 R] >> ] >> " +
                catalogExtra + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /oc1 6 0 R /oc2 7 0 R >> "
         ">> /Contents 4 0 R >>"},
        {4, stream("/OC /oc1 BDC 0 0 1 rg 10 10 80 80 re f EMC "
                   "/OC /oc2 BDC 1 0 0 rg 110 10 80 80 re f EMC")},
        {6, "<< /Type /OCG /Name (Shown) >>"},
        {7, "<< /Type /OCG /Name (Hidden) >>"},
        {8, "<< /Type /OCG /Name (Second) >>"},
        {9,
         "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /oc3 8 0 R >> >> "
         "/Contents 10 0 R >>"},
        {10, stream("/OC /oc3 BDC 0 1 0 rg 10 10 80 80 re f EMC")},
    };
}

// There is no /BaseState here, which in PDF means that groups are on unless listed, so D.base is
// expected as "/ON". In /Order the array after 6 0 R nests Hidden under Shown. Second appears in
// /Order only, so a page selection without it must change that list.
const char hiddenDefaults[] =
    "/Name (Default) /OFF [7 0 R] /Order [6 0 R [7 0 R] 8 0 R] /RBGroups [[6 0 R 7 0 R]] "
    "/Locked [6 0 R] /AS [ << /Event /Print /OCGs [6 0 R 7 0 R] /Category [/Print] >> ]";

std::string layered(const std::string& defaults = hiddenDefaults,
                    const std::string& catalogExtra = "") {
    // Optional content came with PDF 1.5, hence the header given here.
    return buildPdf(layeredObjects(defaults, catalogExtra), "/Root 1 0 R", "%PDF-1.5\n");
}

// Renders are compared by their digests, so that a failure says which page differs in
// a line.
std::vector<size_t> pageDigests(const std::string& pdf, const std::string& scratch,
                                const std::string& password = "") {
    // std::hash need only give equal results within one run of the program, which is enough here:
    // digests are compared with each other and none is written down as an expected value.
    std::vector<size_t> digests;
    for (const std::string& page : renderPages(pdf, scratch, password))
        digests.push_back(std::hash<std::string>()(page));
    return digests;
}

// The renders of the sources' pages in the order the output takes them.
std::vector<size_t> sourcePages(const std::vector<std::pair<std::string, int>>& pages,
                                const std::string& scratch) {
    // Page numbers count from 1, so {b.pdf, 2} takes all[1]. A page the render did not produce
    // gives 0 rather than being left out, which keeps the later pages in their places. No password
    // is passed on, so the source files must open without one.
    std::vector<size_t> out;
    for (const auto& [file, page] : pages) {
        std::vector<size_t> all = pageDigests(file, scratch);
        out.push_back(page <= static_cast<int>(all.size()) ? all[page - 1] : 0);
    }
    return out;
}

// Each case is judged in two ways: the renders show what a viewer sees, and the facts show which
// groups the output's dictionary lists. Group names repeat when two inputs are merged, so the
// lists alone could not tell whose group is hidden; the renders settle that.
TEST(OptionalContent, HiddenLayersStayHiddenInEveryKindOfOutput) {
    struct Case {
        const char* name;
        std::string first;                               // a.pdf
        std::string second;                              // b.pdf, or none
        const char* arguments;                           // the output is out.pdf
        std::vector<std::pair<const char*, int>> pages;  // the sources of its pages
        const char* groups;
        const char* hidden;    // D.OFF
        const char* base;      // D.base
        const char* password;  // of the output
    };
    // Everything is off except Shown, so Hidden and Second are both invisible and page 2 renders
    // without its green square. Merged behind an input whose base is ON, these two must be written
    // into /OFF, which gives "Hidden" from a.pdf, then "Hidden" and "Second" from b.pdf.
    const std::string offBase = layered("/BaseState /OFF /ON [6 0 R] /Order [6 0 R 7 0 R 8 0 R]");
    // The group lists are compared as JSON text, so order and spacing count. Groups are expected
    // in the order of the inputs and, within an input, in the order of its /OCGs, even when the
    // pages are taken in reverse.
    const std::vector<Case> cases = {
        {"whole file",
         layered(),
         "",
         "-Ma.pdf -dout.pdf",
         {{"a.pdf", 1}, {"a.pdf", 2}},
         R"(["Shown","Hidden","Second"])",
         R"(["Hidden"])",
         R"("/ON")",
         ""},
        // The second input hides by default: its groups shown or hidden are listed.
        {"two inputs, bases differ",
         layered(),
         offBase,
         "'-M[ab].pdf' -dout.pdf",
         {{"a.pdf", 1}, {"a.pdf", 2}, {"b.pdf", 1}, {"b.pdf", 2}},
         R"(["Shown","Hidden","Second","Shown","Hidden","Second"])",
         R"(["Hidden","Hidden","Second"])",
         R"("/ON")",
         ""},
        {"first input hides by default",
         offBase,
         layered(),
         "'-M[ab].pdf' -dout.pdf",
         {{"a.pdf", 1}, {"a.pdf", 2}, {"b.pdf", 1}, {"b.pdf", 2}},
         R"(["Shown","Hidden","Second","Shown","Hidden","Second"])",
         R"(["Hidden"])",
         R"("/OFF")",
         ""},
        // A group that only a page not taken uses stays out.
        {"selection",
         layered(),
         "",
         "-Ma.pdf -dout.pdf -p1",
         {{"a.pdf", 1}},
         R"(["Shown","Hidden"])",
         R"(["Hidden"])",
         R"("/ON")",
         ""},
        {"reversed selection",
         layered(),
         "",
         "-Ma.pdf -dout.pdf -pL-1",
         {{"a.pdf", 2}, {"a.pdf", 1}},
         R"(["Shown","Hidden","Second"])",
         R"(["Hidden"])",
         R"("/ON")",
         ""},
        {"encrypted output",
         layered(),
         offBase,
         "'-M[ab].pdf' -dout.pdf -cUuser -cOowner",
         {{"a.pdf", 1}, {"a.pdf", 2}, {"b.pdf", 1}, {"b.pdf", 2}},
         R"(["Shown","Hidden","Second","Shown","Hidden","Second"])",
         R"(["Hidden","Hidden","Second"])",
         R"("/ON")",
         "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.pdf"), c.first);
        // Cases without a second input name a.pdf directly in their arguments, so b.pdf is not
        // needed there.
        if (!c.second.empty()) writeFile(dir.file("b.pdf"), c.second);
        RunResult r = runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        std::string report;
        // The check is called without a password and so is kept to outputs that need none. The
        // renders and facts below do take the password and cover the encrypted case.
        if (c.password[0] == 0) {
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        }
        std::vector<std::pair<std::string, int>> sources;
        for (const auto& [file, page] : c.pages) sources.push_back({dir.file(file), page});
        // The sources are listed in output order, so this also checks the page order: for -pL-1
        // page 2 has to come first.
        EXPECT_EQ(pageDigests(out, dir.path(), c.password), sourcePages(sources, dir.path()));
        // That the groups resolve and that nothing dangles must hold in every case, so these two
        // values are written here and not in the table.
        EXPECT_EQ(
            facts(out, {"groups", "groupsResolve", "dangling", "D.OFF", "D.base"}, c.password),
            (std::vector<std::string>{c.groups, "true", "0", c.hidden, c.base}));
    }
}

// Page 1 names groups 6 and 7 in its /Properties, while 8 is used by page 2 alone. With -p1 the
// order [6 [7] 8] must therefore shrink to [6 [7]], and the extra configuration keeps its /ON
// entry because group 7 came along.
TEST(OptionalContent, ConfigurationsKeepOnlyTheGroupsThatCame) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), layered());
    runColvane("-Ma.pdf -dout.pdf -p1", dir.path());
    const std::string out = dir.file("out.pdf");
    // Second's place in the order, the lock and the print rule go with it; the nested
    // array of Hidden keeps its place under Shown.
    EXPECT_EQ(facts(out, {"D.Order", "D.RBGroups", "D.Locked", "D.AS", "Configs"}),
              (std::vector<std::string>{R"(["Shown",["Hidden"]])", R"([["Shown","Hidden"]])",
                                        R"(["Shown"])", R"([["/Print",["Shown","Hidden"]]])",
                                        R"([{"ON":["Hidden"],"base":"/ON"}])"}));
}

TEST(OptionalContent, SplitPartsHoldTheGroupsOfTheirPages) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), layered());
    // One page goes to each part, so part_001 holds the page with Shown and Hidden and part_002
    // the page with Second.
    runColvane("-Ma.pdf -dpart.pdf -lP1", dir.path());
    EXPECT_EQ(fact(dir.file("part_001.pdf"), "groups"), R"(["Shown","Hidden"])");
    EXPECT_EQ(fact(dir.file("part_002.pdf"), "groups"), R"(["Second"])");
    // Hidden was the only entry of /OFF and is not in this part, so the key is expected to be gone
    // and not left as an empty array.
    EXPECT_EQ(fact(dir.file("part_002.pdf"), "D.OFF"), "absent");
    EXPECT_EQ(pageDigests(dir.file("part_001.pdf"), dir.path()),
              sourcePages({{dir.file("a.pdf"), 1}}, dir.path()));
}

// Inputs whose optional content is reached in other ways: rewritten by qpdf into an
// object stream, encrypted, or written with indirect values.
TEST(OptionalContent, InputsOfOtherShapes) {
    struct Case {
        const char* name;
        const char* qpdfArguments;  // turning layered.pdf into a.pdf; null: a.pdf as built
        std::string fixture;
    };
    // The direct values of the catalog are replaced by a chain of references: the catalog points
    // to 11, which points to 12 for the groups and to 13 for the defaults, and 13 points to 14 for
    // /OFF. Hidden can be found only by following all of them.
    std::vector<FixtureObject> indirect = layeredObjects("");
    indirect[0].body = "<< /Type /Catalog /Pages 2 0 R /OCProperties 11 0 R >>";
    indirect.push_back({11, "<< /OCGs 12 0 R /D 13 0 R >>"});
    indirect.push_back({12, "[6 0 R 7 0 R 8 0 R]"});
    indirect.push_back({13, "<< /OFF 14 0 R /Order [6 0 R 7 0 R 8 0 R] >>"});
    indirect.push_back({14, "[7 0 R]"});
    // The encrypted inputs have an empty user password, so the program and the renderer can open
    // them without being given one. qpdf wants --allow-weak-crypto before it writes RC4.
    const std::vector<Case> cases = {
        {"object streams", "--object-streams=generate", layered()},
        {"RC4 encrypted", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --", layered()},
        {"AES encrypted", "--encrypt '' owner 128 --use-aes=y --", layered()},
        {"indirect values", nullptr, buildPdf(indirect, "/Root 1 0 R")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.qpdfArguments == nullptr) {
            writeFile(dir.file("a.pdf"), c.fixture);
        } else {
            writeFile(dir.file("layered.pdf"), c.fixture);
            runShell(std::string("qpdf ") + c.qpdfArguments + " layered.pdf a.pdf", dir.path());
        }
        runColvane("-Ma.pdf -dout.pdf", dir.path());
        const std::string out = dir.file("out.pdf");
        // The output is compared with a.pdf, the file the program was given, and not with the
        // layered.pdf that qpdf started from.
        EXPECT_EQ(pageDigests(out, dir.path()),
                  sourcePages({{dir.file("a.pdf"), 1}, {dir.file("a.pdf"), 2}}, dir.path()));
        EXPECT_EQ(
            facts(out, {"groups", "dangling", "D.OFF"}),
            (std::vector<std::string>{R"(["Shown","Hidden","Second"])", "0", R"(["Hidden"])"}));
    }
}

// Values an output keeps when its inputs agree; an input without one leaves it to the
// others.
TEST(CatalogValues, KeptWhenTheInputsAgree) {
    // This counts on labelledObjects putting the catalog first and the page tree in object 2; the
    // new body replaces the old catalog entirely.
    auto document = [](const std::string& catalogExtra) {
        std::vector<FixtureObject> objects = labelledObjects(1);
        objects[0].body = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
        return buildPdf(objects, "/Root 1 0 R");
    };
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* lang;
        const char* layout;
        const char* preferences;
    };
    // Agreement is about values, not bytes: <6465> holds the bytes 0x64 and 0x65, which are "de",
    // and the two /HideToolbar dictionaries differ only in their spacing. In the last case both
    // inputs have /FitWindow, but one says true and the other false, so the preferences must go
    // although their keys match. Expected preferences list the keys only.
    const Case cases[] = {
        {"the same values",
         "/Lang (de) /PageLayout /TwoColumnLeft /ViewerPreferences << "
         "/HideToolbar true >>",
         "/Lang (de) /PageLayout /TwoColumnLeft /ViewerPreferences <</HideToolbar true>>",
         R"("de")", R"("/TwoColumnLeft")", R"(["/HideToolbar"])"},
        {"one written as hexadecimal", "/Lang (de)", "/Lang <6465>", R"("de")", "absent", "absent"},
        {"the second lacks them", "/Lang (en-GB) /PageLayout /OneColumn", "", R"("en-GB")",
         R"("/OneColumn")", "absent"},
        {"the first lacks them", "", "/Lang (fr) /ViewerPreferences 20 0 R", R"("fr")", "absent",
         R"(["/FitWindow"])"},
        {"they differ",
         "/Lang (de) /PageLayout /OneColumn /ViewerPreferences << /FitWindow "
         "true >>",
         "/Lang (en) /PageLayout /TwoColumnLeft /ViewerPreferences << /FitWindow false >>",
         "absent", "absent", "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.pdf"), document(c.first));
        // The second input is built by hand because it needs object 20, the target of the indirect
        // /ViewerPreferences in "the first lacks them". The other cases carry the object without
        // referring to it.
        std::vector<FixtureObject> second = labelledObjects(1);
        second[0].body = std::string("<< /Type /Catalog /Pages 2 0 R ") + c.second + " >>";
        second.push_back({20, "<< /FitWindow true >>"});
        writeFile(dir.file("b.pdf"), buildPdf(second, "/Root 1 0 R"));
        runColvane("'-M[ab].pdf' -dout.pdf", dir.path());
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(facts(out, {"Lang", "PageLayout", "ViewerPreferences"}),
                  (std::vector<std::string>{c.lang, c.layout, c.preferences}));
    }
}

TEST(CatalogValues, TheFirstInputsOutputIntentsWithTheirProfile) {
    const std::string pdfa = corpusDir() + "/ghostscript-pdfa.pdf";
    const std::string plain = corpusDir() + "/libreoffice-writer-simple.pdf";
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        const char* arguments;
        const char* expected;
    };
    // The order of `inputs` is what matters: the same two files give the intents when the PDF/A
    // file leads and "absent" when it comes second.
    const Case cases[] = {
        {"whole", {pdfa, plain}, "-sscript.txt -dout.pdf", R"([["/GTS_PDFA1",560]])"},
        {"a page", {pdfa}, "-sscript.txt -dout.pdf", R"([["/GTS_PDFA1",560]])"},
        {"not the first", {plain, pdfa}, "-sscript.txt -dout.pdf", "absent"},
    };
    // If the corpus file did not hold this value itself, the cases below would prove nothing, so
    // the test stops here.
    ASSERT_EQ(fact(pdfa, "OutputIntents"), R"([["/GTS_PDFA1",560]])");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string script;
        // Each input becomes one script line, its quoted path followed by the page to take, here
        // page 1; the order of the lines is the order of the inputs.
        for (const std::string& input : c.inputs) script += "\"" + input + "\" 1\n";
        writeFile(dir.file("script.txt"), script);
        runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(fact(out, "OutputIntents"), c.expected);
    }
}

// The XMP properties that mirror the information dictionary, each as its one value
// there, as the information dictionary gives them.
std::vector<std::string> mirroredValues(const std::string& pdf, const std::string& password = "") {
    // The order has to match infoValues, since the two vectors are compared entry by entry: title,
    // creator and description stand against /Title, /Author and /Subject. The assembly test also
    // picks entries by number: 0 is the title, 1 the creator and 4 the producer.
    std::vector<std::string> values =
        facts(pdf,
              {"xmp.dc:title", "xmp.dc:creator", "xmp.dc:description", "xmp.pdf:Keywords",
               "xmp.pdf:Producer", "xmp.xmp:ModifyDate", "metadataFilter"},
              password);
    // An empty property says no more than an entry the information dictionary lacks.
    for (std::string& value : values)
        if (value == R"([""])") value = "absent";
    return values;
}

// XMP values arrive as JSON arrays and information entries as single strings, so "Ann" becomes
// ["Ann"] to compare equal. A missing entry stays the bare word.
std::string listed(const std::string& value) {
    return value == "absent" ? value : "[" + value + "]";
}

// The date of the information dictionary's /ModDate in XMP form, "YYYY-MM-DDThh:mm:ss±hh:mm".
std::string xmpModDate(const std::string& pdf, const std::string& password) {
    std::string date = fact(pdf, "info./ModDate", password);
    // The least usable text has two quotes, "D:" and 14 digits, 18 characters in all. The word
    // "absent" has 6 and so ends here too.
    if (date.size() < 2 + 2 + 14) return "absent";
    // Three characters go from the front and one from the back: a text of 25 characters leaves 21,
    // which are 14 digits and a zone such as +01'00'.
    const std::string d = date.substr(3, date.size() - 4);  // inside the quotes, after D:
    std::string out = "\"" + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" +
                      d.substr(8, 2) + ":" + d.substr(10, 2) + ":" + d.substr(12, 2);
    // Whatever follows the Z is ignored, since it already means UTC.
    if (d.size() > 14 && d[14] == 'Z') return out + "Z\"";
    // For +01'00' the first part is "+01", the apostrophe at index 17 is skipped and the minutes
    // at 18 are "00", giving "+01:00". The limit of 20 also admits a zone without its closing
    // apostrophe. With no zone the time ends at the seconds.
    if (d.size() >= 20) out += d.substr(14, 3) + ":" + d.substr(18, 2);
    return out + "\"";
}

std::vector<std::string> infoValues(const std::string& pdf, const std::string& password = "") {
    std::vector<std::string> values;
    for (const char* key :
         {"info./Title", "info./Author", "info./Subject", "info./Keywords", "info./Producer"})
        values.push_back(listed(fact(pdf, key, password)));
    values.push_back(listed(xmpModDate(pdf, password)));
    values.push_back("absent");  // written uncompressed
    return values;
}

TEST(Metadata, AnUpdateSetsThePacketToTheNewInformation) {
    struct Case {
        const char* file;
        const char* arguments;
        const char* password;
    };
    // An underscore in an -s value stands for a space. The < > and & of the first title have to be
    // escaped in the packet's XML and come back unchanged when it is parsed.
    const Case cases[] = {
        // Properties in separate descriptions, the xmp namespace under the prefix xap.
        {"govdocs-distiller-incremental-8-pages.pdf", "'-sTNew_<title>_&_co' -sAAnn", ""},
        // An old packet without x:xmpmeta, encrypted with RC4 40.
        {"rc4-40-empty-user.pdf", "-sTNew_title -sKa,b", ""},
        // Every property there already, some empty.
        {"ghostscript-pdfa.pdf", "-sTNew_title -sSAbout", ""},
        // A compressed packet (in an object stream's file, crypt filters).
        {"rc4-r4-crypt-filters.pdf", "-sTNew_title", ""},
        // Protected anew: the packet is encrypted like every stream.
        {"pdfmaker22-word-linearized.pdf", "-sTNew_title -cUuser", "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file(c.file));
        RunResult r = runColvane(std::string("-M") + c.file + " -u " + c.arguments, dir.path());
        EXPECT_EQ(r.out, std::string("file ./") + c.file + " updated\r\n");
        const std::string pdf = dir.file(c.file);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(pdf, &report) || std::string(c.password) != "") << report;
        // Both sides are read from the updated file, so entries the command did not name, such as
        // an old author, must agree as well.
        EXPECT_EQ(mirroredValues(pdf, c.password), infoValues(pdf, c.password));
    }
}

// A packet that writes its properties as attributes of a description closed in its own
// tag, and lacks dc:title: the attribute takes the new value, the title is added. An
// encrypted file that leaves its metadata in the clear keeps it so.
TEST(Metadata, AnUpdateSetsAttributesAndAddsWhatIsMissing) {
    // The two attributes use different quote characters, double for the producer and single for
    // the keywords, so an update has to cope with both.
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"Old\" "
        "pdf:Keywords='old'/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    std::vector<FixtureObject> objects = labelledObjects(1);
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Metadata 20 0 R >>";
    objects.push_back({20, "<< /Type /Metadata /Subtype /XML /Length " +
                               std::to_string(packet.size()) + " >>\nstream\n" + packet +
                               "\nendstream"});
    struct Case {
        const char* name;
        const char* qpdfArguments;  // null: the fixture as built
        bool clearText;             // the new packet's bytes stand in the file
    };
    const Case cases[] = {
        {"not encrypted", nullptr, true},
        {"AES-128, metadata in the clear",
         "--encrypt '' owner 128 --use-aes=y --cleartext-metadata --", true},
        {"AES-128", "--encrypt '' owner 128 --use-aes=y --", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("built.pdf"), buildPdf(objects, "/Root 1 0 R"));
        if (c.qpdfArguments == nullptr)
            copyInto(dir.file("built.pdf"), dir.file("a.pdf"));
        else
            runShell(std::string("qpdf ") + c.qpdfArguments + " built.pdf a.pdf", dir.path());
        // The single quotes are for the shell; the double quotes inside them belong to the title
        // and must survive being written into XML.
        RunResult r = runColvane("-Ma.pdf -u '-sTTitle_\"quoted\"' -sKnew", dir.path());
        EXPECT_EQ(r.out, "file ./a.pdf updated\r\n");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("a.pdf"), &report)) << report;
        EXPECT_EQ(
            facts(dir.file("a.pdf"), {"xmp.dc:title", "xmp.pdf:Keywords", "xmp.pdf:Producer"}),
            (std::vector<std::string>{R"(["Title \"quoted\""])", R"(["new"])",
                                      R"(["Colvane version 1.0.27"])"}));
        // The raw bytes are searched, not the parsed packet. Finding the text shows that the
        // producer is still an attribute with the new value, and not finding it shows that the
        // packet was encrypted.
        EXPECT_EQ(readFile(dir.file("a.pdf")).find("pdf:Producer=\"Colvane version 1.0.27\"") !=
                      std::string::npos,
                  c.clearText);
    }
}

TEST(Metadata, AssembliesWriteAPacketThatAgreesWithTheirInformation) {
    const std::string pdfa = corpusDir() + "/ghostscript-pdfa.pdf";
    const std::string other = corpusDir() + "/scanner-ineo-ghostscript.pdf";
    const std::string none = corpusDir() + "/libreoffice-writer-simple.pdf";
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        const char* password;
        bool keepsPacket;  // the input's packet, its other properties kept
        bool hasPacket;
    };
    const Case cases[] = {
        {"one input keeps its packet", {pdfa}, "", true, true},
        {"one input, encrypted output", {pdfa}, "user", true, true},
        {"two inputs: a new packet", {pdfa, other}, "", false, true},
        {"the second input alone has one", {none, other}, "", false, true},
        {"no input has one", {none, none}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string script;
        for (const std::string& input : c.inputs) script += "\"" + input + "\" *\n";
        writeFile(dir.file("script.txt"), script);
        // The single quotes keep the shell from reading & as a command separator. Title and author
        // are set in every case, so the packet has known values to show.
        runColvane(std::string("-sscript.txt -dout.pdf -sTJoined '-sAA_&_B'") +
                       (c.password[0] != 0 ? " -cUuser" : ""),
                   dir.path());
        const std::string out = dir.file("out.pdf");
        if (c.password[0] == 0) {
            std::string report;
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        }
        if (!c.hasPacket) {
            EXPECT_EQ(fact(out, "metadataFilter"), "absent");
            // The remaining checks read the packet, and this output has none.
            continue;
        }
        EXPECT_EQ(mirroredValues(out, c.password)[0], R"(["Joined"])");
        EXPECT_EQ(mirroredValues(out, c.password)[1], R"(["A & B"])");
        EXPECT_EQ(mirroredValues(out, c.password)[4], R"(["Colvane version 1.0.27"])");
        // The packet is fetched whole because the next check looks for a property outside those
        // that mirroredValues reads.
        const std::string packet =
            runShell(
                "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1], "
                "password=sys.argv[2]); sys.stdout.buffer.write(p.Root.Metadata.read_bytes())\" " +
                shellQuote(out) + " " + shellQuote(c.password))
                .out;
        // pdfaid:part mirrors no entry of the information dictionary, so its presence shows that
        // the input's own packet was carried over and edited, and its absence that a new one was
        // written.
        EXPECT_EQ(packet.find("pdfaid:part") != std::string::npos, c.keepsPacket) << packet;
    }
}

}  // namespace
}  // namespace colvane::test

// Page numbers, text stamps and the output's rotation, run through the built program
// and judged by poppler (renderings, text positions, fonts) and qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// Must equal the resolution at which renderPages draws: every conversion between pixels and points
// below rests on it, and another value would lay the boxes over the wrong pixels.
constexpr double dpi = 30.0;  // renderPages
// About 0.417, so one pixel covers 2.4 points and a page 300 points wide is 125 pixels wide.
constexpr double pixelsPerPoint = dpi / 72.0;

// A P6 or P5 picture as pdftoppm writes it.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<unsigned char> pixels;
    // Rows lie one after another from the top, without padding. In a picture 125 wide with 3
    // channels, (2, 1) starts at byte (1 * 125 + 2) * 3 = 381. Nothing checks the range: x and y
    // must lie inside the picture and the pixels must have been read.
    const unsigned char* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
};

// The header is text and the pixels behind it are raw bytes, so the stream reads only the header;
// the pixels are then copied from the string by offset.
Picture parsePicture(const std::string& bytes) {
    Picture p;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> p.width >> p.height >> maximum;
    // Exactly one blank byte parts the header from the pixels. A formatted read here would also
    // skip the first pixels whose values happen to be those of blanks.
    in.get();
    // P5 is the grey format with one byte per pixel; whatever else comes is taken as three bytes
    // per pixel.
    p.channels = magic == "P5" ? 1 : 3;
    size_t size = static_cast<size_t>(p.width) * p.height * p.channels;
    size_t start = static_cast<size_t>(in.tellg());
    // Data shorter than the header promises are not copied, which keeps the range within the
    // string; the pixels then stay empty although width and height are set.
    if (bytes.size() >= start + size)
        p.pixels.assign(bytes.begin() + start, bytes.begin() + start + size);
    return p;
}

// The picture turned clockwise by a quarter turn, as a page with /Rotate 90 shows.
Picture turnedClockwise(const Picture& p) {
    Picture r;
    r.width = p.height;
    r.height = p.width;
    r.channels = p.channels;
    // A turn moves pixels without adding any, so the size in bytes stays while width and height
    // change places.
    r.pixels.resize(p.pixels.size());
    // The pixel (x, y) goes to row x, column height - 1 - y. In a picture 3 wide and 2 high, the
    // top left corner (0, 0) lands in row 0, column 1, the new top right, and the bottom left (0,
    // 1) in row 0, column 0.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c)
                r.pixels[(static_cast<size_t>(x) * r.width + (p.height - 1 - y)) * p.channels + c] =
                    p.at(x, y)[c];
    return r;
}

// Takes a multiple of 90, negative ones too. The remainder of a negative number is negative in
// C++, hence the + 4 and the second remainder: -180 gives -2, then 2, so two turns; -90 gives
// three. The picture comes by value and is replaced at each turn.
Picture turned(Picture p, int degrees) {
    for (int turns = ((degrees / 90) % 4 + 4) % 4; turns > 0; --turns) p = turnedClockwise(p);
    return p;
}

// A rectangle in page space (points, origin at the bottom left).
struct Box {
    // The order is that of a PDF rectangle, and the brace lists in the tests depend on it. Since y
    // runs upwards here, bottom is the smaller number.
    double left, bottom, right, top;
};

// Judges a pixel by its centre, edges included, and turns y round because picture rows run
// downwards. On a page 200 points high, pixel (62, 75) has its centre at x = 62.5 * 2.4 = 150 and
// y = 200 - 75.5 * 2.4 = 18.8.
bool insidePixel(const Box& b, double pageHeight, int x, int y) {
    double px = (x + 0.5) / pixelsPerPoint;
    double py = pageHeight - (y + 0.5) / pixelsPerPoint;
    return px >= b.left && px <= b.right && py >= b.bottom && py <= b.top;
}

// How many pixels outside the boxes differ between the two pictures by more than a
// rounding step; -1 when their sizes differ.
int differencesOutside(const Picture& a, const Picture& b, const std::vector<Box>& boxes,
                       double pageHeight) {
    // Must come before the loops, which read both pictures with the same coordinates. A different
    // number of channels also gives -1, so a caller expecting 0 fails on either.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return -1;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // One box around the pixel is enough to leave it out of the comparison; boxes may
            // overlap.
            bool stamped = false;
            for (const Box& box : boxes) stamped = stamped || insidePixel(box, pageHeight, x, y);
            if (stamped) continue;
            // The break makes this a count of pixels, not of channels: a pixel that differs in all
            // three adds one. Differences of up to 2 in 255 are let through.
            for (int c = 0; c < a.channels; ++c)
                if (std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 2) {
                    ++count;
                    break;
                }
        }
    return count;
}

// Whether some pixel in the box is strongly of the colour (one channel high, the others low).
bool inkOfColour(const Picture& p, const Box& box, double pageHeight, int channel) {
    // Reads three channels whatever the picture has, so it needs a colour picture. The channel is
    // 0 for red, 1 for green and 2 for blue.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!insidePixel(box, pageHeight, x, y)) continue;
            const unsigned char* c = p.at(x, y);
            bool match = true;
            // With channel 2, (0, 0, 255) matches. White fails because its other channels are
            // high, black because none is, and a half covered edge such as (127, 127, 255) fails
            // as well, so at least one pixel must be well covered.
            for (int k = 0; k < 3; ++k) match = match && (k == channel ? c[k] > 150 : c[k] < 110);
            if (match) return true;
        }
    return false;
}

// The dark pixels of a box: their extent in pixels.
struct Extent {
    // The limits start the wrong way round so that the first dark pixel sets all four. With a
    // count of 0 they mean nothing, so callers that use the edges should check the count first.
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The box is given in points of page space, but the extent comes back in pixels, with top as the
// smallest row.
Extent inkExtent(const Picture& p, const Box& box, double pageHeight) {
    Extent e;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!insidePixel(box, pageHeight, x, y)) continue;
            const unsigned char* c = p.at(x, y);
            // The darkest channel decides, so that coloured ink counts like black: pure red (255,
            // 0, 0) has a darkest value of 0, while white stays at 255.
            int darkest = 255;
            for (int k = 0; k < p.channels; ++k)
                darkest = std::min(darkest, static_cast<int>(c[k]));
            // 128 itself still counts as ink; lighter pixels, such as the faint rim of a glyph,
            // are passed over.
            if (darkest > 128) continue;
            ++e.count;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
        }
    return e;
}

// A word as pdftotext -bbox places it (points, origin at the top left).
struct Word {
    // wordsOfPage fills these by position, so their order must stay as it is. Here y runs
    // downwards, unlike in Box.
    double xMin, yMin, xMax, yMax;
    std::string text;
};

// Stays at zero size and without words when pdftotext prints nothing usable; findWord then returns
// null.
struct PageWords {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// The search includes the equals sign and the opening quote, and the number is read from just
// behind them: for xMin that is 4 + 2 characters on. The conversion stops at the closing quote. A
// missing attribute gives -1.
double attribute(const std::string& line, const std::string& name) {
    size_t at = line.find(name + "=\"");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 2);
}

// Coordinates in the page's MediaBox, or in its CropBox.
PageWords wordsOfPage(const std::string& pdf, int page, bool cropBox = false) {
    // First and last page are the same, so the result holds the words of a single page, and the
    // final dash sends the report to standard output.
    RunResult r = runShell(std::string("pdftotext -q -bbox ") + (cropBox ? "-cropbox " : "") +
                           "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                           shellQuote(pdf) + " -");
    PageWords result;
    std::istringstream in(r.out);
    std::string line;
    // Works line by line, as pdftotext puts each word's element on a line of its own; a second
    // word on the same line would not be seen.
    while (std::getline(in, line)) {
        // This line gives the height that expectWordAt needs to turn y round. It holds no word, so
        // the check below then moves on to the next line.
        if (line.find("<page ") != std::string::npos) {
            result.width = attribute(line, "width");
            result.height = attribute(line, "height");
        }
        size_t open = line.find("<word ");
        if (open == std::string::npos) continue;
        // The search for the bracket starts at the word's tag, so the text begins after its
        // attributes. Escapes of the markup, such as that for an ampersand, are kept as they are
        // written.
        size_t textStart = line.find('>', open) + 1;
        size_t textEnd = line.find("</word>", textStart);
        result.words.push_back({attribute(line, "xMin"), attribute(line, "yMin"),
                                attribute(line, "xMax"), attribute(line, "yMax"),
                                line.substr(textStart, textEnd - textStart)});
    }
    return result;
}

// Compares whole words, so "Stamp" does not find "Stamped", and returns the first match. The
// pointer leads into the page passed in, which must outlive it: do not pass a temporary.
const Word* findWord(const PageWords& page, const std::string& text) {
    for (const Word& w : page.words)
        if (w.text == text) return &w;
    return nullptr;
}

// The word drawn with its baseline origin at (x, y) of page space in `size` points, upright
// and at its natural scale.
void expectWordAt(const PageWords& page, const std::string& text, double x, double y, double size) {
    const Word* w = findWord(page, text);
    // Ends this helper only, not the test that called it, so a caller that uses the word
    // afterwards has to check for null itself.
    ASSERT_NE(w, nullptr) << text;
    // One point of tolerance, since the box that pdftotext reports need not start exactly at the
    // origin.
    EXPECT_NEAR(w->xMin, x, 1.0) << text;
    // The baseline lies between the box's top and bottom, nearer the bottom.
    double baseline = page.height - y;
    // A page 200 points high with y = 150 puts the baseline 50 points from the top, and the word's
    // box must enclose that height.
    EXPECT_GT(baseline, w->yMin) << text;
    EXPECT_LT(baseline, w->yMax) << text;
    // For 24 points the height must lie between 16.8 and 33.6, so a scale left over from the
    // page's own content, such as 0.1, is noticed.
    EXPECT_GT(w->yMax - w->yMin, 0.7 * size) << text;
    EXPECT_LT(w->yMax - w->yMin, 1.4 * size) << text;
    // The least width rules out a turned or squeezed word: "Stamp" in 24 points must be wider than
    // 0.3 * 24 * 5 = 36 points.
    EXPECT_GT(w->xMax - w->xMin, 0.3 * size * static_cast<double>(text.size())) << text;
}

// The search goes on one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t countOccurrences(const std::string& text, const std::string& pattern) {
    size_t count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

// Both checks are expectations, so the test goes on after a failure and still reports what the
// later checks find.
void expectValid(const std::string& pdf, int pages) {
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(pdf, &report)) << pdf << "\n" << report;
    EXPECT_EQ(qpdfPageCount(pdf), pages) << pdf;
}

// Callers look for a name followed by a blank in this table, so that "Helvetica " is not satisfied
// by Helvetica-Bold.
std::string fontsOf(const std::string& pdf) { return runShell("pdffonts " + shellQuote(pdf)).out; }

// Operators added after a page's content inherit the matrix it leaves behind. The pages that end
// mirrored or scaled would therefore shift, flip or shrink a stamp drawn without regard to that,
// which expectWordAt and the colour checks would show.
const char* const producers[] = {
    "skia-google-docs-catalog-dests.pdf",  // ends its page under a mirroring matrix
    "ghostscript-pdfa.pdf",                // direct /Resources, indirect /Font
    "scanner-ineo-ghostscript.pdf",        // ends its page scaled by 0.1, no /Font
    "pdftex-4-pages.pdf",                  // /Resources in an object stream
    "libreoffice-writer-simple.pdf",       // /Resources 11 0 R, its /Font indirect
};

// Three independent views are combined: the words' positions, the font names and the pixels. The
// pixels are compared outside the stamps' boxes and searched for the stamp colours inside them.
TEST(Stamps, CorpusPagesShowTheirStampsAndOtherwiseRenderAsTheSource) {
    // Number 7 in blue Courier at (40, 60), the text in red Helvetica-Bold at (200, 400).
    const std::string options =
        "-n -N07 -Nx40 -Ny60 -Ns24 -Nc0,0,255 -Nf8 '-tStamp Xyzzy' -Tx200 -Ty400 -Ts24 "
        "-Tc255,0,0 -Tf5";
    // The boxes reach a little left of and below the origins (4 and 8 points) and 24 points above
    // them. They must hold the stamps whole: any ink beyond them counts as damage to the page.
    const Box numberBox{36, 52, 60, 84};
    const Box textBox{196, 392, 360, 424};
    for (const char* name : producers) {
        SCOPED_TRACE(name);
        TempDir dir;
        copyInto(corpusDir() + "/" + name, dir.file("in.pdf"));
        RunResult r = runColvane("-Min.pdf -dout.pdf -p1 " + options, dir.path());
        // Without -e the exit status is the number of pages written, here the single page taken by
        // -p1.
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.err, "");
        expectValid(dir.file("out.pdf"), 1);

        PageWords page = wordsOfPage(dir.file("out.pdf"), 1);
        expectWordAt(page, "7", 40, 60, 24);
        expectWordAt(page, "Stamp", 200, 400, 24);
        ASSERT_NE(findWord(page, "Xyzzy"), nullptr);
        // The second word has no position of its own in the options; it only has to follow the
        // first.
        EXPECT_GT(findWord(page, "Xyzzy")->xMin, findWord(page, "Stamp")->xMax);

        std::string fonts = fontsOf(dir.file("out.pdf"));
        EXPECT_NE(fonts.find("Courier "), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("Helvetica-Bold "), std::string::npos) << fonts;

        std::vector<std::string> out = renderPages(dir.file("out.pdf"), dir.path());
        std::vector<std::string> source = renderPages(dir.file("in.pdf"), dir.path());
        ASSERT_EQ(out.size(), 1u);
        // The source may have more pages than the output, so it only has to have one; its first
        // page is the one compared.
        ASSERT_FALSE(source.empty());
        Picture stamped = parsePicture(out[0]);
        Picture original = parsePicture(source[0]);
        // Expecting exactly 0 also catches a changed page size, for which the function returns -1.
        EXPECT_EQ(differencesOutside(stamped, original, {numberBox, textBox}, page.height), 0);
        EXPECT_TRUE(inkOfColour(stamped, numberBox, page.height, 2));
        EXPECT_TRUE(inkOfColour(stamped, textBox, page.height, 0));
    }
}

TEST(Stamps, AngleTurnsTheStampAboutItsOrigin) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    // 12345 turned by a quarter turn runs upwards from (150, 20).
    RunResult r = runColvane("-Ma.pdf -dout.pdf -n -N012345 -Nx150 -Ny20 -Ns30 -No90", dir.path());
    ASSERT_EQ(r.exitCode, 1) << r.out;
    expectValid(dir.file("out.pdf"), 1);
    std::vector<std::string> pages = renderPages(dir.file("out.pdf"), dir.path());
    ASSERT_EQ(pages.size(), 1u);
    Picture p = parsePicture(pages[0]);
    // The upper edge of 200 is the page's height, so the box takes a column of the page from 15
    // points up to its top, 40 points to the left of the origin and 10 to the right.
    Extent e = inkExtent(p, {110, 15, 160, 200}, 200);
    ASSERT_GT(e.count, 0);
    // Five Helvetica digits of 30 points are about 83 points long and some 21 high, a ratio near
    // 4. Upright text would be wider than high and fail.
    EXPECT_GT(e.bottom - e.top, 3 * (e.right - e.left));
    // Its glyphs stand left of the origin, their baseline on x = 150.
    EXPECT_LE((e.right + 1) / pixelsPerPoint, 152);
}

TEST(Stamps, EveryPageGetsTheNextNumberAndEachOutputOfASplitStartsAgain) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
    RunResult r = runColvane("-Ma.pdf -dpart.pdf -lP3 -n -N01 -tT -Tx100", dir.path());
    // The status counts the pages of both outputs together, 3 + 2.
    EXPECT_EQ(r.exitCode, 5) << r.out;
    // Each text is the page's label, its number and the stamp: "A22T" is label A2, number 2 and T.
    // In the second output "A41T" shows the source's fourth page numbered 1 again.
    EXPECT_EQ(pageTexts(dir.file("part_001.pdf")),
              (std::vector<std::string>{"A11T", "A22T", "A33T"}));
    EXPECT_EQ(pageTexts(dir.file("part_002.pdf")), (std::vector<std::string>{"A41T", "A52T"}));
    for (const char* part : {"part_001.pdf", "part_002.pdf"}) {
        expectValid(dir.file(part), std::string(part) == "part_001.pdf" ? 3 : 2);
        std::string bytes = readFile(dir.file(part));
        // Each output has its own two fonts, written once.
        EXPECT_EQ(countOccurrences(bytes, "/BaseFont /Helvetica\r\n"), 2u) << part;
    }
}

TEST(Stamps, TextIsWrittenInTheStandardEncodingWithItsEscapes) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    RunResult r = runColvane("-Ma.pdf -dout.pdf '-tCafé (1) \\ 50€ 漢'", dir.path());
    ASSERT_EQ(r.exitCode, 1) << r.out;
    expectValid(dir.file("out.pdf"), 1);
    std::string bytes = readFile(dir.file("out.pdf"));
    // Checks the bytes in the content stream: é and € become the single bytes E9 and 80,
    // parentheses and the backslash get a backslash in front because they delimit or escape a PDF
    // string, and the Chinese character, which has no code there, becomes a question mark.
    EXPECT_NE(bytes.find("(Caf\xE9 \\(1\\) \\\\ 50\x80 ?) Tj"), std::string::npos);
    // Reading the text back shows that the encoding declared for the font agrees with the bytes
    // written.
    RunResult text = runShell("pdftotext -q " + shellQuote(dir.file("out.pdf")) + " -");
    EXPECT_NE(text.out.find("Café (1) \\ 50€ ?"), std::string::npos) << text.out;
}

TEST(Stamps, LongTextIsWrittenWhole) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    // 6000 characters and a distinct ending, so that a text cut short anywhere is noticed.
    std::string text(6000, 'x');
    text += "END";
    RunResult r = runColvane("-Ma.pdf -dout.pdf -Ts1 -t" + text, dir.path());
    ASSERT_EQ(r.exitCode, 1) << r.out;
    expectValid(dir.file("out.pdf"), 1);
    // The closing parenthesis and the operators must follow directly after END: the text is one
    // string, neither cut nor split.
    EXPECT_NE(readFile(dir.file("out.pdf")).find("(" + text + ") Tj\r\nET"), std::string::npos);
}

// The layouts of a page's resources and contents that a stamped page must cope with.
// Page 3 draws "Body" with /F1 (font 5), under the resources and contents given.
struct S_layout {
    // More than a label: layoutDocument changes the file when the name contains "first line", so
    // renaming such a case changes what it tests.
    const char* name;
    std::string resources;  // the page's /Resources entry, key included, or nothing
    std::string contents;   // the page's /Contents entry
    // Numbers 1 to 5 are taken by layoutDocument; the objects here need others.
    std::vector<FixtureObject> extra;
    // Whether the run must report the missing /ProcSet; the test also fails when the message comes
    // without being expected.
    bool procSetMissing = false;
};

const std::string bodyContent = "BT /F1 20 Tf 20 100 Td (Body) Tj ET";

// The length counts the content alone; the line break before "endstream" is not part of the data.
// Empty content gives a valid stream of length 0.
FixtureObject streamObject(int number, const std::string& content) {
    return {number, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                        "\nendstream"};
}

std::string layoutDocument(const S_layout& layout) {
    std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + layout.resources + " " + layout.contents + " >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
        streamObject(4, bodyContent)};
    objects.insert(objects.end(), layout.extra.begin(), layout.extra.end());
    std::string pdf = buildPdf(objects, "/Root 1 0 R");
    // An object whose first line holds its dictionary: the same length, so the offsets hold.
    const std::string header = "7 0 obj\n<<";
    // The pattern is 10 characters long, so index 10 - 3 = 7 behind its start is the line break
    // after "7 0 obj". A blank takes its place, one byte for one byte.
    size_t at = pdf.find(header);
    if (std::string(layout.name).find("first line") != std::string::npos && at != std::string::npos)
        pdf[at + header.size() - 3] = ' ';
    return pdf;
}

// Each object number heads one object of the file, once.
void expectEachObjectOnce(const std::string& bytes) {
    // An object written twice can still pass for a readable file, since the cross-reference table
    // leads to just one of the copies. Hence this count over the bytes themselves.
    std::map<std::string, int> headers;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        size_t obj = line.find(" 0 obj");
        if (obj == std::string::npos || obj == 0) continue;
        std::string number = line.substr(0, obj);
        // The line must consist of digits up to " 0 obj"; text that merely contains those
        // characters further on is not counted.
        if (number.find_first_not_of("0123456789") == std::string::npos) ++headers[number];
    }
    for (const auto& [number, count] : headers) EXPECT_EQ(count, 1) << "object " << number;
}

TEST(Stamps, EveryLayoutOfResourcesAndContentsShowsTheStamps) {
    const std::string fonts = "<< /F1 5 0 R >>";
    const FixtureObject fontDictionary{6, fonts};
    // The spelling of the reference varies as well as the structure: one blank, a line break or
    // two blanks after /Resources. The two layouts with split contents open the text object in one
    // stream and close it in the next, so a stamp put between them would land inside it.
    const std::vector<S_layout> layouts = {
        {"direct font dictionary",
         "/Resources << /Font " + fonts + " /ProcSet [/PDF /Text] >>",
         "/Contents 4 0 R",
         {}},
        {"indirect font dictionary",
         "/Resources << /Font 6 0 R /ProcSet [/PDF /Text] >>",
         "/Contents 4 0 R",
         {fontDictionary}},
        {"indirect resources written with one blank, indirect fonts",
         "/Resources 7 0 R",
         "/Contents 4 0 R",
         {fontDictionary, {7, "<< /Font 6 0 R /ProcSet [/PDF /Text] >>"}}},
        {"indirect resources after a line break",
         "/Resources\n7 0 R",
         "/Contents 4 0 R",
         {fontDictionary, {7, "<< /Font 6 0 R /ProcSet [/PDF /Text] >>"}}},
        {"indirect resources whose first line holds the dictionary",
         "/Resources  7 0 R",
         "/Contents 4 0 R",
         {fontDictionary, {7, "<< /Font 6 0 R\n/ProcSet [/PDF /Text] >>"}}},
        {"indirect procedure set",
         "/Resources << /Font 6 0 R /ProcSet 8 0 R >>",
         "/Contents 4 0 R",
         {fontDictionary, {8, "[/PDF]"}}},
        {"indirect procedure set in resources written with one blank",
         "/Resources 7 0 R",
         "/Contents 4 0 R",
         {fontDictionary, {7, "<< /Font 6 0 R /ProcSet 8 0 R >>"}, {8, "[/PDF]"}}},
        {"no procedure set", "/Resources << /Font " + fonts + " >>", "/Contents 4 0 R", {}, true},
        {"contents array",
         "/Resources << /Font " + fonts + " /ProcSet [/PDF] >>",
         "/Contents [9 0 R 10 0 R]",
         {streamObject(9, "BT /F1 20 Tf"), streamObject(10, "20 100 Td (Body) Tj ET")}},
        {"contents referring to an array object",
         "/Resources << /Font " + fonts + " >>",
         "/Contents 11 0 R",
         {{11, "[9 0 R 10 0 R]"},
          streamObject(9, "BT /F1 20 Tf"),
          streamObject(10, "20 100 Td (Body) Tj ET")},
         true},
    };
    for (const S_layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        writeFile(dir.file("in.pdf"), layoutDocument(layout));
        // Makes sure that the fixture itself reads as intended, so that a later failure points to
        // the stamping.
        ASSERT_EQ(pageTexts(dir.file("in.pdf")), (std::vector<std::string>{"Body"}));
        RunResult r =
            runColvane("-Min.pdf -dout.pdf -p1 -n -N03 -Nx250 -tStamped -Ty150", dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.out;
        const std::string message =
            "Malformed PDF, /ProcSet attribut missing in a /Page object (obj = 3)\r\n";
        // Compares both ways: the message must appear for the layouts marked and stay away for the
        // others.
        EXPECT_EQ(r.out.find(message) != std::string::npos, layout.procSetMissing) << r.out;
        expectValid(dir.file("out.pdf"), 1);
        expectEachObjectOnce(readFile(dir.file("out.pdf")));
        PageWords page = wordsOfPage(dir.file("out.pdf"), 1);
        EXPECT_NE(findWord(page, "Body"), nullptr);
        // Only y is given for the text, so this also checks the defaults: x = 10 and 10 points.
        // The number below has only x given and checks the default y of 10.
        expectWordAt(page, "Stamped", 10, 150, 10);
        expectWordAt(page, "3", 250, 10, 10);
    }
}

TEST(Stamps, APageWithoutResourcesGetsTheStampResources) {
    TempDir dir;
    // Neither the page nor its parent has /Resources, and the content is a plain filled square
    // that needs none. The fonts of the stamps are thus the first resources the page gets.
    writeFile(dir.file("in.pdf"), buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                            {3,
                                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 "
                                             "200] /Contents 4 0 R >>"},
                                            streamObject(4, "0 0 1 rg 20 20 50 50 re f")},
                                           "/Root 1 0 R"));
    RunResult r = runColvane("-Min.pdf -dout.pdf -n -tStamped -Tx100", dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    expectValid(dir.file("out.pdf"), 1);
    PageWords page = wordsOfPage(dir.file("out.pdf"), 1);
    expectWordAt(page, "Stamped", 100, 10, 10);
    // With -n alone, numbering starts at 0, placed at (10, 10) in 10 points.
    expectWordAt(page, "0", 10, 10, 10);
}

// Two pages share a font dictionary: one through resources written as a reference with
// one blank, which are copied as they are, the other through direct resources, whose font
// dictionary gets the stamp fonts when it is copied first.
TEST(Stamps, ASharedFontDictionaryIsCopiedOnceAndServesEveryPage) {
    std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 12 0 R] /Count 2 /MediaBox [0 0 300 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 4 0 R >>"},
        {12,
         "<< /Type /Page /Parent 2 0 R /Resources << /Font 6 0 R /ProcSet [/PDF /Text] >> "
         "/Contents 13 0 R >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
        {6, "<< /F1 5 0 R >>"},
        {7, "<< /Font 6 0 R /ProcSet [/PDF /Text] >>"},
        streamObject(4, "BT /F1 20 Tf 20 100 Td (One) Tj ET"),
        streamObject(13, "BT /F1 20 Tf 20 100 Td (Two) Tj ET")};
    const std::string source = buildPdf(objects, "/Root 1 0 R");
    // The second selection takes the pages in reverse, so each of the two kinds of page is once
    // the first to bring in the shared dictionary.
    for (const char* selection : {"-p1-2", "-p2-1"}) {
        SCOPED_TRACE(selection);
        TempDir dir;
        writeFile(dir.file("in.pdf"), source);
        RunResult r =
            runColvane(std::string("-Min.pdf -dout.pdf -tStamped -Tx100 ") + selection, dir.path());
        ASSERT_EQ(r.exitCode, 2) << r.out;
        // The stamp fonts must be added in the output only; the input stays as it was, byte for
        // byte.
        EXPECT_EQ(readFile(dir.file("in.pdf")), source);
        expectValid(dir.file("out.pdf"), 2);
        std::string bytes = readFile(dir.file("out.pdf"));
        expectEachObjectOnce(bytes);
        // The input's font dictionary reaches the output once.
        EXPECT_EQ(countOccurrences(bytes, " 0 obj\n<< /F1 "), 1u);
        for (int i = 1; i <= 2; ++i) {
            PageWords page = wordsOfPage(dir.file("out.pdf"), i);
            // Which of the two words stands on which page depends on the selection, so either will
            // do.
            EXPECT_TRUE(findWord(page, "One") != nullptr || findWord(page, "Two") != nullptr);
            expectWordAt(page, "Stamped", 100, 10, 10);
        }
    }
}

// The page's /Rotate as pdfinfo reports it.
int rotationOf(const std::string& pdf, int page) {
    RunResult r = runShell("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) +
                           " " + shellQuote(pdf));
    // pdfinfo aligns page numbers to the right in a fixed width: page 1 reads "Page    1 rot:" and
    // page 12 "Page   12 rot:". The padding here is right for pages up to 999.
    std::string key = "Page " +
                      std::string(page < 10    ? "   "
                                  : page < 100 ? "  "
                                               : " ") +
                      std::to_string(page) + " rot:";
    size_t at = r.out.find(key);
    // -1 stands for a line not found, as 0 is a real angle.
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + key.size());
}

// How far two renderings of the same page at different angles lie apart: the mean
// brightness of blocks of pixels compared, since a turned page places its glyphs a
// fraction of a pixel apart from a turned picture. The largest and the mean difference.
struct BlockDifference {
    // Both start at the worst value, so pictures of different sizes, which are not compared at
    // all, fail every limit a test sets.
    double largest = 255;
    double mean = 255;
};

BlockDifference blockDifference(const Picture& a, const Picture& b) {
    constexpr int block = 6;
    BlockDifference d;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return d;
    // Averages the first channel only, which is the brightness itself for black and grey content.
    auto brightness = [block](const Picture& p, int bx, int by) {
        double sum = 0;
        for (int y = by; y < by + block; ++y)
            for (int x = bx; x < bx + block; ++x) sum += p.at(x, y)[0];
        return sum / (block * block);
    };
    double total = 0;
    int blocks = 0;
    // From here on the pictures are known to match in size, so the worst value gives way to a real
    // maximum.
    d.largest = 0;
    // Only whole blocks count: of 125 columns, 20 blocks cover 120 and the last 5 are left out.
    // This also keeps the reads within the picture.
    for (int by = 0; by + block <= a.height; by += block)
        for (int bx = 0; bx + block <= a.width; bx += block) {
            double diff = std::abs(brightness(a, bx, by) - brightness(b, bx, by));
            d.largest = std::max(d.largest, diff);
            total += diff;
            ++blocks;
        }
    // A picture smaller than one block has nothing to average; this avoids a division by zero.
    d.mean = blocks == 0 ? 0 : total / blocks;
    return d;
}

TEST(Stamps, RotationShowsEveryPageAtTheGivenAngleInPlaceOfItsOwn) {
    const struct {
        const char* file;
        int pages;
    } sources[] = {{"pdftex-4-pages.pdf", 4}, {"pypdf-rotated-4-pages.pdf", 4}};
    for (const auto& source : sources) {
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(std::string(source.file) + " -R" + std::to_string(angle));
            TempDir dir;
            copyInto(corpusDir() + "/" + source.file, dir.file("in.pdf"));
            RunResult r = runColvane("-Min.pdf -dout.pdf -R" + std::to_string(angle), dir.path());
            EXPECT_EQ(r.exitCode, source.pages) << r.out;
            expectValid(dir.file("out.pdf"), source.pages);
            std::string bytes = readFile(dir.file("out.pdf"));
            // Only the page tree root rotates.
            EXPECT_EQ(countOccurrences(bytes, "/Rotate"), 1u);
            EXPECT_NE(bytes.find("/Rotate " + std::to_string(angle) + "\r\n"), std::string::npos);
            std::vector<std::string> out = renderPages(dir.file("out.pdf"), dir.path());
            std::vector<std::string> in = renderPages(dir.file("in.pdf"), dir.path());
            ASSERT_EQ(out.size(), in.size());
            for (size_t i = 0; i < out.size(); ++i) {
                int own = rotationOf(dir.file("in.pdf"), static_cast<int>(i) + 1);
                // Stops if pdfinfo gave no angle: -1 would otherwise enter the calculation of the
                // turn below.
                ASSERT_GE(own, 0);
                EXPECT_EQ(rotationOf(dir.file("out.pdf"), static_cast<int>(i) + 1), angle);
                // The source as shown turned back to upright, then by the output's angle.
                Picture expected = turned(parsePicture(in[i]), angle - own);
                Picture shown = parsePicture(out[i]);
                BlockDifference d = blockDifference(shown, expected);
                // Two limits for two faults: the largest difference catches a small part out of
                // place, the mean a slight change over the whole page.
                EXPECT_LT(d.largest, 30) << "page " << i + 1;
                EXPECT_LT(d.mean, 3) << "page " << i + 1;
            }
        }
    }
}

// Symbol and ZapfDingbats draw through their own encoding: letters and dingbats show.
TEST(Stamps, SymbolAndDingbatsDrawTheirGlyphs) {
    struct S_case {
        const char* options;
        const char* baseFont;
    };
    const S_case cases[] = {
        {"-tabcd -Tf12 -Tx20 -Ty100 -Ts40", "/BaseFont /Symbol\r\n"},
        {"-t3456 -Tf13 -Tx20 -Ty100 -Ts40", "/BaseFont /ZapfDingbats\r\n"},
        {"-n -N0123 -Nf13 -Nx20 -Ny100 -Ns40", "/BaseFont /ZapfDingbats\r\n"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        // The page's content stream is empty, so all the ink measured below comes from the stamp.
        writeFile(dir.file("a.pdf"), buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                               {3,
                                                "<< /Type /Page /Parent 2 0 R "
                                                "/MediaBox [0 0 200 200] /Contents 4 0 R >>"},
                                               streamObject(4, "")},
                                              "/Root 1 0 R"));
        RunResult r = runColvane(std::string("-Ma.pdf -dout.pdf ") + c.options, dir.path());
        ASSERT_EQ(r.exitCode, 1) << r.out;
        expectValid(dir.file("out.pdf"), 1);
        const std::string bytes = readFile(dir.file("out.pdf"));
        const size_t font = bytes.find(c.baseFont);
        ASSERT_NE(font, std::string::npos);
        // Looks from /BaseFont to the end of the font's dictionary. An /Encoding there would
        // replace the built-in one, and the codes would no longer lead to these fonts' own glyphs.
        EXPECT_EQ(bytes.substr(font, bytes.find(">>", font) - font).find("/Encoding"),
                  std::string::npos);
        std::vector<std::string> pages = renderPages(dir.file("out.pdf"), dir.path());
        ASSERT_EQ(pages.size(), 1u);
        // Four glyphs of 40 points: far more ink than digits alone would leave.
        Extent e = inkExtent(parsePicture(pages[0]), {15, 90, 200, 150}, 200);
        EXPECT_GT(e.count, 20);
        // The ink must stretch over more than 60 points, so a single glyph drawn in place of the
        // row is not enough.
        EXPECT_GT((e.right - e.left) / pixelsPerPoint, 60);
    }
}

// Stamp positions count from the lower-left corner of what the page shows.
TEST(Stamps, PositionsCountFromTheCornerOfTheVisibleBox) {
    struct S_case {
        const char* what;
        std::string boxes;  // entries of the page or of its parent
        bool onParent;
        double width, height;
    };
    // Each box shows 400 by 300 points, though its corner lies elsewhere. For the CropBox from
    // (50.5, 200), a stamp at (10, 10) belongs at (60.5, 210) in page space.
    const std::vector<S_case> cases = {
        {"a MediaBox away from 0 0", "/MediaBox [100 100 500 400]", false, 400, 300},
        {"an inherited MediaBox", "/MediaBox [100 100 500 400]", true, 400, 300},
        {"a CropBox within the MediaBox", "/MediaBox [0 0 600 600] /CropBox [50.5 200 450.5 500]",
         false, 400, 300},
        {"a box given corner to corner the other way", "/MediaBox [500 400 100 100]", false, 400,
         300},
        {"an inherited CropBox", "/MediaBox [-100 -100 600 600] /CropBox [-40 -30 360 270]", true,
         400, 300},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The boxes go either to the page tree node or to the pages; the other string stays empty,
        // so an inherited box is not hidden by one on the page.
        const std::string parent = c.onParent ? c.boxes : "";
        const std::string own = c.onParent ? "" : c.boxes;
        writeFile(dir.file("a.pdf"),
                  buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                            {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 " + parent + " >>"},
                            {3, "<< /Type /Page /Parent 2 0 R " + own + " /Contents 4 0 R >>"},
                            {5, "<< /Type /Page /Parent 2 0 R " + own + " /Contents 4 0 R >>"},
                            streamObject(4, "")},
                           "/Root 1 0 R"));
        RunResult r =
            runColvane("-Ma.pdf -dout.pdf -n -N01 -Ns20 -tStamp -Tx150 -Ty200 -Ts20", dir.path());
        ASSERT_EQ(r.exitCode, 2) << r.out;
        expectValid(dir.file("out.pdf"), 2);
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            // Measured from the CropBox, the stamps have the same coordinates in every case, which
            // is why the expected positions below are constants.
            PageWords words = wordsOfPage(dir.file("out.pdf"), page, true);
            EXPECT_NEAR(words.width, c.width, 0.5);
            EXPECT_NEAR(words.height, c.height, 0.5);
            expectWordAt(words, std::to_string(page), 10, 10, 20);
            expectWordAt(words, "Stamp", 150, 200, 20);
        }
    }
}

// A page whose own fonts are named /F255 or /F256 keeps them; the stamp fonts take other
// names, so that no key stands twice.
TEST(Stamps, StampFontsTakeNamesThePageDoesNotUse) {
    const std::string body = "BT /F255 20 Tf 20 100 Td (Body) Tj /F256 20 Tf (Two) Tj ET";
    struct S_case {
        const char* what;
        std::string resources;
        std::vector<FixtureObject> extra;
    };
    // The second case also occupies /F255_1, so a new name made by adding a suffix must be checked
    // against the dictionary too.
    const std::vector<S_case> cases = {
        {"a direct font dictionary",
         "/Resources << /ProcSet [/PDF /Text] /Font << /F255 5 0 R /F256 6 0 R >> >>",
         {}},
        {"a font dictionary shared by reference",
         "/Resources << /ProcSet [/PDF /Text] /Font 7 0 R >>",
         {{7, "<< /F255 5 0 R /F256 6 0 R /F255_1 6 0 R >>"}}},
        {"resources by reference",
         "/Resources 8 0 R",
         {{8, "<< /ProcSet [/PDF /Text] /Font << /F256 6 0 R /F255 5 0 R >> >>"}}},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both pages have the same resources entry, so in the cases with a reference they share
        // one object, and the names chosen must hold for both.
        std::vector<FixtureObject> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 300 200] >>"},
            {3, "<< /Type /Page /Parent 2 0 R " + c.resources + " /Contents 4 0 R >>"},
            {9, "<< /Type /Page /Parent 2 0 R " + c.resources + " /Contents 4 0 R >>"},
            streamObject(4, body),
            {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
            {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}};
        objects.insert(objects.end(), c.extra.begin(), c.extra.end());
        TempDir dir;
        writeFile(dir.file("a.pdf"), buildPdf(objects, "/Root 1 0 R"));
        RunResult r = runColvane("-Ma.pdf -dout.pdf -n -N01 -tStamp -Tx150 -Ty150", dir.path());
        ASSERT_EQ(r.exitCode, 2) << r.out;
        expectValid(dir.file("out.pdf"), 2);
        // The words come from top to bottom: the stamp at 150, the body at 100, the number at 10.
        EXPECT_EQ(pageTexts(dir.file("out.pdf")),
                  (std::vector<std::string>{"StampBodyTwo1", "StampBodyTwo2"}));
        // The page's own fonts draw its text, Helvetica the stamps.
        const std::string fonts = fontsOf(dir.file("out.pdf"));
        for (const char* font : {"Times-Roman ", "Courier ", "Helvetica "})
            EXPECT_NE(fonts.find(font), std::string::npos) << fonts;
        // Stamped again: the first stamps' fonts are the page's own now.
        RunResult again =
            runColvane("-Mout.pdf -dagain.pdf -n -N05 -tMore -Tx150 -Ty100 -Tf8", dir.path());
        ASSERT_EQ(again.exitCode, 2) << again.out;
        expectValid(dir.file("again.pdf"), 2);
        // "15" is the old number 1 and the new number 5, both at (10, 10), not fifteen; the second
        // page has 2 and 6. Both sets of stamps must still be readable after the second run.
        EXPECT_EQ(pageTexts(dir.file("again.pdf")),
                  (std::vector<std::string>{"StampBodyTwo15More", "StampBodyTwo26More"}));
        EXPECT_NE(fontsOf(dir.file("again.pdf")).find("Courier "), std::string::npos);
    }
}

}  // namespace
}  // namespace colvane::test

/*
 * Takes C_pdfObject from object text to entries and stream bytes, from entries and stream bytes to
 * written text, and from stored bytes through filters and predictors to decoded data. The object
 * stream tests go one step further: readObjectStreamHeader turns decoded data into member ranges,
 * and memberValue cuts a value out of one. Tests of decoding alone build the object with addEntry
 * and appendStreamData, while the others parse it from text. The tests share no state, and many
 * walk a local table whose text or name is printed when a row fails.
 */
#include "syntax/pdfObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/deflate.h"
#include "syntax/objectReader.h"

namespace colvane {
namespace {

// With readStream false the constructor still finds where the data start and what /Length says,
// but leaves the stream data empty.
C_pdfObject parse(const std::string& text, const S_keyDef* table, bool readStream = true) {
    return C_pdfObject(text.data(), text.size(), table, readStream);
}

using test::deflated;

// Starts from a string that already holds text, so an appendBody that cleared or overwrote its
// argument would fail here. The 6 is the length of that marker, which is cut off again before the
// body is returned.
std::string written(const C_pdfObject& object) {
    std::string out = "(kept)";
    EXPECT_TRUE(object.appendBody(out));
    EXPECT_EQ(out.compare(0, 6, "(kept)"), 0);  // appended, not replaced
    return out.substr(6);
}

// Reduces the entries to name and value pairs in their stored order, so one comparison covers
// names, values, order and count. The key number of an entry is not part of it.
std::vector<std::pair<std::string, std::string>> entriesOf(const C_pdfObject& o) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : o.entries()) out.emplace_back(e.name, e.value);
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The key table passed to the parser decides what is kept: /Type survives under trailerKeys and is
// dropped under streamKeys. Dropped keys must still have their values skipped correctly, or the
// keys after them would be misread.
TEST(PdfObjectParse, KeepsRecognisedKeysInOrder) {
    struct Case {
        std::string text;
        const S_keyDef* table;
        int32_t number;
        Entries entries;
        std::string stream;
    };
    // In the first row /Length 12 covers exactly the twelve letters, so the line end before
    // "endstream" stays out of the data. Values are kept as raw text: the array keeps its brackets
    // and the nested dictionary its angle brackets.
    const Case cases[] = {
        {"5 0 obj\r\n<</Type/XRef/Size 9/W[1 2 1]/Length 12>>\r\nstream\r\nABCDEFGHIJKL\r\n"
         "endstream\r\nendobj",
         trailerKeys, 5,
         Entries{{"/Type", "/XRef"}, {"/Size", "9"}, {"/W", "[1 2 1]"}, {"/Length", "12"}},
         "ABCDEFGHIJKL"},
        {"1 0 obj << /Foo (a/b) /Length 3 >>\nstream\nxyz\nendstream endobj", streamKeys, 1,
         Entries{{"/Length", "3"}}, "xyz"},
        // Keys of nested dictionaries and arrays are not ours.
        {"2 0 obj << /Res << /Length 9 >> /A [/Length 8] /N 4 >> endobj", streamKeys, 2,
         Entries{{"/N", "4"}}, ""},
        // A line break between an unknown key and its value.
        {"3 0 obj << /Foo\ntrue\n/Length 2 >>\nstream\nab\nendstream\nendobj", streamKeys, 3,
         Entries{{"/Length", "2"}}, "ab"},
        {"4 0 obj\n<</Type/ObjStm/N 2/First 9/Filter/FlateDecode/DecodeParms<</Columns 4>>>>\n"
         "endobj",
         streamKeys, 4,
         Entries{{"/N", "2"},
                 {"/First", "9"},
                 {"/Filter", "/FlateDecode"},
                 {"/DecodeParms", "<</Columns 4>>"}},
         ""},
        {"6 0 obj << /Size 3 /XRefStm 1234 /Prev 99 >> endobj", trailerKeys, 6,
         Entries{{"/Size", "3"}, {"/XRefStm", "1234"}, {"/Prev", "99"}}, ""},
    };
    // A row without a stream expects empty stream data and is still well formed.
    for (const auto& c : cases) {
        C_pdfObject o = parse(c.text, c.table);
        EXPECT_TRUE(o.wellFormed()) << c.text;
        EXPECT_EQ(o.objectNumber(), c.number) << c.text;
        EXPECT_EQ(entriesOf(o), c.entries) << c.text;
        EXPECT_EQ(o.streamData(), c.stream) << c.text;
    }
}

// Offsets count from the first byte of the text. In the first row "1 0 obj" takes 7 bytes,
// "<</Length 3>>" 13 and "stream" 6, which makes 26; CR and LF add two, so the data start at 28.
// With a single line-end byte they start at 27.
TEST(PdfObjectParse, StreamStartLengthAndReference) {
    struct Case {
        std::string text;
        bool readStream;
        // -1 where the object has no stream.
        int64_t start;
        // For a reference this is its first number, so "12 0 R" gives 12 and the reference flag
        // tells the caller that it is an object number.
        int64_t declared;
        bool reference;
        std::string stream;
    };
    // The length decides where the data end, not the line end: "bc" and a CR under /Length 3 keep
    // the CR as the third byte. White space between the parts of a reference may be line breaks,
    // tabs or a comment running from the percent sign to the line end.
    const Case cases[] = {
        {"1 0 obj<</Length 3>>stream\r\nabc\r\nendstream endobj", true, 28, 3, false, "abc"},
        {"1 0 obj<</Length 3>>stream\nabc\nendstream endobj", true, 27, 3, false, "abc"},
        {"1 0 obj<</Length 3>>stream\nabc\nendstream endobj", false, 27, 3, false, ""},
        // A CR alone ends the keyword's line: the data start right after it.
        {"1 0 obj<</Length 3>>stream\rabc\rendstream endobj", true, 27, 3, false, "abc"},
        {"1 0 obj<</Length 3>>stream\r\nbc\rendstream endobj", true, 28, 3, false, "bc\r"},
        {"1 0 obj<</Length 12 0 R>>stream\nabc\nendstream endobj", true, 32, 12, true,
         "abc\nendstrea"},  // an unresolved length is taken as a byte count
        {"1 0 obj<</Length 0>>stream\nendstream endobj", true, 27, 0, false, ""},
        // A reference laid out otherwise is one too, not a length of its first number.
        {"1 0 obj<</Length 12\n0\nR>>stream\nabc\nendstream endobj", true, 32, 12, true,
         "abc\nendstrea"},
        {"1 0 obj<</Length 1 %c\r\n0\tR>>stream\nabc\nendstream endobj", true, 35, 1, true, "a"},
        {"1 0 obj<</Length %c\n3>>stream\nabc\nendstream endobj", true, 30, 3, false, "abc"},
        {"1 0 obj<</Length 3>> endobj", true, -1, 3, false, ""},
    };
    for (const auto& c : cases) {
        C_pdfObject o = parse(c.text, streamKeys, c.readStream);
        EXPECT_EQ(o.streamStart(), c.start) << c.text;
        EXPECT_EQ(o.declaredLength(), c.declared) << c.text;
        EXPECT_EQ(o.lengthIsReference(), c.reference) << c.text;
        EXPECT_EQ(o.streamData(), c.stream) << c.text;
    }
}

// Parsing has already taken 8 bytes here, because the 8 of "8 0 R" is used as a count until it is
// resolved. takeStream must therefore replace the data, not append to them. It gets the text again
// and cuts from the start that parsing recorded.
TEST(PdfObjectParse, TakeStreamLoadsResolvedLength) {
    std::string text = "7 0 obj<</Length 8 0 R>>stream\nabcdef\nendstream\nendobj";
    C_pdfObject o = parse(text, streamKeys);
    ASSERT_TRUE(o.lengthIsReference());
    o.takeStream(text.data(), text.size(), 6);
    EXPECT_EQ(o.streamData(), "abcdef");
    o.takeStream(text.data(), text.size(), 1 << 20);  // bounded by the text
    // An oversized length runs to the end of the text, through "endstream" and "endobj":
    // takeStream does not look for the keyword.
    EXPECT_EQ(o.streamData(), text.substr(static_cast<size_t>(o.streamStart())));
}

// An object that is not well formed has no entries either, even where /Length 3 could be read
// before the text broke off.
TEST(PdfObjectParse, WithoutEndobjIsNotWellFormed) {
    const std::string texts[] = {"1 0 obj << /Length 3 >> endob", "", "1 0 obj << /Length 3"};
    for (const auto& t : texts) {
        C_pdfObject o = parse(t, streamKeys);
        EXPECT_FALSE(o.wellFormed()) << t;
        EXPECT_TRUE(o.entries().empty()) << t;
    }
    // "endobj" beyond the given length does not count.
    std::string t = "1 0 obj << >> endobj";
    // The last "b" is still in the buffer but outside the length passed, so a parser that read
    // past its length would find the keyword and fail this check.
    EXPECT_FALSE(C_pdfObject(t.data(), t.size() - 1, streamKeys, false).wellFormed());
}

// Entries are written one to a line in the order they were added, and each part of the body ends
// in CR LF.
TEST(PdfObjectWrite, OutputSyntax) {
    C_pdfObject empty;
    // Without stream data neither a /Length nor the stream keywords are written.
    EXPECT_EQ(written(empty), "\r\n<<\r\n>>\r\n");

    C_pdfObject font;
    const std::pair<const char*, const char*> keys[] = {{"/Type", "/Font"},
                                                        {"/BaseFont", "/Helvetica"},
                                                        {"/Subtype", "/Type1"},
                                                        {"/Encoding", "/WinAnsiEncoding"}};
    // The value's length is passed separately, so addEntry need not depend on a terminating NUL.
    for (auto [k, v] : keys) font.addEntry(k, v, std::strlen(v), 0);
    EXPECT_EQ(written(font),
              "\r\n<<\r\n/Type /Font\r\n/BaseFont /Helvetica\r\n/Subtype /Type1\r\n"
              "/Encoding /WinAnsiEncoding\r\n>>\r\n");

    // No /Length entry is added: the writer derives it from the stored data, here 3 + 3 = 6 bytes
    // from two appends.
    C_pdfObject content;
    content.appendStreamData("BT ", 3);
    // The explicit length keeps the leading NUL, at which a plain C string would end. The
    // temporary string lives until the call returns.
    content.appendStreamData(std::string("\0ET", 3).data(), 3);
    // The expected text also holds a NUL, so its length is given: 21 bytes up to the close of the
    // dictionary, 8 for the stream line, 6 of data and 13 for the closing line make 48.
    EXPECT_EQ(written(content), std::string("\r\n<<\r\n/Length 6\r\n>>\r\nstream\r\nBT "
                                            "\0ET\r\nendstream\r\n",
                                            48));
}

// The filter value may be a name, a short name or an array. A name that merely begins like a known
// one is refused, and when a later filter of a chain fails, the output of the earlier ones is not
// handed out.
TEST(PdfObjectStream, FilterRecognition) {
    const std::string plain(100000, 'q');  // far larger than the compressed input
    const std::string packed = deflated(plain);
    // The last outcome asks just for a result that differs from the plain text, since deflated
    // bytes read as LZW codes give nothing worth fixing in a test.
    enum Outcome { plainData, nothing, otherData };
    struct Case {
        std::string filter;
        Outcome outcome;
    };
    const Case cases[] = {
        {"/FlateDecode", plainData},
        {"/FlateDecode>>", plainData},  // "/Filter/FlateDecode>>" as a parsed value holds it
        {"[/FlateDecode]", plainData},
        {"[ /FlateDecode ]", plainData},
        {"/Fl", plainData},
        {"[/Crypt /FlateDecode]", plainData},         // decryption is done before
        {"[/FlateDecode /ASCIIHexDecode]", nothing},  // "q" is no hexadecimal digit
        {"/LZWDecode", otherData},                    // zlib bytes read as LZW codes
        {"/FlateDecodeX", nothing},
        {"/DCTDecode", nothing},
    };
    for (const auto& c : cases) {
        C_pdfObject o;
        o.addEntry("/Filter", c.filter.data(), c.filter.size(), keyFilter);
        o.appendStreamData(packed.data(), packed.size());
        const std::string got = o.getStreamData(true);
        if (c.outcome == otherData)
            EXPECT_NE(got, plain) << c.filter;
        else
            EXPECT_EQ(got, c.outcome == plainData ? plain : std::string()) << c.filter;
        // The stored bytes come back unchanged for every filter, which also shows that the
        // decoding just before did not alter them.
        EXPECT_EQ(o.getStreamData(false), packed) << c.filter;
    }
}

// The filter is the last key and touches the closing brackets, so its parsed value has to be
// recognised without a blank after the name. /Length is taken from the packed size because
// compressed bytes may hold line ends or NULs.
TEST(PdfObjectStream, ParsedFilterWithoutBlankBeforeClose) {
    const std::string packed = deflated("hello");
    std::string text = "3 0 obj<</Length " + std::to_string(packed.size()) +
                       "/Filter/FlateDecode>>stream\n" + packed + "\nendstream\nendobj";
    C_pdfObject o = parse(text, streamKeys);
    EXPECT_EQ(o.getStreamData(true), "hello");
}

TEST(PdfObjectStream, DamagedDeflateKeepsDecodedPrefix) {
    std::string plain;
    // Changing numbers keep the text from shrinking to almost nothing, so half of the compressed
    // bytes still decode to a real part of it.
    for (int i = 0; i < 20000; ++i) plain += std::to_string(i) + " ";
    std::string packed = deflated(plain);
    C_pdfObject truncated;
    truncated.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
    truncated.appendStreamData(packed.data(), packed.size() / 2);
    std::string got = truncated.getStreamData(true);
    // Three checks together define the prefix: something was decoded, less than the whole, and
    // what came out matches the start of the plain text byte for byte.
    EXPECT_FALSE(got.empty());
    EXPECT_LT(got.size(), plain.size());
    EXPECT_EQ(plain.compare(0, got.size(), got), 0);

    C_pdfObject garbage;
    garbage.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
    // The first byte, 0x6E, names no compression method that zlib knows, so inflating fails in the
    // header and there is no prefix to keep.
    garbage.appendStreamData("not zlib at all", 15);
    EXPECT_EQ(garbage.getStreamData(true), "");
}

// Under predictors 10 to 15 every row starts with a byte naming its own filter type, and that byte
// decides, not the predictor number: the second case mixes types 0 and 1 under predictor 12. TIFF
// rows have no such byte.
TEST(PdfObjectStream, UndoesPredictors) {
    struct Case {
        const char* name;
        std::string parms;
        // The bytes as they stand after inflating; the loop deflates them first.
        std::string encoded;
        std::string decoded;
    };
    // The two 16 bit cases differ in the carry. PNG adds byte by byte, so 01 FF followed by 00 01
    // gives 01 00, the carry out of the low byte being lost. TIFF adds whole samples, so 00FF +
    // 0002 gives 0101. Literals that contain a NUL are given with their length, or they would be
    // cut there.
    const Case cases[] = {
        {"none", "<</Predictor 1/Columns 3>>", "\x01\x02\x03", "\x01\x02\x03"},
        {"png none+sub", "<</Predictor 12/Columns 3>>",
         std::string("\x00\x01\x02\x03\x01\x01\x01\x01", 8), "\x01\x02\x03\x01\x02\x03"},
        {"png up", "<</Predictor 12/Columns 2>>", std::string("\x02\x05\x06\x02\x01\x01", 6),
         "\x05\x06\x06\x07"},
        {"png average", "<< /Predictor 13 /Columns 2 >>",
         std::string("\x00\x04\x08\x03\x02\x02", 6),
         "\x04\x08\x04\x08"},  // (0+4)/2+2=4, (4+8)/2+2=8
        {"png paeth", "<</Predictor 14/Columns 2>>", std::string("\x00\x0A\x14\x04\x01\x01", 6),
         "\x0A\x14\x0B\x15"},  // a=0,b=10,c=0 -> 10; a=11,b=20,c=10 -> p=21 -> b=20
        {"png sub rgb", "<</Predictor 15/Columns 2/Colors 3>>",
         std::string("\x01\x01\x02\x03\x01\x01\x01", 7), "\x01\x02\x03\x02\x03\x04"},
        {"png 16 bit", "<</Predictor 11/Columns 2/BitsPerComponent 16>>",
         std::string("\x01\x01\xFF\x00\x01", 5), std::string("\x01\xFF\x01\x00", 4)},
        {"png partial row", "<</Predictor 12/Columns 4>>", std::string("\x01\x01\x01", 3),
         "\x01\x02"},
        {"png wraps", "<</Predictor 10/Columns 2>>", std::string("\x01\xFF\x02", 3),
         std::string("\xFF\x01", 2)},
        {"png in array", "[<</Predictor 12/Columns 1>>]", std::string("\x02\x05\x02\x01", 4),
         "\x05\x06"},
        {"tiff 8 bit", "<</Predictor 2/Columns 3>>", "\x01\x01\x01\x02\x02\x02",
         "\x01\x02\x03\x02\x04\x06"},
        {"tiff rgb", "<</Predictor 2/Columns 2/Colors 2>>", "\x01\x02\x01\x01", "\x01\x02\x02\x03"},
        {"tiff 4 bit", "<</Predictor 2/Columns 4/BitsPerComponent 4>>", "\x11\x1F",
         "\x12\x32"},  // 1,1,1,F -> 1,2,3,2 (mod 16)
        {"tiff 16 bit", "<</Predictor 2/Columns 2/BitsPerComponent 16>>",
         std::string("\x00\xFF\x00\x02", 4), std::string("\x00\xFF\x01\x01", 4)},
    };
    for (const auto& c : cases) {
        const std::string packed = deflated(c.encoded);
        C_pdfObject o;
        o.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
        o.addEntry("/DecodeParms", c.parms.data(), c.parms.size(), keyDecodeParms);
        o.appendStreamData(packed.data(), packed.size());
        EXPECT_EQ(o.getStreamData(true), c.decoded) << c.name;
    }
}

TEST(PdfObjectStream, XrefStreamWithPredictorFromParsedText) {
    // Two rows of /W [1 2 1] with the PNG Up predictor, as cross-reference streams come.
    const std::string rows =
        std::string("\x02\x01\x00\x10\x00", 5) + std::string("\x02\x00\x00\x20\x00", 5);
    const std::string packed = deflated(rows);
    std::string text =
        "9 0 obj\r\n<</DecodeParms<</Columns 4/Predictor 12>>/Filter/FlateDecode"
        "/Length " +
        std::to_string(packed.size()) + "/Size 3/Type/XRef/W[1 2 1]>>stream\r\n" + packed +
        "\r\nendstream\r\nendobj";
    // Parsed with trailerKeys, which must therefore keep the filter, its parameters and the length
    // along with the trailer's own keys.
    C_pdfObject o = parse(text, trailerKeys);
    // The leading 2 of each row is removed and the second row is added to the first: 01+00, 00+00,
    // 10+20 and 00+00 give 01 00 30 00.
    EXPECT_EQ(o.getStreamData(true), std::string("\x01\x00\x10\x00\x01\x00\x30\x00", 8));
}

// The value of object `number` in a decoded object stream, as the cache takes it.
bool extractMember(const std::string& data, int64_t first, int32_t number, std::string& out) {
    // Cleared first, so a number that is not listed leaves an empty value and not the caller's old
    // one.
    out.clear();
    std::vector<S_streamMember> members;
    // With the largest possible pair count, the header is bounded by `first` and the data alone.
    if (!readObjectStreamHeader(data, first, INT64_MAX, members)) return false;
    for (const S_streamMember& member : members)
        if (member.number == number) return memberValue(data, member, out);
    return false;
}

// Offsets count from 17, where the values begin. Object 7 at 17+6 and object 5 at 17+0 are kept
// and sorted by start; object 9 would begin at 116, past the 26 bytes, and is dropped like the
// pair numbered 0.
TEST(PdfObjectStream, HeaderListsMembersInOrderOfTheirStarts) {
    // Listed out of order, one pair with object number 0, one offset past the data.
    const std::string data = "7 6 5 0 0 2 9 99 x (a) [b]";
    std::vector<S_streamMember> members;
    ASSERT_TRUE(readObjectStreamHeader(data, 17, INT64_MAX, members));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].number, 5);
    EXPECT_EQ(members[0].begin, 17u);
    // A member reaches to the start of the next one, and the last to the end of the data.
    EXPECT_EQ(members[0].end, 23u);
    EXPECT_EQ(members[1].number, 7);
    EXPECT_EQ(members[1].begin, 23u);
    EXPECT_EQ(members[1].end, data.size());
    std::string value;
    EXPECT_TRUE(memberValue(data, members[0], value));
    // The range 17 to 23 includes the blank before the next member; memberValue trims it.
    EXPECT_EQ(value, "x (a)");
    EXPECT_TRUE(memberValue(data, members[1], value));
    EXPECT_EQ(value, "[b]");
    // A header that claims fewer pairs is read no further.
    ASSERT_TRUE(readObjectStreamHeader(data, 17, 1, members));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].number, 7);
    // One past the end of the data is refused, and the list still filled by the call before must
    // come back empty.
    EXPECT_FALSE(readObjectStreamHeader(data, static_cast<int64_t>(data.size()) + 1, 5, members));
    EXPECT_TRUE(members.empty());
}

TEST(PdfObjectStream, ExtractsObjectFromObjectStream) {
    // Header "10 0 11 15 12 31" padded to /First 17.
    std::string data = "10 0 11 15 12 31 ";
    data += "<</A 1>>       ";   // object 10 at 17+0, padded to 15 bytes
    data += "[1 2 3]         ";  // object 11 at 17+15, padded to 16 bytes
    data += "(twelve)\n";        // object 12 at 17+31
    // Guards the hand-counted padding above: if it were off, the offsets in the header would point
    // into the wrong values.
    ASSERT_EQ(data.substr(17 + 31, 8), "(twelve)");
    const std::string packed = deflated(data);
    C_pdfObject o;
    o.addEntry("/First", "17", 2, keyFirst);
    o.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
    o.appendStreamData(packed.data(), packed.size());
    struct Case {
        int32_t number;
        bool found;
        std::string text;
    };
    const Case cases[] = {
        {12, true, "(twelve)"}, {10, true, "<</A 1>>"}, {11, true, "[1 2 3]"},
        {13, false, ""},        {0, false, ""},         {31, false, ""},  // offsets are not numbers
    };
    const std::string decoded = o.getStreamData(true);
    for (const auto& c : cases) {
        // Shows that a failed lookup empties the output.
        std::string out = "stale";
        EXPECT_EQ(extractMember(decoded, 17, c.number, out), c.found) << c.number;
        EXPECT_EQ(out, c.text) << c.number;
    }
}

// The lookup must fail without reading outside the data, whether the header itself is refused or
// it just yields no such member. In the first row the value would begin at 6 + 100 = 106 in a text
// of 9 bytes.
TEST(PdfObjectStream, ObjectStreamBoundsChecked) {
    struct Case {
        std::string data;
        int64_t first;
        int32_t number;
    };
    const Case cases[] = {
        {"5 100 (x)", 6, 5},               // offset beyond the data
        {"5 0", 50, 5},                    // /First beyond the data
        {"5 0 (x)", -1, 5},  {"5", 1, 5},  // no offset
        {"", 0, 5},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_FALSE(extractMember(c.data, c.first, c.number, out)) << c.data;
    }
}

}  // namespace
}  // namespace colvane

// Finding the strings and the stream of an object text, decoding and re-encoding
// strings, and the crypt of whole object texts with a handler's key.
#include "security/objectCrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "security/documentCrypt.h"
#include "security/encryptionDictionary.h"
#include "security/outputSecurity.h"
#include "security/securitySupport.h"
#include "syntax/xrefTable.h"

namespace colvane {
namespace {

// `open` and `close` are the offsets of the two delimiters, both included in the span, hence the +
// 1. For "1 0 obj [() <>]" the first string has open 9 and close 10, which gives "()".
std::vector<std::string> spans(const std::string& text) {
    S_objectScan scan = scanObjectText(text.data(), text.size());
    std::vector<std::string> out;
    for (const S_stringSpan& s : scan.strings)
        out.push_back(text.substr(s.open, s.close - s.open + 1));
    return out;
}

TEST(ObjectScan, StringsFoundWithTheirExtent) {
    // The rows fix where a string starts and ends. "<<" does not open a hex string, a backslash
    // pair leaves the following parenthesis free to close, and balanced inner parentheses stay
    // inside. Text in a comment is skipped, scanning stops at endobj, and a string that never
    // closes yields no span. A missing object header does not prevent the scan.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> strings;
    } cases[] = {
        {"none", "1 0 obj << /Type /Page /Kids [2 0 R] >> endobj", {}},
        {"empty strings", "1 0 obj [() <>] endobj", {"()", "<>"}},
        {"dictionary is no string", "1 0 obj <</A<</B 1>>>> endobj", {}},
        {"escaped parenthesis", "1 0 obj (a\\)b) endobj", {"(a\\)b)"}},
        {"nested parentheses", "1 0 obj (a (b (c)) d) endobj", {"(a (b (c)) d)"}},
        {"escaped backslash before parenthesis",
         "1 0 obj [(a\\\\) (b)] endobj",
         {"(a\\\\)", "(b)"}},
        {"comment with a parenthesis", "1 0 obj << % (not a string\n/A (yes) >> endobj", {"(yes)"}},
        {"keyword inside a string",
         "1 0 obj << /A (stream endobj) /B <41> >> endobj",
         {"(stream endobj)", "<41>"}},
        {"hex with blanks", "1 0 obj < 41 4 > endobj", {"< 41 4 >"}},
        {"strings after endobj", "1 0 obj (a) endobj (b)", {"(a)"}},
        {"unterminated literal", "1 0 obj [(a) (b", {"(a)"}},
        {"no header", "<< /T (x) >>", {"(x)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(spans(c.text), c.strings) << c.what;
}

TEST(ObjectScan, HeaderStreamAndLength) {
    // The /Length 9 inside /DecodeParms belongs to a nested dictionary and must not replace the
    // outer 5. The CR LF after the stream keyword is not data, so dataStart points at the 'a'.
    const std::string direct =
        "12 3 obj\r\n<< /Length 5 /DecodeParms << /Length 9 >> "
        ">>\r\nstream\r\nabcde\r\nendstream\r\nendobj";
    S_objectScan s = scanObjectText(direct.data(), direct.size());
    EXPECT_TRUE(s.headerFound);
    EXPECT_EQ(s.number, 12);
    EXPECT_EQ(s.generation, 3);
    ASSERT_TRUE(s.hasStream);
    EXPECT_TRUE(s.directLength);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(direct.substr(s.dataStart, 5), "abcde");

    const std::string reference = "4 0 obj<</Length 8 0 R/Type/XRef>>stream\nxyz\nendstream endobj";
    s = scanObjectText(reference.data(), reference.size());
    EXPECT_FALSE(s.directLength);
    EXPECT_EQ(s.lengthReference, 8);
    EXPECT_TRUE(s.crossReferenceStream);
    EXPECT_EQ(reference.substr(s.dataStart, 3), "xyz");

    // A length given by reference, however its parts are separated, is no direct length
    // of its first number.
    for (const std::string layout : {"8\n0\nR", "8\r\n0\r\nR", "8 % note\n0\tR", "%x\n8 0 R"}) {
        // The value span runs from the first digit of the reference through the R. A comment ahead
        // of it, as in the last layout, stays outside, while one between its parts stays inside.
        // Code that replaces the value by these offsets thus removes the whole reference.
        const std::string text = "4 0 obj<</Length " + layout + ">>stream\nxyz\nendstream endobj";
        s = scanObjectText(text.data(), text.size());
        EXPECT_FALSE(s.directLength) << layout;
        EXPECT_EQ(s.lengthReference, 8) << layout;
        EXPECT_EQ(text.substr(s.lengthValueStart, s.lengthValueEnd - s.lengthValueStart),
                  layout.substr(layout.find('8')))
            << layout;
    }

    // A nested /Type /XRef does not make the object a cross-reference stream.
    const std::string nested = "4 0 obj << /A << /Type /XRef >> >> endobj";
    EXPECT_FALSE(scanObjectText(nested.data(), nested.size()).crossReferenceStream);
}

TEST(ObjectScan, StreamLengthWhenLengthIsWrongOrUnknown) {
    // A stated length holds when endstream follows the data it covers; this is why 13 is kept
    // although the data themselves begin with "endstream". Lengths 99 and 2 fail that, so the
    // result is the distance to endstream without the line end before it, 6 for "abcdef". If the
    // text stops inside the data, what remains is the length.
    const struct {
        const char* what;
        std::string text;
        lengthResolver resolve;
        size_t expected;
    } cases[] = {
        {"direct", "1 0 obj << /Length 3 >> stream\nabc\nendstream endobj", nullptr, 3},
        {"resolved", "1 0 obj << /Length 7 0 R >> stream\nabcd\nendstream endobj",
         [](int32_t n, int64_t& v) {
             // The resolver receives the object number from "/Length 7 0 R", hands the value back
             // through `v` and reports by its return value whether the number was found.
             v = n == 7 ? 4 : -1;
             return n == 7;
         },
         4},
        {"unresolved", "1 0 obj << /Length 7 0 R >> stream\r\nabcd\r\nendstream endobj", nullptr,
         4},
        {"too long", "1 0 obj << /Length 99 >> stream\nabcdef\nendstream endobj", nullptr, 6},
        {"too short", "1 0 obj << /Length 2 >> stream\nabcdef\nendstream endobj", nullptr, 6},
        {"text ends inside the data", "1 0 obj << /Length 40 >> stream\nabcdef", nullptr, 6},
        {"data hold endstream", "1 0 obj << /Length 13 >> stream\nendstream abc\nendstream endobj",
         nullptr, 13},
    };
    for (const auto& c : cases) {
        S_objectScan s = scanObjectText(c.text.data(), c.text.size());
        EXPECT_EQ(streamDataLength(c.text.data(), c.text.size(), s, c.resolve), c.expected)
            << c.what;
    }
}

TEST(StringSyntax, LiteralBodiesDecodeAsTheFormatReadsThem) {
    // An octal escape takes at most three digits, so \1234 is \123 ('S') followed by '4', and \777
    // (511) keeps its low eight bits, 0xff. A backslash before a line end removes both, whereas a
    // bare CR or CR LF becomes one LF. An unknown escape loses its backslash, as does a body
    // ending in one.
    const struct {
        std::string body;
        std::string bytes;
    } cases[] = {
        {"plain", "plain"},
        {"\\n\\r\\t\\b\\f\\(\\)\\\\", "\n\r\t\b\f()\\"},
        {"\\101\\60\\0x", std::string("A0\0x", 4)},
        {"\\1234", "S4"},
        {"\\777", "\xff"},
        {"a\\\nb\\\r\nc\\\rd", "abcd"},
        {"line\r\nend\rx", "line\nend\nx"},
        {"\\q", "q"},
        {"end\\", "end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeLiteralBody(c.body.data(), c.body.size()), c.bytes) << c.body;
    // Blanks are skipped and an odd last digit is completed with 0: 4a is 'J', 6B is 'k', and the
    // lone 7 becomes 70, 'p'.
    EXPECT_EQ(decodeHexBody("4a 6B7", 6), "Jkp");
    EXPECT_EQ(decodeHexBody("", 0), "");

    std::string escaped;
    // The explicit lengths keep the embedded NUL, which would otherwise end the string. Eight
    // bytes gain a backslash, so 12 become 20; the others are written raw. CR has to be escaped,
    // because a bare one would read back as LF.
    appendEscapedLiteral(escaped, std::string("(a)\\\b\t\n\f\r\0\x7f\xe9", 12));
    EXPECT_EQ(escaped, std::string("\\(a\\)\\\\\\b\\t\\n\\f\\r\0\x7f\xe9", 20));
    std::string hex;
    appendHexDigits(hex, "\x01\xab");
    EXPECT_EQ(hex, "01ab");
}

// A handler with a document key of its own: an output handler set up for a key of
// `keyLength` bytes, and the same key and cipher to decrypt what it encrypted.
struct KeyedHandler {
    // Members are constructed in declaration order, and `handler` is built from `table`, so
    // `table` must stay first.
    test::IdentifiedOutputTable table;
    C_outputSecurity handler{table};
    C_documentCrypt reader;
    explicit KeyedHandler(int32_t keyLength) {
        handler.setUserPassword("u");
        handler.setKeyLength(keyLength);
        // Password and key length must be set before this call, and the crypt object is copied out
        // after it, once the key exists. EXPECT is used because a fatal ASSERT cannot return from
        // a constructor.
        EXPECT_TRUE(handler.prepareOutput());
        reader = handler.crypt();
    }
    cryptResult decryptObject(int32_t number, int32_t generation, std::string& text) {
        return reader.decryptObjectText(number, generation, text, text.size(), lengthResolver(),
                                        false);
    }
};

TEST(ObjectCrypt, RoundTripRestoresEveryStringAndTheStream) {
    const std::string text =
        "7 0 obj\r\n<< /Title (Hello \\(world\\) \\101) /Id <00ff10> /Empty () /Hex <> "
        "/Nested << /Deep [(x) (y)] >> /Length 11 >>\r\nstream\r\nhello world\r\nendstream\r\n"
        "endobj";
    // Key lengths in bytes, that is 40, 56 and 128 bits.
    for (int32_t keyLength : {5, 7, 16}) {
        SCOPED_TRACE(keyLength);
        KeyedHandler k(keyLength);
        std::string work = text;
        ASSERT_EQ(k.handler.encryptObject(7, 0, work), cryptResult::done);
        EXPECT_NE(work, text);
        // Encrypted bytes may need escapes, which move everything behind them, so offsets have to
        // come from a new scan of the changed text.
        S_objectScan scan = scanObjectText(work.data(), work.size());
        // In order of appearance: Title, Id, Empty, Hex, and the two strings in the nested array.
        // The indexes below rely on this order.
        ASSERT_EQ(scan.strings.size(), 6u);
        // Empty strings stay as written; every string keeps its kind.
        EXPECT_EQ(work.substr(scan.strings[2].open, 2), "()");
        EXPECT_EQ(work.substr(scan.strings[3].open, 2), "<>");
        EXPECT_EQ(work[scan.strings[1].open], '<');
        ASSERT_EQ(k.decryptObject(7, 0, work), cryptResult::done);
        // The escapes may differ; the bytes do not.
        EXPECT_EQ(work.find("(Hello \\(world\\) A)"), text.find("(Hello"));
        EXPECT_NE(work.find("<00ff10>"), std::string::npos);
        // RC4 does not change the number of bytes, so the stream data keep their place between the
        // line ends and /Length 11 stays correct.
        EXPECT_NE(work.find("stream\r\nhello world\r\nendstream"), std::string::npos);
        EXPECT_EQ(work.size(), text.size() - 3);  // "\101" came back as "A"
    }
}

TEST(ObjectCrypt, EachObjectAndGenerationHasItsOwnKey) {
    KeyedHandler k(16);
    // The text has no "n g obj" header, so the object key can come only from the number and
    // generation passed in.
    const std::string plain = "(same bytes)";
    std::string a = plain;
    std::string b = plain;
    std::string c = plain;
    ASSERT_EQ(k.handler.encryptObject(5, 0, a), cryptResult::done);
    ASSERT_EQ(k.handler.encryptObject(6, 0, b), cryptResult::done);
    ASSERT_EQ(k.handler.encryptObject(5, 2, c), cryptResult::done);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    ASSERT_EQ(k.decryptObject(5, 2, c), cryptResult::done);
    EXPECT_EQ(c, plain);
}

// A reader needs the cross-reference data before it can find the encryption dictionary, so these
// streams stay clear. The exemption covers the whole object, including the /ID string in its
// dictionary.
TEST(ObjectCrypt, CrossReferenceStreamsAreExempt) {
    KeyedHandler k(5);
    const std::string text =
        "3 0 obj << /Type /XRef /Length 3 /ID [<01>] >> stream\nabc\nendstream endobj";
    std::string work = text;
    EXPECT_EQ(k.handler.encryptObject(3, 0, work), cryptResult::exempt);
    EXPECT_EQ(work, text);
}

TEST(ObjectCrypt, AStringThatGrowsWithEscapesComesBackWhole) {
    KeyedHandler k(16);
    // Bytes that RC4 turns into many escaped ones make the text grow.
    std::string body;
    for (int i = 0; i < 400; ++i) body += static_cast<char>('a' + i % 26);
    const std::string text = "9 1 obj (" + body + ") endobj";
    std::string work = text;
    ASSERT_EQ(k.handler.encryptObject(9, 1, work), cryptResult::done);
    EXPECT_NE(work, text);
    EXPECT_EQ(work.compare(0, 9, "9 1 obj ("), 0);
    EXPECT_EQ(work.compare(work.size() - 8, 8, ") endobj"), 0);
    ASSERT_EQ(k.decryptObject(9, 1, work), cryptResult::done);
    // The texts match exactly, not just in their decoded bytes, because the letters a to z need no
    // escapes when written back.
    EXPECT_EQ(work, text);
}

TEST(ObjectCrypt, BuffersAreRc4WithAFreshSchedule) {
    const unsigned char key[5] = {1, 2, 3, 4, 5};
    unsigned char buffer[16] = {0};
    EXPECT_EQ(cryptBuffer(buffer, sizeof buffer, key, sizeof key), 16u);
    // RFC 6229, the 40-bit key 0x0102030405 at offset 0.
    const unsigned char expected[16] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                                        0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16),
              std::string(reinterpret_cast<const char*>(expected), 16));
    // The second call restores the zeros only because it starts again at keystream byte 0. Had it
    // gone on from byte 16, the buffer would hold the XOR of two keystream parts.
    cryptBuffer(buffer, sizeof buffer, key, sizeof key);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16), std::string(16, '\0'));
}

TEST(EncryptionDictionary, EntriesReadFromTheDictionaryItself) {
    // Keys inside strings and nested dictionaries do not count; the first one does.
    const std::string text =
        "9 0 obj\r\n<< /Filter /Standard /CF << /V 4 /R 9 >> /O (\\(/V 7 /R 8\\)" +
        std::string(22, 'o') + ") /U <" + std::string(64, 'f') +
        "> /V 2 /V 3 % /R 5\r\n /R 3 /Length 128 /P 4294963392 >>\r\nendobj";
    // Decoys surround the real entries: /V 4 and /R 9 sit in the nested /CF, /V 7 and /R 8 in the
    // /O string, and /R 5 in a comment that ends at the CR. Of the two outer /V entries the first,
    // 2, counts. /P exceeds a signed 32-bit integer and is kept as written; as 32 signed bits it
    // would be -3904.
    S_encryptionDictionary d;
    ASSERT_TRUE(readEncryptionDictionary(text.data(), text.size(), d));
    EXPECT_EQ(d.filter, "/Standard");
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.revision, 3);
    EXPECT_EQ(d.lengthBits, 128);
    EXPECT_EQ(d.permissions, 4294963392LL);
    EXPECT_EQ(d.ownerEntry, "(/V 7 /R 8)" + std::string(22, 'o'));
    EXPECT_EQ(d.userEntry, std::string(32, '\xff'));
    EXPECT_TRUE(d.cryptFilters);
    // The dictionary as written, kept for an update that keeps the input's protection.
    EXPECT_EQ(d.text, text.substr(9, text.size() - 9 - 8));

    const std::string sparse = "<< /Filter/Standard/V 1 /Length 5 0 R>>";
    // `d` still holds the entries of the first dictionary, so the false flags below also show that
    // a read clears what an earlier one left.
    ASSERT_TRUE(readEncryptionDictionary(sparse.data(), sparse.size(), d));
    EXPECT_TRUE(d.hasVersion);
    EXPECT_FALSE(d.hasRevision);
    EXPECT_FALSE(d.hasLength);  // a reference is not a number
    EXPECT_FALSE(d.hasOwnerEntry);
    EXPECT_FALSE(d.cryptFilters);
    EXPECT_EQ(d.text, sparse);

    // Rejected are an empty text, a text without "<<", a dictionary that is not closed, and one
    // whose open string swallows the closing ">>".
    for (const std::string bad : {"", "/V 1", "<< /V 1", "<< /O (unclosed >>"})
        EXPECT_FALSE(readEncryptionDictionary(bad.data(), bad.size(), d)) << bad;
}

TEST(EncryptionDictionary, WrittenWithEscapedEntries) {
    S_outputEncryption e;
    e.filter = "/Standard";
    e.version = 1;
    e.revision = 2;
    e.lengthBits = 40;
    e.permissions = -40;
    // Eight special bytes and 24 letters make a 32-byte entry. The parentheses, backslash, CR and
    // LF must come out escaped, while NUL, 0x01 and 0xff are written raw; the explicit length 8
    // keeps the NUL.
    e.ownerEntry = std::string("(\\)\r\n\0\x01\xff", 8) + std::string(24, 'o');
    e.userEntry = std::string(32, 'u');
    EXPECT_EQ(encryptionDictionaryText(12, e),
              "12 0 obj\r\n<<\r\n/Filter /Standard\r\n/V 1\r\n/R 2\r\n/Length 40\r\n/O "
              "(\\(\\\\\\)\\r\\n" +
                  std::string("\0\x01\xff", 3) + std::string(24, 'o') + ")\r\n/U (" +
                  std::string(32, 'u') + ")\r\n/P -40\r\n>>\r\nendobj\r\n");
    // It reads back as the same entries.
    const std::string text = encryptionDictionaryText(12, e);
    S_encryptionDictionary d;
    ASSERT_TRUE(readEncryptionDictionary(text.data(), text.size(), d));
    EXPECT_EQ(d.ownerEntry, e.ownerEntry);
    EXPECT_EQ(d.userEntry, e.userEntry);
    EXPECT_EQ(d.permissions, -40);
}

}  // namespace
}  // namespace colvane

namespace colvane {
namespace {

// Texts made of PDF-looking pieces in random order, each in a buffer of its exact
// size, so that a read past the end shows under AddressSanitizer.
TEST(ObjectCrypt, ArbitraryTextsStayWithinTheirBytesAndRoundTrip) {
    const char* pieces[] = {"(",      ")",        "\\",        "<",        ">",           "<<",
                            ">>",     "[",        "]",         "/",        "%",           "\r",
                            "\n",     " ",        "0",         "7",        "R",           "obj",
                            "endobj", "stream\n", "endstream", "/Length ", "/Type /XRef", "\\(",
                            "\\\r\n", "\\0",      "ab",        "\xff"};
    const size_t count = sizeof pieces / sizeof pieces[0];
    // A fixed seed makes each run produce the same texts, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, and the shift drops the low bits, which repeat with short
    // periods in such a generator.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    KeyedHandler k(16);
    for (int round = 0; round < 3000; ++round) {
        // Every third round begins with a proper header; the others may have none, or one
        // assembled by chance.
        std::string text = round % 3 == 0 ? "5 0 obj " : "";
        const int n = static_cast<int>(next() % 40);
        for (int i = 0; i < n; ++i) text += pieces[next() % count];
        std::vector<char> exact(text.begin(), text.end());
        // An empty text is passed as a null pointer with size 0, which the scan, length and
        // dictionary functions must accept.
        const char* p = exact.empty() ? nullptr : exact.data();
        const S_objectScan scan = scanObjectText(p, exact.size());
        for (const S_stringSpan& s : scan.strings) {
            // Fatal, because the decoders below would otherwise read beyond the buffer. Both run
            // on each span whatever its kind, so they also meet bodies that do not suit them.
            ASSERT_LT(s.close, exact.size());
            (void)decodeLiteralBody(p + s.open + 1, s.close - s.open - 1);
            (void)decodeHexBody(p + s.open + 1, s.close - s.open - 1);
        }
        // Data start plus length may not pass the end of the text. If dataStart itself lay beyond
        // the end, the maximum would allow only a length of 0.
        EXPECT_LE(streamDataLength(p, exact.size(), scan, lengthResolver()) + scan.dataStart,
                  std::max(exact.size(), scan.dataStart));
        S_encryptionDictionary d;
        (void)readEncryptionDictionary(p, exact.size(), d);

        // Encrypting and decrypting gives back the bytes of every string and the stream.
        std::string work = text;
        if (k.handler.encryptObject(5, 0, work) != cryptResult::done) continue;
        if (k.decryptObject(5, 0, work) != cryptResult::done) continue;
        const S_objectScan before = scanObjectText(text.data(), text.size());
        const S_objectScan after = scanObjectText(work.data(), work.size());
        // Must hold before the loop, which uses the same index in both lists.
        ASSERT_EQ(after.strings.size(), before.strings.size()) << text;
        for (size_t i = 0; i < before.strings.size(); ++i) {
            const S_stringSpan& a = before.strings[i];
            const S_stringSpan& b = after.strings[i];
            // Compares decoded bytes, since writing a string back may spell its escapes
            // differently, for example "A" for "\101".
            auto bytesOf = [](const std::string& t, const S_stringSpan& s) {
                return s.literal ? decodeLiteralBody(t.data() + s.open + 1, s.close - s.open - 1)
                                 : decodeHexBody(t.data() + s.open + 1, s.close - s.open - 1);
            };
            EXPECT_EQ(bytesOf(work, b), bytesOf(text, a)) << text;
        }
    }
}

// The /Contents of a signature dictionary is stored clear in an encrypted file; the
// same key elsewhere is an ordinary string.
TEST(ObjectCrypt, SignatureContentsAreLeftOut) {
    // A string is exempt only as the direct value of /Contents in a dictionary that itself holds
    // /ByteRange. The two keys may come in either order, so the answer is not known until the
    // dictionary ends; in the last row it never closes, and the string stays ordinary. A nested
    // signature dictionary does not exempt the /Contents of the outer one, and after a name value
    // the next string is not taken instead.
    const struct {
        const char* text;
        std::vector<bool> exempt;
    } cases[] = {
        {"1 0 obj << /Type /Sig /Contents <00ff> /ByteRange [0 1 2 3] /M (D:2020) >> endobj",
         {true, false}},
        {"1 0 obj << /ByteRange [0 1 2 3] /Contents (abc) >> endobj", {true}},
        {"1 0 obj << /Contents (abc) /T (x) >> endobj", {false, false}},
        {"1 0 obj << /V << /Contents <00ff> /ByteRange [] >> /Contents (x) >> endobj",
         {true, false}},
        {"1 0 obj << /Contents /Name /T (x) /ByteRange [] >> endobj", {false}},
        {"1 0 obj >> >> << /ByteRange [] /Contents <00> endobj", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const S_objectScan scan = scanObjectText(c.text, std::strlen(c.text));
        std::vector<bool> exempt;
        for (const S_stringSpan& s : scan.strings) exempt.push_back(s.signatureContents);
        EXPECT_EQ(exempt, c.exempt);
    }
    std::string text = cases[0].text;
    // The callback replaces the bytes of each string it is given with "X". <00ff> survives because
    // the rewrite skips strings marked as signature contents, while /M changes and the text around
    // it moves up.
    rewriteObjectText(
        text, text.size(), scanObjectText(text.data(), text.size()),
        [](std::string& bytes) { bytes = "X"; }, lengthResolver());
    EXPECT_EQ(text, "1 0 obj << /Type /Sig /Contents <00ff> /ByteRange [0 1 2 3] /M (X) >> endobj");
}

}  // namespace
}  // namespace colvane

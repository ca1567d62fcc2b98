/*
 * Checks the stream decoders one by one and then the chains that decodeStreamData builds from
 * /Filter and /DecodeParms. The decoders share one signature here, so the same tables can run
 * known inputs, round trips through the test encoders and a small output limit against them.
 * Predictors are tested on plain rows before they appear inside chains. A result is decoded,
 * corrupt for bad data, or unsupported for filters, parameters or references that are refused.
 */
#include "syntax/streamFilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "support/deflate.h"
#include "support/streamEncoders.h"

namespace colvane {
namespace {

using test::deflated;

// 256 MB, far more than any row here decodes to, so the limit plays no part where this is passed.
constexpr size_t noLimit = size_t{1} << 28;

using decoder = std::function<filterResult(const std::string&, size_t, std::string&)>;

const decoder hex = decodeAsciiHex;
const decoder a85 = decodeAscii85;
const decoder runLength = decodeRunLength;
const decoder flate = decodeFlate;
// The flag for early change is fixed here so that LZW fits the common signature. With it the code
// width grows one code sooner; encoder and decoder must agree, or every code after the first
// change of width is read wrongly.
const decoder lzw = [](const std::string& in, size_t limit, std::string& out) {
    return decodeLzw(in, true, limit, out);
};
const decoder lzwLate = [](const std::string& in, size_t limit, std::string& out) {
    return decodeLzw(in, false, limit, out);
};

struct S_decodeCase {
    const char* what;
    decoder decode;
    std::string in;
    filterResult result;
    std::string out;  // for decoded data
};

TEST(StreamFilters, KnownEncodingsAndFaults) {
    // In Ascii85, "s8W-!" is the largest 32 bit value, and the next digit up overflows. A final
    // group of n digits gives n-1 bytes, so "@:B" yields "ab" and a single digit yields nothing
    // valid. In run length data, 2 announces 3 literal bytes, 0xFD repeats the next byte 257-253 =
    // 4 times and 0x80 ends the data. Some literals are split because a hexadecimal escape would
    // swallow the letters after it.
    const S_decodeCase cases[] = {
        {"hex", hex, "48656C6c6F>", filterResult::decoded, "Hello"},
        {"hex white space", hex, " 48 65\n6C\r\t6C 6F >", filterResult::decoded, "Hello"},
        {"hex odd digit", hex, "414>", filterResult::decoded, "A@"},
        {"hex without end mark", hex, "4142", filterResult::decoded, "AB"},
        {"hex after end mark", hex, "41>42", filterResult::decoded, "A"},
        {"hex bad digit", hex, "4G>", filterResult::corrupt, ""},
        {"a85", a85, "87cURD_*#TDfTZ)+T~>", filterResult::decoded, "Hello, world!"},
        {"a85 framed, spaced", a85, "<~87cUR D_*#T\nDfTZ)+T~>", filterResult::decoded,
         "Hello, world!"},
        {"a85 zeros", a85, "z@:B~>", filterResult::decoded, std::string("\0\0\0\0ab", 6)},
        {"a85 largest group", a85, "s8W-!~>", filterResult::decoded, "\xFF\xFF\xFF\xFF"},
        {"a85 group too large", a85, "s8W-\"~>", filterResult::corrupt, ""},
        {"a85 z inside a group", a85, "87z~>", filterResult::corrupt, ""},
        {"a85 bad digit", a85, "87cvR~>", filterResult::corrupt, ""},
        {"a85 single final digit", a85, "87cURD~>", filterResult::corrupt, ""},
        {"run length", runLength,
         "\x02"
         "abc\xFDx\x80zz",
         filterResult::decoded, "abcxxxx"},
        {"run length without end mark", runLength, std::string("\x00q", 2), filterResult::decoded,
         "q"},
        {"run length literal cut", runLength,
         "\x05"
         "ab",
         filterResult::corrupt, ""},
        {"run length repeat cut", runLength, "a\xFE", filterResult::corrupt, ""},
        // The example of the format's own description of the filter.
        {"lzw", lzw, "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", filterResult::decoded, "-----A---B"},
        // Clear, "A", then 300 while the next code is 258.
        {"lzw code beyond the table", lzw, "\x80\x10\x65\x80", filterResult::corrupt, ""},
        {"lzw first code no byte", lzw, std::string("\x80\x4B\x00", 3), filterResult::corrupt, ""},
        {"flate", flate, deflated("Hello"), filterResult::decoded, "Hello"},
        {"flate of nothing", flate, deflated(""), filterResult::decoded, ""},
        {"flate garbage", flate, "not zlib at all", filterResult::corrupt, ""},
    };
    for (const S_decodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content must be replaced, not appended to.
        std::string out = "stale";
        EXPECT_EQ(c.decode(c.in, noLimit, out), c.result);
        // After a fault these decoders may leave anything in the output, so it is not compared.
        if (c.result == filterResult::decoded) {
            EXPECT_EQ(out, c.out);
        }
    }
}

// Data long enough for every LZW code width, a full table and its clear code.
std::string variedText() {
    std::string text;
    // A fixed seed makes the text the same in every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 12345;
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245 + 12345;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        text += static_cast<char>('a' + (seed >> 16) % 23);
        // Runs of up to 299 blanks add long repeats among the nearly random letters.
        if (i % 97 == 0) text += std::string(i % 300, ' ');
    }
    return text;
}

TEST(StreamFilters, EncodedDataComeBackWhole) {
    const std::string text = variedText();
    const std::string binary = [] {
        std::string b;
        // The changing shift spreads the values over many bytes. The 300 zeros at the end give run
        // length and Ascii85 their short forms to decode.
        for (int i = 0; i < 5000; ++i) b += static_cast<char>((i * 7919) >> (i % 5));
        return b + std::string(300, '\0');
    }();
    struct S_roundTrip {
        const char* what;
        decoder decode;
        std::string encoded;
        // A reference, so text and binary must outlive the table.
        const std::string& plain;
    };
    // The whole of binary is 5300 bytes, a multiple of 4. Cut to 4998 it leaves 2 bytes over,
    // which makes Ascii85 end in a partial group.
    const S_roundTrip cases[] = {
        {"hex", hex, test::asciiHexEncoded(binary), binary},
        {"a85", a85, test::ascii85Encoded(binary), binary},
        {"a85 tail", a85, test::ascii85Encoded(binary.substr(0, 4998)), binary},
        {"run length", runLength, test::runLengthEncoded(binary), binary},
        {"lzw", lzw, test::lzwEncoded(text), text},
        {"lzw binary", lzw, test::lzwEncoded(binary), binary},
        {"lzw without early change", lzwLate, test::lzwEncoded(text, false), text},
    };
    for (const S_roundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        ASSERT_EQ(c.decode(c.encoded, noLimit, out), filterResult::decoded);
        // The tail row refers to the whole of binary, so what it expects is cut to the encoded
        // part here.
        const std::string expected =
            std::string(c.what) == "a85 tail" ? c.plain.substr(0, 4998) : c.plain;
        EXPECT_EQ(out, expected);
    }
}

TEST(StreamFilters, OutputStopsAtTheLimit) {
    // Small inputs that expand a hundredfold and more.
    std::string repeats;
    // 0x81 repeats the next byte 257-129 = 128 times, so 2000 bytes of input stand for 128000.
    for (int i = 0; i < 1000; ++i) repeats += "\x81y";
    struct S_bomb {
        const char* what;
        decoder decode;
        std::string in;
    };
    const S_bomb cases[] = {
        {"run length", runLength, repeats},
        {"a85 zeros", a85, std::string(5000, 'z')},
        {"lzw", lzw, test::lzwEncoded(std::string(200000, 'q'))},
        {"flate", flate, deflated(std::string(200000, 'q'))},
        {"hex", hex, std::string(5000, 'A')},
    };
    for (const S_bomb& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        // Reaching the limit is not a fault: the result is still decoded and the output has
        // exactly 1000 bytes. A run is cut to fit, as in the first row, where seven runs give 896
        // bytes and the eighth adds 104.
        EXPECT_EQ(c.decode(c.in, 1000, out), filterResult::decoded);
        EXPECT_EQ(out.size(), 1000u);
    }
}

TEST(StreamFilters, PredictorsAreUndone) {
    std::string rows;
    // Forty rows of 7 bytes that differ from row to row, so a wrong neighbour or row length shows
    // in the result.
    for (int i = 0; i < 7 * 40; ++i) rows += static_cast<char>((i * 37) ^ (i / 7));
    struct S_predicted {
        const char* what;
        int64_t predictor;
        std::string data;
    };
    // The PNG predictor numbers differ, but the type byte in front of each row tells how that row
    // was coded. The short case ends in a row of 3 bytes, which must be undone without being
    // padded.
    const S_predicted cases[] = {
        {"png up", 12, test::pngPredicted(rows, 7)},
        {"png, every row type", 15, test::pngPredicted(rows, 7, std::string("\0\1\2\3\4", 5))},
        {"png, last row short", 10, test::pngPredicted(rows.substr(0, 7 * 39 + 3), 7)},
        {"tiff", 2, test::tiffPredicted(rows, 7)},
        {"none", 1, rows},
    };
    for (const S_predicted& c : cases) {
        SCOPED_TRACE(c.what);
        // undoPredictor works in place, so it gets a copy.
        std::string data = c.data;
        S_predictorParms parms;
        parms.predictor = c.predictor;
        // Colours and bits keep their defaults, which must amount to one byte per column for these
        // 7 byte rows.
        parms.columns = 7;
        ASSERT_EQ(undoPredictor(data, parms), filterResult::decoded);
        EXPECT_EQ(data,
                  std::string(c.what) == "png, last row short" ? rows.substr(0, 7 * 39 + 3) : rows);
    }
}

TEST(StreamFilters, PredictorParametersOutsideTheFormatAreRefused) {
    struct S_parms {
        const char* what;
        S_predictorParms parms;
    };
    // The values stand in the order predictor, columns, colours, bits. Except in the rows that
    // test the predictor or the columns, these describe an ordinary 4 byte row.
    const S_parms cases[] = {
        {"predictor 3", {3, 4, 1, 8}},
        {"predictor 16", {16, 4, 1, 8}},
        {"no columns", {12, 0, 1, 8}},
        {"too many colours", {12, 4, 33, 8}},
        {"three bits", {12, 4, 1, 3}},
        {"negative columns", {2, -4, 1, 8}},
        {"huge columns", {12, int64_t{1} << 40, 1, 8}},
    };
    for (const S_parms& c : cases) {
        SCOPED_TRACE(c.what);
        // Two complete rows of type 2 with 4 bytes each, so the refusal comes from the parameters
        // and not from the data.
        std::string data = "\2abcd\2efgh";
        EXPECT_EQ(undoPredictor(data, c.parms), filterResult::unsupported);
    }
}

TEST(StreamFilters, ChainsNamedByStreamDictionaries) {
    const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The 36 characters make nine rows of 4, matching the /Columns 4 in the parameters below.
    const std::string packedUp = deflated(test::pngPredicted(plain, 4));
    // Object 7 has blanks around its value, which must not matter. Object 10 is itself a
    // reference: resolving stops after one step, so a chain of references, or a loop, is refused.
    const std::map<int32_t, std::string> objects = {
        {7, " << /Predictor 12 /Columns 4 >> "},
        {8, "[/AHx /Fl]"},
        {9, "4"},
        {10, "7 0 R"},
    };
    // Returns false for an unknown number and leaves the value alone; decodeStreamData then
    // reports unsupported instead of decoding without the parameters.
    const referenceResolver resolve = [&](int32_t n, std::string& value) {
        auto it = objects.find(n);
        if (it == objects.end()) return false;
        value = it->second;
        return true;
    };
    struct S_chain {
        const char* what;
        const char* filter;  // null: no /Filter
        const char* parms;   // null: no /DecodeParms
        std::string data;
        filterResult result;
    };
    // Parameters in an array pair up with the filters by position, with null for a filter that has
    // none. A single dictionary beside several filters still reaches the one that uses a
    // predictor. In the last row the hexadecimal stage succeeds, but its bytes 00 11 22 33 are no
    // zlib data, so the whole chain is corrupt.
    const S_chain cases[] = {
        {"no filter", nullptr, nullptr, plain, filterResult::decoded},
        {"no filter, parameters ignored", nullptr, "<< /Predictor 12 >>", plain,
         filterResult::decoded},
        {"empty array", "[]", nullptr, plain, filterResult::decoded},
        {"null", "null", nullptr, plain, filterResult::decoded},
        {"name", "/ASCIIHexDecode", nullptr, test::asciiHexEncoded(plain), filterResult::decoded},
        {"name before the close", "/AHx>>", nullptr, test::asciiHexEncoded(plain),
         filterResult::decoded},
        {"two filters", "[/ASCII85Decode /RunLengthDecode]", nullptr,
         test::ascii85Encoded(test::runLengthEncoded(plain)), filterResult::decoded},
        {"parameters in an array", "[/ASCIIHexDecode /FlateDecode]",
         "[null << /Predictor 12 /Columns 4 >>]", test::asciiHexEncoded(packedUp),
         filterResult::decoded},
        {"one dictionary for a chain", "[/ASCIIHexDecode /FlateDecode]",
         "<< /Predictor 12 /Columns 4 >>", test::asciiHexEncoded(packedUp), filterResult::decoded},
        {"parameters by reference", "/FlateDecode", "7 0 R", packedUp, filterResult::decoded},
        {"array element by reference", "[/AHx /Fl]", "[null 7 0 R]",
         test::asciiHexEncoded(packedUp), filterResult::decoded},
        {"filters by reference", "8 0 R", "[null\n7\r\n0\tR]", test::asciiHexEncoded(packedUp),
         filterResult::decoded},
        {"parameter by reference", "/FlateDecode", "<< /Predictor 12 /Columns 9 0 R >>", packedUp,
         filterResult::decoded},
        {"lzw with predictor", "/LZWDecode", "<< /Predictor 11 /Columns 4 /EarlyChange 0 >>",
         test::lzwEncoded(test::pngPredicted(plain, 4, "\1"), false), filterResult::decoded},
        {"crypt passed over", "[/Crypt /AHx]", "[<< /Name /Identity >> null]",
         test::asciiHexEncoded(plain), filterResult::decoded},
        {"reference to nothing", "/FlateDecode", "99 0 R", packedUp, filterResult::unsupported},
        {"reference to a reference", "/FlateDecode", "10 0 R", packedUp, filterResult::unsupported},
        {"image filter", "/DCTDecode", nullptr, plain, filterResult::unsupported},
        {"unknown filter in a chain", "[/AHx /Foo]", nullptr, test::asciiHexEncoded(plain),
         filterResult::unsupported},
        {"filter no name", "12", nullptr, plain, filterResult::unsupported},
        {"unknown predictor", "/FlateDecode", "<< /Predictor 7 >>", deflated(plain),
         filterResult::unsupported},
        {"parameter no integer", "/FlateDecode", "<< /Predictor /Up >>", deflated(plain),
         filterResult::unsupported},
        {"corrupt stage", "[/AHx /Fl]", nullptr, "00112233>", filterResult::corrupt},
    };
    for (const S_chain& c : cases) {
        SCOPED_TRACE(c.what);
        // A string cannot be built from a null pointer, so absence is tested here and again in the
        // call, where a missing entry is passed as null.
        const std::string filter = c.filter ? c.filter : "";
        const std::string parms = c.parms ? c.parms : "";
        std::string out = "stale";
        EXPECT_EQ(decodeStreamData(c.data, c.filter ? &filter : nullptr, c.parms ? &parms : nullptr,
                                   noLimit, out, resolve),
                  c.result);
        // Unlike the single decoders, a chain that fails must leave the output empty, with neither
        // old content nor the result of an earlier stage. Every row that decodes gives the same
        // plain text.
        EXPECT_EQ(out, c.result == filterResult::decoded ? plain : std::string());
    }
    // Without a resolver no reference is followed.
    const std::string filter = "/FlateDecode", parms = "7 0 R";
    std::string out;
    EXPECT_EQ(decodeStreamData(packedUp, &filter, &parms, noLimit, out), filterResult::unsupported);
}

}  // namespace
}  // namespace colvane

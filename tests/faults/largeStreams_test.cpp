// Stream data too large to be held are copied, decrypted and encrypted in pieces: the
// output is sound and its pages are those of the source whatever the input's and the
// output's encryption, and the memory a run takes does not grow with the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/faultSupport.h"
#include "support/render.h"

namespace colvane::test {
namespace {

// The content of a page that shows "L2", padded with comment lines of varied bytes to
// about `size` bytes.
std::string paddedContent(size_t size) {
    std::string content = "BT /F1 36 Tf 20 80 Td (L2) Tj ET\n";
    content.reserve(size + 80);
    uint32_t state = 12345;
    while (content.size() + 72 < size) {
        content += '%';
        for (int i = 0; i < 70; ++i) {
            state = state * 1103515245u + 12345u;
            content += static_cast<char>(' ' + (state >> 16) % 94);
        }
        content += '\n';
    }
    return content;
}

struct Shape {
    const char* name;
    bool lengthObject;    // /Length as a reference to an object holding it
    const char* between;  // what stands between "endstream" and "endobj"
    bool everyCipher;     // tried with every input cipher, not only plain and AES-128
};

// Three labelled pages; the second one's content is `content`.
std::string documentWithLargePage(const std::string& content, const Shape& shape) {
    std::vector<FixtureObject> objects = labelledObjects(3, "L");
    const std::string length = shape.lengthObject ? "10 0 R" : std::to_string(content.size());
    for (FixtureObject& o : objects)
        if (o.number == 7)
            o.body =
                "<< /Length " + length + " >>\nstream\n" + content + "\nendstream" + shape.between;
    if (shape.lengthObject) objects.push_back({10, std::to_string(content.size())});
    return buildPdf(objects, "/Root 1 0 R");
}

// An input encrypted by qpdf, its streams left as they are; "" keeps it plain.
std::string encryptedCopy(const TempDir& dir, const std::string& plain, const std::string& how) {
    if (how.empty()) return plain;
    const std::string name = dir.file("encrypted.pdf");
    RunResult r = runShell("qpdf --allow-weak-crypto --encrypt '' owner " + how +
                           " -- --compress-streams=n --object-streams=disable " +
                           shellQuote(plain) + " " + shellQuote(name));
    // 3: qpdf warned about a damaged source, which it wrote sound.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    return name;
}

// qpdf finds neither an error nor a warning.
void expectCleanCheck(const std::string& pdf, const std::string& password,
                      const std::string& what) {
    RunResult r = runShell("qpdf --check " +
                           (password.empty() ? std::string() : "--password=" + password + " ") +
                           shellQuote(pdf));
    EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.out.substr(0, 3000) << r.err.substr(0, 3000);
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << what << "\n" << r.out.substr(0, 3000);
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << what << "\n" << r.err.substr(0, 3000);
}

// The decoded content of page `page` (1-based), as qpdf reads it, equals the file `data`.
void expectPageContent(const std::string& pdf, const std::string& password, int page,
                       const std::string& data, const std::string& what) {
    const std::string pass = password.empty() ? std::string() : "--password=" + password + " ";
    RunResult r =
        runShell("n=$(qpdf " + pass + "--json --json-key=pages " + shellQuote(pdf) +
                 " | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"pages\"][" +
                 std::to_string(page - 1) + "][\"contents\"][0].split()[0])') && qpdf " + pass +
                 "--show-object=$n --filtered-stream-data " + shellQuote(pdf) + " | cmp - " +
                 shellQuote(data));
    EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.out << r.err;
}

struct Output {
    const char* options;
    const char* password;
};
const Output outputs[] = {{"", ""}, {" -cUu", "u"}, {" -cUu -cL16", "u"}, {" -cUu -cA", "u"}};

// Inputs by qpdf: RC4 of 40 and 128 bits, AES-128 and AES-256.
const char* const inputCiphers[] = {"", "40", "128 --use-aes=n", "128 --use-aes=y", "256"};

TEST(LargeStreams, PiecewiseCopiesKeepThePagesWhateverTheEncryption) {
    const std::string content = paddedContent(6u << 20);
    const Shape shapes[] = {{"direct length", false, "", true},
                            {"length object", true, "", true},
                            {"a comment before endobj", false, "\n% note\n", false},
                            {"bytes before endobj", false, "\nstray\n", false}};
    TempDir dir;
    writeFile(dir.file("content.data"), content);
    for (const Shape& shape : shapes) {
        writeFile(dir.file("plain.pdf"), documentWithLargePage(content, shape));
        const std::vector<std::string> expected = renderPages(dir.file("plain.pdf"), dir.path());
        ASSERT_EQ(expected.size(), 3u);
        for (const char* cipher : inputCiphers) {
            if (!shape.everyCipher && *cipher && std::string(cipher) != "128 --use-aes=y") continue;
            const std::string input = encryptedCopy(dir, dir.file("plain.pdf"), cipher);
            std::filesystem::copy_file(input, dir.file("in.pdf"),
                                       std::filesystem::copy_options::overwrite_existing);
            for (const Output& output : outputs) {
                const std::string what = std::string(shape.name) + ", input " +
                                         (*cipher ? cipher : "plain") + ", output" + output.options;
                SCOPED_TRACE(what);
                std::remove(dir.file("out.pdf").c_str());
                RunResult r =
                    runColvane("-Min.pdf -dout.pdf" + std::string(output.options), dir.path());
                EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
                expectCleanCheck(dir.file("out.pdf"), output.password, what);
                EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), output.password), 3);
                expectPageContent(dir.file("out.pdf"), output.password, 2, dir.file("content.data"),
                                  what);
                EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path(), output.password), expected);
            }
        }
    }
}

// Runs whose stream is twice the address space they may take.
TEST(LargeStreams, MemoryStaysFlatWhateverTheStreamSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    constexpr int limitKiB = 100000;
    TempDir dir;
    // The inputs, their encrypted copies, the outputs and the backup take over 1 GiB.
    std::error_code spaceError;
    const auto space = std::filesystem::space(dir.path(), spaceError);
    if (spaceError || space.available < (uintmax_t{2} << 30))
        GTEST_SKIP() << "less than 2 GiB free for the large files";
    const std::string content = paddedContent(200u << 20);
    writeFile(dir.file("content.data"), content);
    writeFile(dir.file("plain.pdf"), documentWithLargePage(content, {"direct", false, "", true}));
    struct Case {
        const char* cipher;     // the input's, by qpdf
        const char* arguments;  // after the input
        const char* password;   // of the output
    };
    const Case cases[] = {{"", " -dout.pdf", ""},
                          {"", " -dout.pdf -cUu", "u"},
                          {"", " -dout.pdf -cUu -cA", "u"},
                          {"128 --use-aes=n", " -dout.pdf", ""},
                          {"128 --use-aes=y", " -dout.pdf -cUu", "u"},
                          {"", " -u -sTnew", ""}};
    for (const Case& c : cases) {
        const std::string what =
            std::string("input ") + (*c.cipher ? c.cipher : "plain") + ", arguments" + c.arguments;
        SCOPED_TRACE(what);
        const std::string input = encryptedCopy(dir, dir.file("plain.pdf"), c.cipher);
        std::filesystem::copy_file(input, dir.file("in.pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::remove(dir.file("out.pdf").c_str());
        std::remove(dir.file("in.pdf.pdfbak").c_str());
        GuardedRun run = runGuarded("-Min.pdf" + std::string(c.arguments), dir.path(), 240,
                                    "ulimit -v " + std::to_string(limitKiB) + ";");
        expectCalmEnd(run, what);
        const bool update = std::string(c.arguments).find("-u") != std::string::npos;
        const std::string out = dir.file(update ? "in.pdf" : "out.pdf");
        EXPECT_EQ(run.result.out.find("<--"), std::string::npos) << run.result.out;
        EXPECT_EQ(run.result.out.find("impossible"), std::string::npos) << run.result.out;
        expectCleanCheck(out, c.password, what);
        EXPECT_EQ(qpdfPageCount(out, c.password), 3);
        expectPageContent(out, c.password, 2, dir.file("content.data"), what);
    }
}

// A metadata stream far larger than any packet kept is neither held whole nor kept: the
// merge and the rewrite in place run within the same limit.
TEST(LargeStreams, OversizedMetadataIsNotReadWhole) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    constexpr int limitKiB = 100000;
    TempDir dir;
    std::error_code spaceError;
    const auto space = std::filesystem::space(dir.path(), spaceError);
    if (spaceError || space.available < (uintmax_t{1} << 30))
        GTEST_SKIP() << "less than 1 GiB free for the large files";
    std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    packet += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>\n";
    packet += paddedContent(200u << 20);
    packet += "<?xpacket end=\"w\"?>";
    std::vector<FixtureObject> objects = labelledObjects(1, "M");
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>";
    objects.push_back({9, "<< /Type /Metadata /Subtype /XML /Length " +
                              std::to_string(packet.size()) + " >>\nstream\n" + packet +
                              "\nendstream"});
    writeFile(dir.file("in.pdf"), buildPdf(objects, "/Root 1 0 R"));
    for (const char* arguments : {"-Min.pdf -dout.pdf", "-Min.pdf -u -sTnew"}) {
        SCOPED_TRACE(arguments);
        GuardedRun run =
            runGuarded(arguments, dir.path(), 240, "ulimit -v " + std::to_string(limitKiB) + ";");
        expectCalmEnd(run, arguments);
        // The rewrite in place refused the whole file when the stream could not be held.
        EXPECT_EQ(run.result.out.find("impossible"), std::string::npos) << run.result.out;
        const std::string out =
            dir.file(std::string(arguments).find("-u") != std::string::npos ? "in.pdf" : "out.pdf");
        expectCleanCheck(out, "", arguments);
        EXPECT_EQ(qpdfPageCount(out, ""), 1);
    }
}

}  // namespace
}  // namespace colvane::test

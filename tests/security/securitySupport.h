// Helpers of the security tests: files encrypted by qpdf, objects read from them,
// and the strings and stream of an object text taken apart for comparison.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "security/objectCrypt.h"
#include "security/pdfEncrypt.h"
#include "support/corpus.h"
#include "support/pdfFixture.h"
#include "support/run.h"
#include "syntax/objectReader.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane::test {

inline std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Fixes the platform's clock and random bytes while it lives: an output's /ID, keys and
// initialisation vectors are then the same in every run, so no check of its bytes can
// pass or fail by chance.
struct FixedSeams {
    explicit FixedSeams(int64_t random = 1, int64_t seconds = 1700000000) {
        platform::setRandomForTesting(random);
        platform::setTimeForTesting(seconds);
    }
    ~FixedSeams() {
        platform::setRandomForTesting(-1);
        platform::setTimeForTesting(-1);
    }
    FixedSeams(const FixedSeams&) = delete;
    FixedSeams& operator=(const FixedSeams&) = delete;
};

// A small document with strings of every kind in its Info dictionary and a page
// annotation, and an uncompressed content stream (object 5).
inline std::vector<FixtureObject> stringsObjects() {
    const std::string content = "BT /F1 36 Tf 20 80 Td (Secret \\(1\\)) Tj ET";
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2,
         "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 200] "
         "/Resources << /Font << /F1 3 0 R >> >> >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R] >>"},
        {5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream"},
        {6,
         "<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (a note: \\(nested "
         "(parens)\\) \\\\ done) /NM <4e6f7465> /T (\\101\\102C) >>"},
        {7, "<< /Title (Quarterly report) /Author <416c696365> /Subject (line\\nbreak) >>"},
    };
}

inline std::string stringsDocument() {
    return buildPdf(stringsObjects(), "/Root 1 0 R /Info 7 0 R");
}

// The objects encrypted by an output handler (set up here) and laid out with its
// encryption dictionary as object `dictionary`, the trailer naming it and the /ID.
inline std::string encryptedDocument(pdfEncrypt& handler, const C_pdfXrefTable& table,
                                     std::vector<FixtureObject> objects, int dictionary = 9,
                                     const std::string& trailer = "/Root 1 0 R /Info 7 0 R") {
    if (!handler.prepareOutput()) return "";
    for (FixtureObject& o : objects) {
        if (handler.encryptObject(o.number, 0, o.body) != cryptResult::done) return "";
    }
    const std::string text = encryptionDictionaryText(dictionary, handler.outputEntries());
    const size_t begin = text.find("obj\r\n") + 5;
    const size_t end = text.rfind("\r\nendobj");
    objects.push_back({dictionary, text.substr(begin, end - begin)});
    const std::string id = "<" + hexOf(table.fileId[0].bytes()) + ">";
    return buildPdf(objects, trailer + " /Encrypt " + std::to_string(dictionary) + " 0 R /ID [" +
                                 id + id + "]");
}

// Encrypts `in` into `out` with qpdf (128 bits: RC4 unless the options ask for AES);
// false when qpdf refuses.
inline bool qpdfEncrypt(const std::string& in, const std::string& out, const std::string& user,
                        const std::string& owner, int bits, const std::string& options = "") {
    std::string command =
        "qpdf --allow-weak-crypto --encrypt " + shellQuote(user) + " " + shellQuote(owner) + " " +
        std::to_string(bits) + " " + options +
        (bits == 128 && options.find("--use-aes") == std::string::npos ? " --use-aes=n" : "") +
        " -- " + shellQuote(in) + " " + shellQuote(out);
    RunResult r = runShell(command);
    return r.exitCode == 0 || r.exitCode == 3;
}

// One line "NAME = VALUE" of qpdf --show-encryption, or "" when absent.
inline std::string qpdfEncryptionFact(const std::string& pdf, const std::string& password,
                                      const std::string& name) {
    RunResult r =
        runShell("qpdf --show-encryption --show-encryption-key --password=" + shellQuote(password) +
                 " " + shellQuote(pdf));
    const std::string key = name + " = ";
    size_t at = r.out.find(key);
    if (at == std::string::npos) return "";
    size_t end = r.out.find('\n', at);
    return r.out.substr(at + key.size(), end - at - key.size());
}

// The key length in bits that qpdf finds (from the key it shows); 0 when it opens nothing.
inline size_t qpdfKeyBits(const std::string& pdf, const std::string& password) {
    return qpdfEncryptionFact(pdf, password, "Encryption key").size() * 4;
}

// An input document opened the way the document layer opens one: its table, its
// file and its handler.
struct OpenedInput {
    std::unique_ptr<C_pdfXrefTable> xref;
    FILE* file = nullptr;
    std::unique_ptr<pdfEncrypt> handler;

    explicit OpenedInput(const std::string& path) {
        xref = std::make_unique<C_pdfXrefTable>(path);
        file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) handler = std::make_unique<pdfEncrypt>(*xref, file);
    }
    ~OpenedInput() {
        handler.reset();
        if (file != nullptr) std::fclose(file);
    }
    OpenedInput(const OpenedInput&) = delete;
    OpenedInput& operator=(const OpenedInput&) = delete;

    // The object's text through "endobj", as stored; "" when it is compressed or missing.
    std::string objectText(int32_t number) const {
        const S_xrefEntry* e = xref->entry(number);
        if (e == nullptr || e->type != 'n' || e->objectStream != 0 || e->offset <= 0) return "";
        std::string text;
        if (!readObjectAt(file, e->offset, text)) return "";
        return text;
    }
    int32_t generation(int32_t number) const {
        const S_xrefEntry* e = xref->entry(number);
        return e == nullptr ? 0 : e->generation;
    }
};

// The decoded bytes of every string of an object text (or of qpdf's display of an
// object), sorted: qpdf writes dictionary keys in an order of its own.
inline std::vector<std::string> stringsOf(const std::string& text) {
    S_objectScan scan = scanObjectText(text.data(), text.size());
    std::vector<std::string> out;
    for (const S_stringSpan& s : scan.strings) {
        const char* body = text.data() + s.open + 1;
        size_t n = s.close - s.open - 1;
        out.push_back(s.literal ? decodeLiteralBody(body, n) : decodeHexBody(body, n));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The stream data of an object text, by its direct /Length or up to "endstream".
inline std::string streamOf(const std::string& text) {
    S_objectScan scan = scanObjectText(text.data(), text.size());
    if (!scan.hasStream) return "";
    size_t n = streamDataLength(text.data(), text.size(), scan, lengthResolver());
    return text.substr(scan.dataStart, n);
}

// What qpdf shows of object `number`: its dictionary (or value) and its stream data
// as stored, decrypted.
struct QpdfObject {
    std::string value;
    std::string rawStream;
};

inline QpdfObject qpdfShowObject(const std::string& pdf, const std::string& password,
                                 int32_t number, int32_t generation) {
    const std::string base = "qpdf --password=" + shellQuote(password) +
                             " --show-object=" + std::to_string(number) + "," +
                             std::to_string(generation) + " " + shellQuote(pdf);
    QpdfObject o;
    o.value = runShell(base).out;
    RunResult raw = runShell(base + " --raw-stream-data");
    if (raw.exitCode == 0 || raw.exitCode == 3) o.rawStream = raw.out;
    return o;
}

}  // namespace colvane::test

// Helpers of the security tests: files encrypted by qpdf, objects read from them,
// and the strings and stream of an object text taken apart for comparison.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "security/documentCrypt.h"
#include "security/inputSecurity.h"
#include "security/objectCrypt.h"
#include "security/outputSecurity.h"
#include "security/rc4.h"
#include "security/standardSecurity.h"
#include "support/corpus.h"
#include "support/pdfFixture.h"
#include "support/run.h"
#include "syntax/objectReader.h"
#include "syntax/outputXrefTable.h"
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

// An output's table with the /ID that the writer gives every output before encryption.
struct IdentifiedOutputTable : C_outputXrefTable {
    IdentifiedOutputTable() {
        fileId[0].setBytes("\x5c\x0e\x11\x7a\x90\x3d\x42\xe8\x01\xbb\x6f\x27\xc4\x88\x19\xd3", 16,
                           pdfString::hexadecimal);
        fileId[1] = fileId[0];
    }
};

// The objects encrypted by an output handler (set up here) and laid out with its
// encryption dictionary as object `dictionary`, the trailer naming it and the /ID.
inline std::string encryptedDocument(C_outputSecurity& handler, const C_outputXrefTable& table,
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
    std::unique_ptr<C_inputSecurity> handler;

    explicit OpenedInput(const std::string& path) {
        xref = std::make_unique<C_pdfXrefTable>(path);
        file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) handler = std::make_unique<C_inputSecurity>(*xref, file);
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

// An RC4 document built by hand from the key algorithms, for encryption dictionaries
// that no producer at hand writes: an owner password that is truly empty, /CF or a
// crypt filter given as a reference.
struct HandEncryption {
    int revision = 3;  // 2 (40 bits), 3 (128 bits) or 4 (/V 4 with a /V2 crypt filter)
    std::string user;
    std::string owner;  // "" is the empty owner password itself, not the user password
    int32_t permissions = -4;
    bool cfReference = false;      // revision 4: /CF as a reference to object 10
    bool filterReference = false;  // revision 4: the crypt filter as a reference to object 11
    std::string extraEntries;      // more entries of the encryption dictionary
    // Revision 4: only embedded files encrypted (/StmF and /StrF /Identity, /EFF the
    // filter, /AuthEvent /EFOpen).
    bool attachmentsOnly = false;
};

// The objects encrypted, the encryption dictionary as object 9 (with 10 and 11 when
// asked for), the trailer naming it and an /ID.
inline std::string handEncryptedDocument(const HandEncryption& e,
                                         std::vector<FixtureObject> objects,
                                         const std::string& trailer = "/Root 1 0 R") {
    const std::string id = "0123456789abcdef";
    S_standardParameters p;
    p.revision = e.revision;
    p.keyLength = e.revision == 2 ? 5 : 16;
    p.permissions = e.permissions;
    p.firstFileId = id;
    // A 32-byte password is its own padded block: the padding bytes are the empty password.
    const std::string owner =
        e.owner.empty() ? std::string(reinterpret_cast<const char*>(passwordPadding), 32) : e.owner;
    p.ownerEntry = computeOwnerEntry(e.revision, p.keyLength, owner, e.user);
    const keyBytes key = computeEncryptionKey(p, e.user);
    const std::string u = e.revision == 2 ? computeUserEntryR2(key, p.keyLength)
                                          : computeUserEntryR3(key, p.keyLength, id);
    for (FixtureObject& o : objects) {
        if (e.attachmentsOnly && o.body.find("/Type /EmbeddedFile") == std::string::npos) continue;
        std::string text = std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj";
        const S_objectScan scan = scanObjectText(text.data(), text.size());
        keyBytes objectKey{};
        const size_t n = computeObjectKey(key, p.keyLength, o.number, 0, objectKey);
        rewriteObjectText(
            text, text.size(), scan,
            [&](std::string& bytes) {
                rc4Once(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), objectKey.data(),
                        n);
            },
            lengthResolver());
        const size_t begin = text.find(" obj\n") + 5;
        o.body = text.substr(begin, text.size() - begin - 7);
    }
    const int v = e.revision == 2 ? 1 : (e.revision == 3 ? 2 : 4);
    std::string dictionary =
        "<< /Filter /Standard /V " + std::to_string(v) + " /R " + std::to_string(e.revision) +
        " /Length " + std::to_string(8 * p.keyLength) + " /P " + std::to_string(e.permissions) +
        " /O <" + hexOf(p.ownerEntry) + "> /U <" + hexOf(u) + "> " + e.extraEntries;
    if (e.revision == 4) {
        const std::string filter = "<< /CFM /V2 /Length 16 /AuthEvent /" +
                                   std::string(e.attachmentsOnly ? "EFOpen" : "DocOpen") + " >>";
        const std::string cf =
            "<< /StdCF " + std::string(e.filterReference ? "11 0 R" : filter) + " >>";
        dictionary += " /CF " + std::string(e.cfReference ? "10 0 R" : cf) +
                      (e.attachmentsOnly ? " /StmF /Identity /StrF /Identity /EFF /StdCF"
                                         : " /StmF /StdCF /StrF /StdCF");
        if (e.cfReference) objects.push_back({10, cf});
        if (e.filterReference) objects.push_back({11, filter});
    }
    objects.push_back({9, dictionary + " >>"});
    return buildPdf(objects,
                    trailer + " /Encrypt 9 0 R /ID [<" + hexOf(id) + "><" + hexOf(id) + ">]");
}

}  // namespace colvane::test

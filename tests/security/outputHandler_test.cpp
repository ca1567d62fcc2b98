// The handler of an encrypted output: its /O, /U, /P and key judged by qpdf on
// small files laid out with its dictionary and its encrypted objects, the key
// length and restrictions it takes from encrypted inputs, and the encryption pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/documentSecurity.h"
#include "document/outputWriter.h"
#include "security/encryptionPass.h"
#include "security/securitySupport.h"
#include "syntax/fileWindow.h"

namespace colvane::test {
namespace {

// The strings and the stream of the document's objects as qpdf decrypts them equal
// those of the clear objects.
void expectDecryptedByQpdf(const std::string& pdf, const std::string& password,
                           const std::vector<FixtureObject>& clear) {
    // Objects are asked for with generation 0, so a document that uses other generations needs its
    // own checks, as the last test here makes them.
    for (const FixtureObject& o : clear) {
        SCOPED_TRACE("object " + std::to_string(o.number));
        const QpdfObject shown = qpdfShowObject(pdf, password, o.number, 0);
        EXPECT_EQ(stringsOf(shown.value), stringsOf(o.body));
        // "stream" also matches inside "endstream" and inside a string, so a fixture body that
        // merely mentions the word in text would be compared as a stream too.
        if (o.body.find("stream") != std::string::npos) {
            // The comparison goes through EXPECT_TRUE, so a mismatch fails without printing the
            // binary bytes of both streams.
            EXPECT_TRUE(shown.rawStream == streamOf(o.body));
        }
    }
}

// Builds a /P value by clearing one permission bit per letter from -4, the word with just its two
// lowest bits clear. "pa" clears 4 and 32, giving -40, and "pmsa" clears 60 in total, giving -64.
// Unknown letters change nothing, and a repeated letter has no further effect.
int32_t restrictionWord(const std::string& letters) {
    int32_t word = -4;
    for (char c : letters) {
        if (c == 'p') word &= ~4;
        if (c == 'm') word &= ~8;
        if (c == 's') word &= ~16;
        if (c == 'a') word &= ~32;
    }
    return word;
}

TEST(OutputHandler, EntriesThatQpdfAccepts) {
    // A 5-byte key goes with revision 2 and longer ones with revision 3. The last password is 49
    // bytes long, beyond the 32 that these revisions use, so it covers truncation as well.
    const struct {
        int32_t keyLength;
        std::string user;
        std::string owner;
        std::string restrictions;
        int32_t revision;
        int32_t permissions;
    } cases[] = {
        {5, "user", "owner", "p", 2, -8},
        {5, "", "owner", "pmsa", 2, -64},
        {5, "user", "", "pa", 2, -40},
        {7, "user", "owner", "", 3, -4},
        {7, "", "", "s", 3, -20},
        {16, "user", "", "pa", 3, -40},
        {16, "user", "owner", "m", 3, -12},
        {16, "a user password much longer than thirty-two bytes", "owner", "", 3, -4},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyLength) + " bytes, user '" + c.user + "', owner '" +
                     c.owner + "', " + c.restrictions);
        test::IdentifiedOutputTable table;
        // The handler works on the table it is given, which already carries the file's /ID. That
        // identifier goes into the key, so table and handler belong together and a fresh pair is
        // made for each case.
        C_outputSecurity handler(table);
        handler.setUserPassword(c.user.c_str());
        handler.setOwnerPassword(c.owner.c_str());
        handler.setPermissionBits(restrictionWord(c.restrictions));
        handler.setKeyLength(c.keyLength);
        const std::string pdf = dir.file("out.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
        EXPECT_EQ(handler.revision(), c.revision);
        // /V follows the revision: 1 for the 40-bit key of revision 2, and 2 for the longer keys
        // of revision 3.
        EXPECT_EQ(handler.version(), c.revision == 2 ? 1 : 2);
        EXPECT_EQ(handler.lengthBits(), 8 * c.keyLength);
        EXPECT_EQ(handler.permissions(), c.permissions);

        RunResult check =
            runShell("qpdf --check --password=" + shellQuote(c.user) + " " + shellQuote(pdf));
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "R"), std::to_string(c.revision));
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "P"), std::to_string(c.permissions));
        // 16 bytes hold the longest key in this table. The returned count, not the buffer size,
        // says how much of it was filled: a 5-byte key leaves the other 11 bytes unset, so the hex
        // text below is made from n bytes.
        unsigned char key[16];
        const size_t n = handler.copyFileKey(key, sizeof key);
        EXPECT_EQ(n, static_cast<size_t>(c.keyLength));
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "Encryption key"),
                  hexOf(std::string(reinterpret_cast<char*>(key), n)));
        // Refused without the password when there is one.
        EXPECT_EQ(qpdfPageCount(pdf), c.user.empty() ? 1 : -1);
        EXPECT_EQ(qpdfPageCount(pdf, c.user), 1);
        expectDecryptedByQpdf(pdf, c.user, stringsObjects());

        // The handler of an input reads back what the output wrote.
        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        // Tried before a password is set, this succeeds just for an empty user password. The call
        // has to come before setUserPassword, or it would no longer tell a protected file from an
        // open one.
        EXPECT_EQ(input.handler->authenticate(), c.user.empty());
        input.handler->setUserPassword(c.user.c_str());
        EXPECT_TRUE(input.handler->authenticate());
        EXPECT_EQ(input.handler->keyLength(), c.keyLength);
        EXPECT_EQ(input.handler->permissions(), c.permissions);
    }
}

// AES-256 (revision 6): random key and salts, every string and stream with an IV and
// padding, stream lengths rewritten; qpdf decrypts it all and our input reads it back.
TEST(OutputHandler, Aes256EntriesThatQpdfAccepts) {
    // There is no key length or revision column because both are fixed for this cipher. The last
    // user password holds two characters outside ASCII, written as UTF-8 bytes.
    const struct {
        std::string user;
        std::string owner;
        std::string restrictions;
        int32_t permissions;
    } cases[] = {
        {"user", "owner", "p", -8},
        {"", "owner", "pmsa", -64},
        {"user", "", "", -4},
        {"p\xc3\xa4ss \xe2\x82\xac", "owner", "m", -12},
    };
    TempDir dir;
    // Holds the key of the preceding case, since it is overwritten in each round. It starts empty,
    // so the first comparison passes whatever the key is.
    std::string firstKey;
    for (const auto& c : cases) {
        SCOPED_TRACE("user '" + c.user + "', owner '" + c.owner + "', " + c.restrictions);
        test::IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        handler.setUserPassword(c.user.c_str());
        handler.setOwnerPassword(c.owner.c_str());
        handler.setPermissionBits(restrictionWord(c.restrictions));
        handler.setKeyLength(5);  // ignored
        // This choice overrides the 5 bytes asked for just above, as the version, revision and
        // 256-bit length checked below show.
        handler.setAes256Output(true);
        const std::string pdf = dir.file("out.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
        EXPECT_EQ(handler.version(), 5);
        EXPECT_EQ(handler.revision(), 6);
        EXPECT_EQ(handler.lengthBits(), 256);
        EXPECT_EQ(handler.permissions(), c.permissions);

        RunResult check =
            runShell("qpdf --check --password=" + shellQuote(c.user) + " " + shellQuote(pdf));
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "R"), "6");
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "P"), std::to_string(c.permissions));
        EXPECT_NE(runShell("qpdf --show-encryption --password=" + shellQuote(c.user) + " " +
                           shellQuote(pdf))
                      .out.find("stream encryption method: AESv3"),
                  std::string::npos);
        unsigned char key[32];
        const size_t n = handler.copyFileKey(key, sizeof key);
        // An assertion rather than an expectation: the hex text and the comparisons after it make
        // sense only for a complete 32-byte key.
        ASSERT_EQ(n, 32u);
        const std::string keyHex = hexOf(std::string(reinterpret_cast<char*>(key), n));
        EXPECT_EQ(qpdfEncryptionFact(pdf, c.user, "Encryption key"), keyHex);
        EXPECT_NE(keyHex, firstKey);  // a fresh key each time
        firstKey = keyHex;
        EXPECT_EQ(qpdfPageCount(pdf), c.user.empty() ? 1 : -1);
        EXPECT_EQ(qpdfPageCount(pdf, c.user), 1);
        // With an empty owner password there is nothing to try: the case that has one is protected
        // by the user password "user", so an empty password would not open its file.
        if (!c.owner.empty()) {
            RunResult owner = runShell("qpdf --show-encryption --password=" + shellQuote(c.owner) +
                                       " " + shellQuote(pdf));
            EXPECT_NE(owner.out.find("Supplied password is owner password"), std::string::npos);
        }
        expectDecryptedByQpdf(pdf, c.user, stringsObjects());

        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        // Standard error is captured around both authentication attempts, so that a complaint from
        // either of them makes the comparison with the empty text fail. The capture has to be
        // ended by GetCapturedStderr before another one can start.
        testing::internal::CaptureStderr();
        EXPECT_EQ(input.handler->authenticate(), c.user.empty());
        input.handler->setUserPassword(c.user.c_str());
        EXPECT_TRUE(input.handler->authenticate());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // /Perms agrees
        EXPECT_EQ(input.handler->cipher(), cipherKind::aes256);
        EXPECT_EQ(input.handler->permissions(), c.permissions);
    }
}

TEST(OutputHandler, OwnerPasswordOpensRevision2AndFullLengthKeys) {
    // /O of revision 3 hashes the whole digest in each of its 50 rounds; readers
    // that do the same recognise the owner password.
    const struct {
        // Both revisions are covered: 5 bytes give revision 2 and 16 bytes revision 3. The empty
        // owner password is the case where the file must not grant owner rights.
        int32_t keyLength;
        std::string owner;
    } cases[] = {{5, "owner"}, {16, "owner"}, {16, ""}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        test::IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        handler.setUserPassword("user");
        handler.setOwnerPassword(c.owner.c_str());
        handler.setPermissionBits(restrictionWord("p"));
        handler.setKeyLength(c.keyLength);
        const std::string pdf = dir.file("owner.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
        // Where there is no owner password the file is opened with the user password instead, and
        // the question becomes which of the two roles qpdf reports for it. The owner passwords go
        // into the command unquoted, so they have to stay plain words.
        RunResult r =
            runShell("qpdf --show-encryption --password=" + (c.owner.empty() ? "user" : c.owner) +
                     " " + shellQuote(pdf));
        // Without an owner password nobody is the owner: the user password is no more
        // than the user's, so the restrictions hold.
        EXPECT_NE(r.out.find(c.owner.empty() ? "Supplied password is user password"
                                             : "Supplied password is owner password"),
                  std::string::npos)
            << r.out;
        // A password that is neither of the two must fail, so the role reported above cannot come
        // from a file that opens with anything.
        EXPECT_EQ(qpdfPageCount(pdf, "wrong"), -1);
    }
}

TEST(OutputHandler, RevisionDecidesWhichRestrictionsSurvive) {
    // An input's /P with bits 9 to 12 clear (no form filling, accessibility
    // extraction, assembly, high-quality printing) and bit 5 clear (no copying).
    const int32_t inherited = static_cast<int32_t>(0xFFFFF0ECu);
    // For 16 and 7 bytes the word is kept as it is. For 5 bytes bits 9 to 12 are set: 0xFFFFF0EC |
    // 0xF00 = 0xFFFFFFEC, which is -20. Revision 2 judges accessibility by the copying bit, 5,
    // which is clear, and assembly by the modification bit, 4, which is set. That is why the two
    // answers differ in the last row.
    const struct {
        int32_t keyLength;
        int32_t permissions;
        const char* accessibility;
        const char* assembly;
    } cases[] = {
        {16, static_cast<int32_t>(0xFFFFF0ECu), "not allowed", "not allowed"},
        {7, static_cast<int32_t>(0xFFFFF0ECu), "not allowed", "not allowed"},
        // Revision 2 has no such bits: they are set, as readers of revision 2 take them.
        {5, static_cast<int32_t>(0xFFFFFFECu), "not allowed", "allowed"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        test::IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        handler.setKeyLength(c.keyLength);
        handler.setPermissionBits(inherited);
        const std::string pdf = dir.file("restricted.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
        EXPECT_EQ(handler.permissions(), c.permissions);
        // No password is passed because the handler was given none, so the file opens with the
        // empty user password and its restrictions are shown as a user meets them.
        RunResult r = runShell("qpdf --show-encryption " + shellQuote(pdf));
        EXPECT_NE(r.out.find("P = " + std::to_string(c.permissions)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("extract for accessibility: ") + c.accessibility),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string("modify document assembly: ") + c.assembly),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("extract for any purpose: not allowed"), std::string::npos);
    }
}

TEST(OutputHandler, KeyLengthAndRestrictionsTakenFromEncryptedInputs) {
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    // The user passwords are empty, so these files open without one. 40 and 128 bits become the
    // 5-byte and 16-byte keys of the cases below.
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("k5.pdf"), "", "o", 40, "--print=n"));
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("k16.pdf"), "", "o", 128, "--modify=none"));
    {
        // A 7-byte key made by the output handler itself.
        test::IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        // qpdf writes keys of 40, 128 or 256 bits, so a 56-bit input has to come from the handler
        // under test.
        handler.setKeyLength(7);
        handler.setPermissionBits(restrictionWord("s"));
        ASSERT_TRUE(
            writeFile(dir.file("k7.pdf"), encryptedDocument(handler, table, stringsObjects())));
    }
    // The cases below hold pointers to these four inputs, which therefore have to outlive the
    // loop.
    OpenedInput k5(dir.file("k5.pdf"));
    OpenedInput k7(dir.file("k7.pdf"));
    OpenedInput k16(dir.file("k16.pdf"));
    OpenedInput plain(clear);
    // The key lengths are confirmed first, as the expected results of the cases rest on them.
    ASSERT_EQ(k5.handler->keyLength(), 5);
    ASSERT_EQ(k7.handler->keyLength(), 7);
    ASSERT_EQ(k16.handler->keyLength(), 16);

    // The inputs are taken in the order listed. An explicit length from 5 to 16 beats what the
    // inputs bring, while 0 leaves the choice to them. In the fourth row the 16-byte input stands
    // in the middle, so neither the first nor the last one taken may decide.
    const struct {
        const char* what;
        int32_t chosen;  // -1: no key length set at all
        std::vector<const OpenedInput*> inputs;
        int32_t keyLength;
    } cases[] = {
        {"no settings, 40-bit input", -1, {&k5}, 5},
        {"no settings, 128-bit input", -1, {&k16}, 16},
        {"no key length given", 0, {&k7}, 7},
        {"the longest of several", 0, {&k7, &k16, &k5}, 16},
        {"a plain input changes nothing", 0, {&plain}, 5},
        {"a key length given wins", 6, {&k16}, 6},
        {"even a shorter one", 5, {&k7}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::IdentifiedOutputTable table;
        C_outputSecurity output(table);
        // With -1 the setter is not called at all, which has to give the same result as an
        // explicit 0: the input's length is used.
        if (c.chosen >= 0) output.setKeyLength(c.chosen);
        // Restrictions add up across inputs: starting from no restriction, the AND keeps a
        // permission only if each encrypted input grants it. A plain input is skipped, since it
        // restricts nothing.
        int32_t expected = -4;
        for (const OpenedInput* in : c.inputs) {
            output.takeInputEncryption(*in->handler);
            if (in->handler->encrypted()) expected &= in->handler->permissions();
        }
        // The inputs have to be taken before this call; the key length, revision and permissions
        // compared below are read once it has succeeded.
        ASSERT_TRUE(output.prepareOutput());
        EXPECT_EQ(output.keyLength(), c.keyLength);
        EXPECT_EQ(output.revision(), c.keyLength == 5 ? 2 : 3);
        // These are the bits that are set whatever the inputs say. With a 5-byte key they include
        // bits 9 to 12, which revision 2 does not have; otherwise those four stay as the inputs
        // left them. For the 7-byte input rewritten with 5 bytes, expected is -20, and -20 |
        // 0xFFFFFFC0 is still -20.
        const uint32_t granted = c.keyLength == 5 ? 0xFFFFFFC0u : 0xFFFFF0C0u;
        EXPECT_EQ(output.permissions(),
                  static_cast<int32_t>(static_cast<uint32_t>(expected) | granted));
    }
}

// One cipher protects the whole output: the strongest among its encrypted inputs, and
// AES-256 wherever an AES input decides, so that no protected input is rewritten weaker.
TEST(OutputHandler, TheStrongestInputCipherDecides) {
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("rc4-40.pdf"), "", "o", 40));
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("rc4-128.pdf"), "", "o", 128));
    // RC4 again, but declared through the crypt filters of version 4. It checks that the cipher is
    // what counts, not the higher version number: the output is an ordinary revision 3 file.
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("rc4-v4.pdf"), "", "o", 128, "--force-V4"));
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("aes-128.pdf"), "", "o", 128, "--use-aes=y"));
    ASSERT_TRUE(qpdfEncrypt(clear, dir.file("aes-256.pdf"), "", "o", 256));
    // One AES input among RC4 ones is enough for revision 6, whether it comes first, in the middle
    // or alone. In the last row the weaker file is taken after the AES-256 one and must not lower
    // the choice.
    const struct {
        std::vector<const char*> inputs;
        int32_t revision;
        cipherKind cipher;
    } cases[] = {
        {{"rc4-40.pdf"}, 2, cipherKind::rc4},
        {{"rc4-128.pdf"}, 3, cipherKind::rc4},
        {{"rc4-v4.pdf"}, 3, cipherKind::rc4},
        {{"aes-128.pdf"}, 6, cipherKind::aes256},
        {{"rc4-40.pdf", "aes-128.pdf", "rc4-128.pdf"}, 6, cipherKind::aes256},
        {{"aes-256.pdf", "rc4-40.pdf"}, 6, cipherKind::aes256},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const char* name : c.inputs) what += std::string(name) + " ";
        SCOPED_TRACE(what);
        test::IdentifiedOutputTable table;
        C_outputSecurity output(table);
        for (const char* name : c.inputs) {
            // The input goes out of scope at the end of its round, before the output is written,
            // so what takeInputEncryption keeps must not point into it.
            OpenedInput input(dir.file(name));
            ASSERT_TRUE(input.handler->authenticate());
            output.takeInputEncryption(*input.handler);
        }
        const std::string pdf = dir.file("out.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(output, table, stringsObjects())));
        EXPECT_EQ(output.revision(), c.revision);
        EXPECT_EQ(output.cipher(), c.cipher);
        EXPECT_EQ(qpdfEncryptionFact(pdf, "", "R"), std::to_string(c.revision));
        expectDecryptedByQpdf(pdf, "", stringsObjects());
    }
}

// Revisions 2 to 4 take passwords in PDFDocEncoding, revision 6 in UTF-8: what a POSIX
// command line gives is converted for the former only. qpdf tries other encodings of a
// password that fails, so the user password's exact bytes are checked by the key
// algorithm itself.
TEST(OutputHandler, PasswordsTakeTheEncodingOfTheirRevision) {
    // A hex escape swallows every hex digit that follows it. These literals work because the next
    // character is a letter beyond f, a space or another escape; a letter from a to f there would
    // need the literal to be split.
    const std::string user = "d\xc3\xa9j\xc3\xa0 \xe2\x82\xac";  // "déjà €" in UTF-8
    const std::string owner = "\xc5\x92uvre\xe2\x80\xa6";        // "Œuvre…"
    // In PDFDocEncoding the euro sign is the single byte A0, and below the OE ligature is 96 and
    // the ellipsis 83. None of the three has that code in Latin-1, so a plain Latin-1 conversion
    // would fail here.
    const std::string userPdfDoc = "d\xe9j\xe0 \xa0";
    const std::string ownerPdfDoc = "\x96uvre\x83";
    const struct {
        bool aes256;
        int32_t keyLength;
        std::string user;   // the bytes that open it as the user
        std::string owner;  // and as the owner
    } cases[] = {
        {false, 5, userPdfDoc, ownerPdfDoc},
        {false, 16, userPdfDoc, ownerPdfDoc},
        {true, 0, user, owner},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        test::IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        // Both passwords are set before the cipher is chosen, so the bytes to use cannot be
        // settled in the setters: the same UTF-8 text has to end up converted or not according to
        // the revision.
        handler.setUserPassword(user.c_str());
        handler.setOwnerPassword(owner.c_str());
        handler.setKeyLength(c.keyLength);
        handler.setAes256Output(c.aes256);
        const std::string pdf = dir.file("out.pdf");
        ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
        // The bytes mode makes qpdf take the password from the command line without converting it,
        // so what is tried is what the case lists.
        auto shown = [&pdf](const std::string& password) {
            return runShell("qpdf --password-mode=bytes --show-encryption --password=" +
                            shellQuote(password) + " " + shellQuote(pdf))
                .out;
        };
        EXPECT_NE(shown(c.user).find("Supplied password is user password"), std::string::npos);
        EXPECT_NE(shown(c.owner).find("Supplied password is owner password"), std::string::npos);
        OpenedInput input(pdf);
        EXPECT_TRUE(input.handler->checkUserPassword(c.user.data(), c.user.size()));
        // The same password in the encoding that belongs to the other revisions, which has to be
        // refused. Without this half, a handler that accepted both forms would pass.
        const std::string other = c.aes256 ? userPdfDoc : user;
        EXPECT_FALSE(input.handler->checkUserPassword(other.data(), other.size()));
    }
    // Bytes that are not UTF-8 (a Latin-1 terminal) are taken as they are.
    test::IdentifiedOutputTable table;
    C_outputSecurity handler(table);
    // A lone E9 byte opens a three-byte UTF-8 sequence that is not completed here, so the text
    // cannot be read as UTF-8.
    handler.setUserPassword("caf\xe9");
    handler.setKeyLength(16);
    const std::string pdf = dir.file("latin1.pdf");
    ASSERT_TRUE(writeFile(pdf, encryptedDocument(handler, table, stringsObjects())));
    EXPECT_EQ(qpdfPageCount(pdf, "caf\xe9"), 1);
}

TEST(OutputHandler, SettingsFollowTheirRules) {
    test::IdentifiedOutputTable table;
    C_outputSecurity h(table);
    // Lengths from 5 to 16 bytes are kept. One outside that range falls back to 5 and is not moved
    // to the nearest limit: 17 gives 5, not 16, and the 16 set just before it does not survive
    // either.
    for (auto [given, kept] : {std::pair{4, 5}, {5, 5}, {6, 6}, {16, 16}, {17, 5}, {0, 5}}) {
        h.setKeyLength(given);
        EXPECT_EQ(h.keyLength(), kept) << given;
        EXPECT_EQ(h.lengthBits(), 8 * kept);
    }
    EXPECT_EQ(h.setPermissionBits(restrictionWord("pa")), -40);
    EXPECT_EQ(h.setPermissionBits(restrictionWord("pmsa")), -64);
    EXPECT_EQ(h.setPermissionBits(restrictionWord("xyz")), -4);
    // Even with all bits cleared by the caller, bits 7, 8 and 13 to 32 come back set, while 1 and
    // 2 stay clear. The key length is 5 at this point and bits 9 to 12 are still clear in the
    // result, so filling them in for revision 2 is not done in this setter's return value.
    EXPECT_EQ(h.setPermissionBits(0), static_cast<int32_t>(0xFFFFF0C0u));
    // A null password counts as an empty one. The setters return the number of bytes they kept,
    // which for the 300-byte password below is 254.
    EXPECT_EQ(h.setUserPassword(nullptr), 0u);
    const std::string long300(300, 'w');
    EXPECT_EQ(h.setUserPassword(long300.c_str()), 254u);
    EXPECT_EQ(h.setOwnerPassword("abc"), 3u);
    // Restrictions or a user password make an output encrypted; an owner password alone does not.
    test::IdentifiedOutputTable other;
    C_outputSecurity owner(other);
    owner.setOwnerPassword("owner");
    EXPECT_FALSE(owner.wantsEncryption());
    owner.setUserPassword("u");
    EXPECT_TRUE(owner.wantsEncryption());
    // An output that has no /ID yet gets no entries: its key would be made from nothing.
    C_outputXrefTable unidentified;
    C_outputSecurity withoutId(unidentified);
    withoutId.setUserPassword("u");
    EXPECT_FALSE(withoutId.prepareOutput());
    std::string text = "1 0 obj (clear) endobj";
    // Without prepared entries the call reports that nothing was encrypted and leaves the text
    // untouched, as the next line checks.
    EXPECT_EQ(withoutId.encryptObject(1, 0, text), cryptResult::notEncrypted);
    EXPECT_EQ(text, "1 0 obj (clear) endobj");
}

// A clear output as the program lays one out, written by the output writer: header,
// objects in the order given (each one followed by `after`, when given), numbers reserved
// in number order.
struct ClearOutput {
    // The order of these members matters: they are initialised as declared, the table is a
    // reference into the writer, and the handler is built on that table. Moving the writer below
    // them would make both use it before it exists.
    C_outputWriter writer;
    C_outputXrefTable& table = writer.table();
    C_outputSecurity handler{table};
    FILE* file = nullptr;
    std::vector<std::pair<int64_t, int64_t>> extents;  // by number: begin, end after "endobj"

    ClearOutput(const std::string& path, const std::vector<FixtureObject>& objects,
                const std::vector<int>& freeNumbers, const std::vector<int>& unwritten,
                const std::vector<std::string>& after = {}) {
        // The handler refuses to prepare an output without an /ID, so the writer's table borrows
        // the two identifiers of the test table.
        const test::IdentifiedOutputTable identified;
        table.fileId[0] = identified.fileId[0];
        table.fileId[1] = identified.fileId[1];
        // If the file cannot be opened, `file` stays null and `extents` empty; the constructor
        // reports nothing else.
        if (!writer.open(path)) return;
        C_outputFile& out = writer.file();
        out.writeText("%PDF-1.4\r\n%\xe9\xe0\xe8\xf9\r\n");
        int last = 0;
        for (const FixtureObject& o : objects) last = std::max(last, o.number);
        for (int n : freeNumbers) last = std::max(last, n);
        for (int n : unwritten) last = std::max(last, n);
        // Numbers run without gaps from 1 to the highest one named in the three lists. One that is
        // neither free nor given an object is reserved as in use but gets no offset, which is the
        // state the unwritten list is for.
        for (int n = 1; n <= last; ++n) {
            const bool isFree =
                std::find(freeNumbers.begin(), freeNumbers.end(), n) != freeNumbers.end();
            writer.reserve(isFree ? 'f' : 'n');
        }
        for (size_t k = 0; k < objects.size(); ++k) {
            const FixtureObject& o = objects[k];
            const int64_t begin = out.position();
            writer.beginObject(o.number);
            out.writeText("\r\n" + o.body + "\r\n");
            writer.endObject(o.number);
            if (extents.size() <= static_cast<size_t>(o.number)) extents.resize(o.number + 1);
            // The position is taken after the line end that follows "endobj", so its two bytes are
            // subtracted to leave the extent ending right behind the keyword.
            extents[o.number] = {begin, out.position() - 2};
            // `after` goes by the order of writing, not by object number. Its bytes are written
            // straight to the file, so the table knows nothing of them.
            if (k < after.size()) out.writeText(after[k]);
        }
        table.setRootObject(1);
        // The encryption pass reads the clear file through this handle, so the switch from writing
        // to reading has to come before the handle is passed on.
        out.prepareReadBack();
        file = out.handle();
    }
};

TEST(EncryptionPass, EveryObjectEncryptedInNumberOrder) {
    TempDir dir;
    // The keyword stands both in a shown string and in a comment of the content, so a search for
    // the first "endobj" would cut this stream short.
    const std::string content = "BT /F1 24 Tf 20 80 Td (endobj inside) Tj ET\n% endobj\n";
    const std::string second = "BT /F1 12 Tf 20 40 Td <48656c6c6f> Tj ET";
    const std::vector<FixtureObject> objects = {
        // Written out of number order, as transfers do.
        {9, std::to_string(second.size())},
        {7, "<< /Length 9 0 R >>\r\nstream\r\n" + second + "\r\nendstream"},
        {6, "<< /Length 3 0 R >>\r\nstream\r\n" + content + "\r\nendstream"},
        {3, std::to_string(content.size())},
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2,
         "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 200] "
         "/Resources << /Font << /F1 5 0 R >> >> >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] /Annots [10 0 R] >>"},
        {10, "<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Contents (a \\(note\\)) >>"},
    };
    // Number 8 is free and 10 is the highest in use, which leaves 11 for the encryption
    // dictionary.
    ClearOutput clear(dir.file("clear.pdf"), objects, {8}, {});
    clear.handler.setUserPassword("pass");
    clear.handler.setKeyLength(16);
    const std::string path = dir.file("encrypted.pdf");
    FILE* destination = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(destination, nullptr);
    // The header is written here, before the pass, because the offsets recorded in the table count
    // from the start of the destination.
    std::fputs("%PDF-1.4\r\n%\xe9\xe0\xe8\xf9\r\n", destination);
    ASSERT_TRUE(encryptClearOutput(clear.handler, clear.writer, clear.file, destination));
    // The table has to be written after the pass: by then its entries hold the offsets in the
    // encrypted file instead of those in the clear one, and it includes the encryption dictionary.
    ASSERT_TRUE(clear.table.writeTable(destination));
    std::fclose(destination);

    EXPECT_EQ(clear.table.encryptObject(), 11);
    int64_t previous = 0;
    // Strictly rising offsets show that the objects were written by number, although the clear
    // file starts with 9, 7 and 6. The free number 8 has no place in that order.
    for (int32_t n = 1; n <= 11; ++n) {
        if (n == 8) continue;
        EXPECT_GT(clear.table.entry(n)->offset, previous) << n;
        previous = clear.table.entry(n)->offset;
    }
    RunResult check = runShell("qpdf --check --password=pass " + shellQuote(path));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(qpdfPageCount(path), -1);
    EXPECT_EQ(qpdfPageCount(path, "pass"), 1);
    std::vector<FixtureObject> shown;
    // Objects 3 and 9 are the two stream lengths, bare numbers with neither strings nor a stream
    // to compare.
    for (const FixtureObject& o : objects)
        if (o.number != 3 && o.number != 9) shown.push_back(o);
    expectDecryptedByQpdf(path, "pass", shown);
}

// Where each object of a clear output lies is what the writer recorded: "endobj" in a
// string or in stream data, an older copy of another object after it, white space or an
// object larger than any read buffer change nothing.
TEST(EncryptionPass, ExtentsOfTheClearObjects) {
    // As long as the default window, so that bodies built from it come close to its size (two
    // bytes of brackets and 40 fewer letters make 38 short of it) or go well past twice that size.
    const std::string big(C_fileWindow::defaultSize, 'x');
    const struct {
        const char* what;
        std::string body;
        std::string after;  // bytes between the object and the next one
    } cases[] = {
        {"plain", "<< /A 1 >>", ""},
        {"keyword in a string", "(endobj) (endobj 2 0) (endobj\r\n)", ""},
        {"keyword in stream data", "<< /Length 14 >>\r\nstream\r\nendobj endobj\n\r\nendstream",
         ""},
        {"an older copy after it", "<< /B 2 >>", "7 0 obj\r\n<< /Old true >>\r\nendobj\r\n"},
        {"white space after it", "[1 2]", " \r\n\t \r\n"},
        {"large, keyword across a buffer end", "(" + big.substr(0, big.size() - 40) + ")", ""},
        {"larger than a buffer", "(" + big + big + "endobj)", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FixtureObject> objects = {
            {1, "<< /Type /Catalog >>"}, {2, c.body}, {3, "(last)"}};
        // The bytes under test are the second entry of the list, so they land between objects 2
        // and 3. Object 3 is there to show that its own extent is not shifted by them.
        ClearOutput clear(dir.file("extents.pdf"), objects, {}, {}, {"", c.after});
        std::vector<S_clearObject> found;
        clearObjectsOf(clear.writer, found);
        ASSERT_EQ(found.size(), 3u);
        for (const S_clearObject& o : found) {
            EXPECT_EQ(o.begin, clear.extents[o.number].first) << o.number;
            EXPECT_EQ(o.end, clear.extents[o.number].second) << o.number;
        }
    }
}

TEST(EncryptionPass, FreeUnwrittenAndUnendedObjects) {
    // A one-byte string encrypts to itself under one key in 256: the key is fixed here.
    FixedSeams seams;
    TempDir dir;
    const std::vector<FixtureObject> objects = {{1, "<< /Type /Catalog /T (x) >>"}};
    // Number 2 is free and 3 is reserved but not written, so 4 is the first number left for the
    // encryption dictionary.
    ClearOutput clear(dir.file("clear.pdf"), objects, {2}, {3});
    clear.handler.setPermissionBits(restrictionWord("p"));
    testing::internal::CaptureStderr();
    std::vector<S_clearObject> found;
    clearObjectsOf(clear.writer, found);
    // The message names object 3 alone: a free number has no offset by right and is passed over
    // silently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "offset null 6, objet 3 !!\r\n");
    ASSERT_EQ(found.size(), 1u);  // the free and the unwritten are left out
    EXPECT_EQ(found[0].number, 1);
    EXPECT_EQ(found[0].end, clear.extents[1].second);

    FILE* destination = std::fopen(dir.file("steps.pdf").c_str(), "wb+");
    ASSERT_NE(destination, nullptr);
    std::fputs("%PDF-1.4\r\n", destination);
    std::vector<int64_t> offsets;
    int64_t dictionaryAt = -1;
    {
        C_encryptionPass pass(clear.handler, clear.file, destination);
        // The refusal has to come before anything is written. The second run uses the same
        // destination, and its first object is expected at offset 10, directly behind the header.
        EXPECT_FALSE(pass.run(found, 0, offsets, dictionaryAt));  // no number for the dictionary
    }
    // An object whose end is not known, and one beyond the file, fail; the others are
    // written all the same.
    std::vector<S_clearObject> given = found;
    // Begin and end are equal here, which stands for an end that is not known. The next entry
    // starts at 1048576, far behind the end of this small file.
    given.push_back({5, 0, found[0].begin, found[0].begin});
    given.push_back({6, 0, 1 << 20, (1 << 20) + 10});
    {
        C_encryptionPass pass(clear.handler, clear.file, destination);
        EXPECT_FALSE(pass.run(given, 4, offsets, dictionaryAt));
    }
    // One offset for each object given, in the order given, with -1 for those that failed, so a
    // caller can match results to objects by position.
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], 10);
    EXPECT_EQ(offsets[1], -1);
    EXPECT_EQ(offsets[2], -1);
    // Closing flushes the destination; reading it back by name before that could miss its last
    // bytes.
    std::fclose(destination);
    const std::string written = readFile(dir.file("steps.pdf"));
    EXPECT_EQ(written.find("1 0 obj\r\n"), 10u);
    EXPECT_EQ(written.find("(x)"), std::string::npos);
    // The dictionary follows the objects and its place is reported, even though the run as a whole
    // returned false.
    EXPECT_EQ(static_cast<size_t>(dictionaryAt), written.find("4 0 obj\r\n"));
    // No key length was set, so the default of 5 bytes shows here as /V 1 and /R 2. The /P of -8
    // below comes from the single letter "p".
    EXPECT_NE(written.find("endobj\r\n4 0 obj\r\n<<\r\n/Filter /Standard\r\n/V 1\r\n/R 2\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("/P -8\r\n>>\r\nendobj\r\n"), std::string::npos);
}

// buildPdf with a generation for each object.
std::string buildPdfWithGenerations(const std::vector<std::pair<FixtureObject, int>>& objects,
                                    const std::string& trailer) {
    std::string out = "%PDF-1.4\n";
    int size = 1;
    for (const auto& o : objects) size = std::max(size, o.first.number + 1);
    // An offset of -1 marks a number without an object; such numbers are written as free entries
    // below.
    std::vector<std::pair<long, int>> entries(size, {-1, 0});
    for (const auto& [o, generation] : objects) {
        // The offset has to be taken before the object is appended, as it must point to the
        // object's number.
        entries[o.number] = {static_cast<long>(out.size()), generation};
        out += std::to_string(o.number) + " " + std::to_string(generation) + " obj\n" + o.body +
               "\nendobj\n";
    }
    const long xref = static_cast<long>(out.size());
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    // Each entry must be exactly 20 bytes long: 10 digits, a space, 5 digits, a space, the letter
    // and a two-byte line end. Entry 0 is the head of the free list, with generation 65535.
    for (int i = 0; i < size; ++i) {
        if (entries[i].first < 0)
            std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010ld %05d n\r\n", entries[i].first,
                          entries[i].second);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

TEST(OutputHandler, ObjectsWithAGenerationOtherThanZero) {
    // The content stream is object 5 generation 2 and the annotation object 6
    // generation 7: qpdf decrypts each with the key of its own generation, and so
    // does the input handler.
    std::vector<FixtureObject> clear = stringsObjects();
    // The page has to refer to its content and annotation by their new generations; references
    // with generation 0 would not find them.
    clear[3].body = "<< /Type /Page /Parent 2 0 R /Contents 5 2 R /Annots [6 7 R] >>";
    test::IdentifiedOutputTable table;
    C_outputSecurity handler(table);
    handler.setUserPassword("g");
    handler.setKeyLength(16);
    ASSERT_TRUE(handler.prepareOutput());
    std::vector<std::pair<FixtureObject, int>> objects;
    for (const FixtureObject& o : clear) {
        const int generation = o.number == 5 ? 2 : o.number == 6 ? 7 : 0;
        // A copy is encrypted, because encryptObject changes the text in place and the clear
        // bodies are needed for the comparisons below.
        FixtureObject e = o;
        ASSERT_EQ(handler.encryptObject(e.number, generation, e.body), cryptResult::done);
        objects.push_back({e, generation});
    }
    const std::string dictionary = encryptionDictionaryText(9, handler.outputEntries());
    // The dictionary comes as a complete object, while the builder adds its own "obj" and "endobj"
    // lines. What is kept starts 5 bytes after the start of "obj\r\n" and ends before the closing
    // line. The dictionary is added after the loop because its own strings must stay unencrypted.
    const size_t begin = dictionary.find("obj\r\n") + 5;
    objects.push_back({{9, dictionary.substr(begin, dictionary.rfind("\r\nendobj") - begin)}, 0});
    // The trailer must carry the identifier the key was made from; with another one the password
    // would not give the same key.
    const std::string id = "<" + hexOf(table.fileId[0].bytes()) + ">";
    TempDir dir;
    const std::string path = dir.file("generations.pdf");
    ASSERT_TRUE(writeFile(path, buildPdfWithGenerations(objects,
                                                        "/Root 1 0 R /Info 7 0 R "
                                                        "/Encrypt 9 0 R /ID [" +
                                                            id + id + "]")));
    RunResult check = runShell("qpdf --check --password=g " + shellQuote(path));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_TRUE(qpdfShowObject(path, "g", 5, 2).rawStream == streamOf(clear[4].body));
    EXPECT_EQ(stringsOf(qpdfShowObject(path, "g", 6, 7).value), stringsOf(clear[5].body));

    OpenedInput input(path);
    input.handler->setUserPassword("g");
    ASSERT_TRUE(input.handler->authenticate());
    std::string text = input.objectText(6);
    // A second copy of the encrypted text, taken now because decryptObject overwrites what it is
    // given.
    std::string wrong = text;
    ASSERT_EQ(input.handler->decryptObject(6, input.generation(6), text), cryptResult::done);
    EXPECT_EQ(stringsOf(text), stringsOf(clear[5].body));
    // With the wrong generation the call still reports success, since RC4 has no means of noticing
    // a wrong key. Just the strings tell the difference, so a caller that passes the wrong
    // generation gets garbage and no error.
    ASSERT_EQ(input.handler->decryptObject(6, 0, wrong), cryptResult::done);
    EXPECT_NE(stringsOf(wrong), stringsOf(clear[5].body));
}

}  // namespace
}  // namespace colvane::test

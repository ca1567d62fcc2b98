// The handler of encrypted inputs against files that qpdf encrypted: the
// dictionary read, the user password checked, the document key and every object
// decrypted as qpdf decrypts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "security/securitySupport.h"

namespace colvane::test {
namespace {

// Compares what the handler decrypts of up to `limit` objects that hold strings or a
// stream with what qpdf shows of them; returns how many were compared.
int compareDecryptedObjects(OpenedInput& input, const std::string& pdf, const std::string& password,
                            int limit) {
    // Counts only objects that were really compared, so limit bounds the qpdf runs and not the
    // objects looked at.
    int compared = 0;
    // Numbering starts at 1 because object 0 of a PDF is the head of the free list and holds no
    // data.
    for (int32_t n = 1; n < input.xref->count() && compared < limit; ++n) {
        std::string text = input.objectText(n);
        if (text.empty()) continue;
        // Scanned before decryption, as decryptObject changes text in place and the scan describes
        // the stored form.
        const S_objectScan scan = scanObjectText(text.data(), text.size());
        // Encryption touches strings and stream data alone, so an object with neither would show
        // nothing.
        if (scan.strings.empty() && !scan.hasStream) continue;
        SCOPED_TRACE("object " + std::to_string(n));
        // The generation goes to the handler and to qpdf alike, so that both speak of the same
        // object.
        const int32_t generation = input.generation(n);
        const cryptResult result = input.handler->decryptObject(n, generation, text);
        const QpdfObject expected = qpdfShowObject(pdf, password, n, generation);
        // The encryption dictionary must be readable before there is a key, and cross-reference
        // streams before the dictionary is found, so neither is encrypted. The comparison with
        // qpdf below still runs for them and shows their contents unchanged.
        if (n == input.xref->encryptObject() || scan.crossReferenceStream) {
            EXPECT_EQ(result, cryptResult::exempt);
        } else {
            EXPECT_EQ(result, cryptResult::done);
        }
        EXPECT_EQ(stringsOf(text), stringsOf(expected.value));
        if (scan.hasStream) {
            // Compared as a plain truth value, so a mismatch does not print binary stream data.
            EXPECT_TRUE(streamOf(text) == expected.rawStream);
        }
        ++compared;
    }
    return compared;
}

// One qpdf run and the values the handler must read back from its file. bits is the key size asked
// of qpdf, while keyLength is in bytes: 40 bits give 5 and 128 give 16. An empty owner password
// leaves out the check that opens the file with it.
struct QpdfCase {
    int bits;
    std::string user;
    std::string owner;
    std::string options;
    int32_t revision;
    int32_t keyLength;
};

// Takes one clear document through the handler's life for each case: read the dictionary, refuse
// the empty or a wrong password, accept the user password, compare key and objects with qpdf, then
// open again as owner. The long password covers the rule that revisions 2 and 3 use just its first
// 32 bytes.
TEST(InputHandler, FilesEncryptedByQpdf) {
    const QpdfCase cases[] = {
        {40, "", "owner", "", 2, 5},
        {40, "user", "owner", "--print=n --modify=n", 2, 5},
        {40, "user", "", "--extract=n --annotate=n", 2, 5},
        {128, "", "owner", "--print=none --modify=none", 3, 16},
        {128, "user", "owner", "--extract=n --accessibility=n --assemble=n --form=n", 3, 16},
        {128, "a user password longer than thirty-two bytes", "o", "--print=low", 3, 16},
    };
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    for (const QpdfCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, user '" + c.user + "' " + c.options);
        // The same name serves each case, so qpdf writes over the file of the case before.
        const std::string pdf = dir.file("encrypted.pdf");
        ASSERT_TRUE(qpdfEncrypt(clear, pdf, c.user, c.owner, c.bits, c.options));
        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.encrypted());
        EXPECT_TRUE(h.supported());
        EXPECT_EQ(h.revision(), c.revision);
        EXPECT_EQ(h.keyLength(), c.keyLength);
        EXPECT_EQ(h.lengthBits(), c.bits);
        char name[16];
        EXPECT_STREQ(h.getFilterName(name, sizeof name), "/Standard");
        // The permissions are readable before any password has been accepted, since /P is stored
        // in clear. qpdf prints it as a signed decimal number.
        EXPECT_EQ(h.permissions(), std::atoi(qpdfEncryptionFact(pdf, c.user, "P").c_str()));

        // The empty password tried when the file was opened.
        EXPECT_EQ(h.authenticate(), c.user.empty());
        // Tells whether the document needs a password, so it is the opposite of the empty password
        // being accepted.
        EXPECT_EQ(h.userPasswordNeeded(), !c.user.empty());

        h.setUserPassword("wrong");
        EXPECT_FALSE(h.authenticate());
        std::string text = input.objectText(7);
        // Kept to show that a refused decryption leaves the caller's text untouched.
        const std::string stored = text;
        EXPECT_EQ(h.decryptObject(7, 0, text), cryptResult::notAuthenticated);
        EXPECT_EQ(text, stored);

        h.setUserPassword(c.user.c_str());
        ASSERT_TRUE(h.authenticate());
        unsigned char key[16];
        const size_t n = h.copyFileKey(key, sizeof key);
        // Only the n bytes copied count, 5 or 16 here; the rest of the buffer is not set.
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), n)),
                  qpdfEncryptionFact(pdf, c.user, "Encryption key"));
        // The lower bound makes the case fail if the loop found next to nothing to compare, which
        // would otherwise pass silently.
        EXPECT_GE(compareDecryptedObjects(input, pdf, c.user, 20), 4);

        // The owner password gives the same key (Algorithm 3.7).
        if (c.owner.empty()) continue;
        h.setUserPassword(c.owner.c_str());
        ASSERT_TRUE(h.authenticate());
        unsigned char ownerKey[16];
        // The arguments are evaluated before the string is built, so copyFileKey has filled
        // ownerKey by the time its bytes are read.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ownerKey), h.copyFileKey(ownerKey, 16)),
                  std::string(reinterpret_cast<char*>(key), n));
    }
}

TEST(InputHandler, CorpusFilesWithRc4) {
    int files = 0;
    for (const CorpusFile& f : corpusFiles()) {
        // Files with crypt filters (V4) may use RC4 too; they are left to the test for crypt
        // filters further down.
        const bool rc4 = f.encryption.find("RC4") != std::string::npos &&
                         f.encryption.find("V4") == std::string::npos;
        if (!rc4) continue;
        SCOPED_TRACE(f.name);
        ++files;
        OpenedInput input(f.path);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.supported());
        // No password has been set yet, so this is the result for the empty one.
        EXPECT_EQ(h.authenticate(), f.password.empty());
        EXPECT_EQ(h.userPasswordNeeded(), !f.password.empty());
        // A wrong password opens only a file whose owner password is the empty one.
        const bool emptyOwner =
            runShell("qpdf --show-encryption " + shellQuote(f.path))
                .out.find("Supplied password is owner password") != std::string::npos;
        // A letter in front makes the password differ from the right one even when that is empty.
        h.setUserPassword(("x" + f.password).c_str());
        EXPECT_EQ(h.authenticate(), emptyOwner);
        // Set after the wrong password, so the handler must recover from a refusal within the same
        // object.
        h.setUserPassword(f.password.c_str());
        ASSERT_TRUE(h.authenticate());
        EXPECT_EQ(h.permissions(), std::atoi(qpdfEncryptionFact(f.path, f.password, "P").c_str()));
        unsigned char key[16];
        const size_t n = h.copyFileKey(key, sizeof key);
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), n)),
                  qpdfEncryptionFact(f.path, f.password, "Encryption key"));
        EXPECT_GE(compareDecryptedObjects(input, f.path, f.password, 12), 2);
    }
    // Without this floor an empty or unreadable corpus would pass with no file looked at.
    EXPECT_GE(files, 8);
}

// Crypt filters of revision 4: AES-128 (salted object keys, an IV before each string
// and stream, padding removed) and metadata left clear on request.
TEST(InputHandler, FilesEncryptedByQpdfWithAes128) {
    const struct {
        std::string user;
        std::string options;
        // Must match the options of the case: it is false exactly where --cleartext-metadata is
        // given.
        bool encryptMetadata;
    } cases[] = {
        {"", "--use-aes=y", true},
        {"user", "--use-aes=y --print=none --modify=none", true},
        {"", "--use-aes=y --cleartext-metadata", false},
        {"user", "--use-aes=y --cleartext-metadata --extract=n", false},
    };
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    for (const auto& c : cases) {
        SCOPED_TRACE("user '" + c.user + "' " + c.options);
        const std::string pdf = dir.file("encrypted.pdf");
        ASSERT_TRUE(qpdfEncrypt(clear, pdf, c.user, "owner", 128, c.options));
        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.supported());
        EXPECT_EQ(h.version(), 4);
        EXPECT_EQ(h.revision(), 4);
        EXPECT_EQ(h.keyLength(), 16);
        EXPECT_EQ(h.lengthBits(), 128);
        // Revision 4 names the filters for strings and streams separately, so each is checked for
        // itself.
        EXPECT_EQ(h.stringCipher(), cipherKind::aes128);
        EXPECT_EQ(h.streamCipher(), cipherKind::aes128);
        EXPECT_EQ(h.encryptsMetadata(), c.encryptMetadata);
        EXPECT_EQ(h.permissions(), std::atoi(qpdfEncryptionFact(pdf, c.user, "P").c_str()));
        EXPECT_EQ(h.authenticate(), c.user.empty());
        h.setUserPassword("wrong");
        EXPECT_FALSE(h.authenticate());
        // The user password follows below, so the key compared with qpdf's is the one reached
        // through it, after both a refusal and an opening as owner.
        h.setUserPassword("owner");
        ASSERT_TRUE(h.authenticate());
        h.setUserPassword(c.user.c_str());
        ASSERT_TRUE(h.authenticate());
        unsigned char key[16];
        const size_t n = h.copyFileKey(key, sizeof key);
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), n)),
                  qpdfEncryptionFact(pdf, c.user, "Encryption key"));
        EXPECT_GE(compareDecryptedObjects(input, pdf, c.user, 20), 4);
    }
}

TEST(InputHandler, CorpusFilesWithCryptFilters) {
    int files = 0;
    for (const CorpusFile& f : corpusFiles()) {
        // The opposite choice from the RC4 corpus test: only files labelled V4 are taken,
        // whichever cipher their filters name.
        if (f.encryption.find("V4") == std::string::npos) continue;
        SCOPED_TRACE(f.name);
        ++files;
        OpenedInput input(f.path);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.supported());
        EXPECT_EQ(h.revision(), 4);
        EXPECT_EQ(h.lengthBits(), 128);
        // V4 files that are not labelled AES must report RC4, the other method these corpus files
        // use.
        EXPECT_EQ(h.cipher(), f.encryption.find("AES") != std::string::npos ? cipherKind::aes128
                                                                            : cipherKind::rc4);
        // No password is set first, so each of these files has to open with the empty one.
        ASSERT_TRUE(h.authenticate());
        unsigned char key[16];
        const size_t n = h.copyFileKey(key, sizeof key);
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), n)),
                  qpdfEncryptionFact(f.path, f.password, "Encryption key"));
        EXPECT_GE(compareDecryptedObjects(input, f.path, f.password, 12), 2);
    }
    // An exact count, so a V4 file added to the corpus or lost from it shows up here and the
    // number has to be changed with it.
    EXPECT_EQ(files, 3);
}

// Revisions 5 and 6 (AES-256): the password hash, the key unwrapped from /UE, every
// object decrypted with the document key itself.
TEST(InputHandler, FilesEncryptedByQpdfWithAes256) {
    const struct {
        // The fourth case holds characters of two and three bytes in UTF-8, and the handler gets
        // the same bytes as qpdf.
        std::string user;
        std::string options;
        // qpdf writes revision 6 for 256 bits unless --force-R5 asks for the older password hash.
        int32_t revision;
        bool encryptMetadata;
    } cases[] = {
        {"", "", 6, true},
        {"user", "--print=none --modify=none", 6, true},
        {"user", "--cleartext-metadata --extract=n", 6, false},
        {"p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac", "", 6, true},
        {"", "--force-R5", 5, true},
        {"user", "--force-R5 --annotate=n", 5, true},
    };
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    for (const auto& c : cases) {
        SCOPED_TRACE("user '" + c.user + "' " + c.options);
        const std::string pdf = dir.file("encrypted.pdf");
        ASSERT_TRUE(qpdfEncrypt(clear, pdf, c.user, "owner", 256, c.options));
        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.supported());
        EXPECT_EQ(h.version(), 5);
        EXPECT_EQ(h.revision(), c.revision);
        EXPECT_EQ(h.keyLength(), 32);
        EXPECT_EQ(h.lengthBits(), 256);
        EXPECT_EQ(h.cipher(), cipherKind::aes256);
        EXPECT_EQ(h.encryptsMetadata(), c.encryptMetadata);
        EXPECT_EQ(h.permissions(), std::atoi(qpdfEncryptionFact(pdf, c.user, "P").c_str()));
        // As with the older revisions, the empty password is the one tried before any is set.
        EXPECT_EQ(h.authenticate(), c.user.empty());
        EXPECT_EQ(h.userPasswordNeeded(), !c.user.empty());
        h.setUserPassword("wrong");
        EXPECT_FALSE(h.authenticate());
        h.setUserPassword("owner");  // the owner password opens it too, with the same key
        EXPECT_TRUE(h.authenticate());
        h.setUserPassword(c.user.c_str());
        ASSERT_TRUE(h.authenticate());
        // Twice the buffer of the tests above, because the AES-256 document key has 32 bytes.
        unsigned char key[32];
        const size_t n = h.copyFileKey(key, sizeof key);
        EXPECT_EQ(n, 32u);
        EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), n)),
                  qpdfEncryptionFact(pdf, c.user, "Encryption key"));
        EXPECT_GE(compareDecryptedObjects(input, pdf, c.user, 20), 4);
    }
}

// The entries written for an output read back through the same checks, and a /Perms
// that disagrees with /P is told once but does not refuse the file.
TEST(InputHandler, Aes256EntriesAndPermsMismatch) {
    keyBytes fileKey{};
    // A fixed pattern, 1, 4, 7 and so on, so that a byte out of place would show when the key is
    // read back.
    for (size_t i = 0; i < fileKey.size(); ++i) fileKey[i] = static_cast<unsigned char>(3 * i + 1);
    const std::string salts = "0123456789abcdef";
    std::string u;
    std::string ue;
    std::string o;
    std::string oe;
    // The user entries have to be computed first: u goes into the computation of the owner entries
    // on the next line.
    ASSERT_TRUE(computeUserEntriesR6(6, "pw", fileKey, salts, u, ue));
    ASSERT_TRUE(computeOwnerEntriesR6(6, "own", fileKey, salts, u, o, oe));
    // Fixed bytes in place of random ones make the entry the same in each run.
    const unsigned char random[4] = {1, 2, 3, 4};
    std::string perms;
    // -3904 is -4 with bits 3 to 6 (60) and bits 9 to 12 (3840) cleared: -4 - 60 - 3840.
    ASSERT_TRUE(computePermsEntry(-3904, true, fileKey, random, perms));
    S_standardParameters p;
    p.revision = 6;
    p.permissions = -3904;
    p.ownerEntry = o;
    p.userEntry = u;
    p.ownerKey = oe;
    p.userKey = ue;
    p.permsEntry = perms;
    keyBytes found{};
    // This function tests a password against the user entries alone. The handler's authenticate,
    // by contrast, accepts the owner password too.
    EXPECT_FALSE(checkUserPassword(p, "own", found));
    ASSERT_TRUE(checkUserPassword(p, "pw", found));
    EXPECT_EQ(found, fileKey);
    EXPECT_TRUE(permsEntryAgrees(p, fileKey));
    // The entry was sealed for -3904, so changing /P alone must make the two disagree.
    p.permissions = -4;
    EXPECT_FALSE(permsEntryAgrees(p, fileKey));

    std::vector<FixtureObject> objects = labelledObjects(1, "E");
    // Built from the same entries but with /P -4 against the -3904 inside /Perms. The passwords
    // still fit, which leaves the mismatch as the one thing to tell.
    objects.push_back({9,
                       "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM "
                       "/AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF /O <" +
                           hexOf(o) + "> /U <" + hexOf(u) + "> /OE <" + hexOf(oe) + "> /UE <" +
                           hexOf(ue) + "> /Perms <" + hexOf(perms) + "> /P -4 >>"});
    TempDir dir;
    const std::string pdf = dir.file("perms.pdf");
    ASSERT_TRUE(writeFile(
        pdf, buildPdf(objects,
                      "/Root 1 0 R /Encrypt 9 0 R /ID [<0123456789abcdef><0123456789abcdef>]")));
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    ASSERT_TRUE(h.supported());
    h.setUserPassword("pw");
    // Capturing starts before the first check, since the message comes during authenticate.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(h.authenticate());
    // Setting the password again makes the next call check anew. The captured text must still hold
    // the message a single time.
    h.setUserPassword("pw");
    EXPECT_TRUE(h.authenticate());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "valeur /Perms incoherente avec /P\r\n");
    // After a mismatch the value of /P is the one used, not the one sealed in /Perms.
    EXPECT_EQ(h.permissions(), -4);
}

// A one-page document whose dictionary (object 9) is of revision 4 with the empty user
// password and these crypt filter entries; `extra` objects are added.
std::string revision4Document(const std::string& filters, std::vector<FixtureObject> extra,
                              bool encryptMetadata = true) {
    // The steps depend on each other: the key is computed from the owner entry, permissions, file
    // identifier and metadata flag in p, and the user entry from that key. The strings and streams
    // of extra are written as given and not encrypted, so the handler takes them for ciphertext.
    S_standardParameters p;
    // Has to agree with /EncryptMetadata in filters. The flag enters the key, so if they differ
    // the empty password would be refused.
    p.encryptMetadata = encryptMetadata;
    p.revision = 4;
    p.keyLength = 16;
    p.permissions = -4;
    p.ownerEntry = computeOwnerEntry(4, 16, "owner", "");
    // The eight raw bytes of the hexadecimal /ID in the trailer below. The two must stay the same,
    // because the key depends on them.
    p.firstFileId = std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    const keyBytes key = computeEncryptionKey(p, "");
    const std::string u = computeUserEntryR3(key, 16, p.firstFileId);
    std::vector<FixtureObject> objects = labelledObjects(1, "E");
    // extra was passed by value, so its objects can be moved out without touching the caller's.
    for (FixtureObject& o : extra) objects.push_back(std::move(o));
    objects.push_back({9, "<< /Filter /Standard /V 4 /R 4 " + filters + " /O <" +
                              hexOf(p.ownerEntry) + "> /U <" + hexOf(u) + "> /P -4 >>"});
    return buildPdf(objects,
                    "/Root 1 0 R /Encrypt 9 0 R /ID [<0123456789abcdef><0123456789abcdef>]");
}

// AES data that is not whole blocks keeps its whole blocks, and the fault is told
// once for the input however often it recurs.
TEST(InputHandler, AesDataCutShortIsReportedOnce) {
    // 72 hexadecimal digits make 36 bytes: the IV, one whole block and 4 bytes over.
    const std::string twoBlocksAndFour(2 * 36, 'c');
    TempDir dir;
    const std::string pdf = dir.file("cut.pdf");
    ASSERT_TRUE(writeFile(
        pdf, revision4Document(
                 "/CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF "
                 "/StrF /StdCF",
                 {{7, "<< /T <" + twoBlocksAndFour + "> >>"},
                  {8, "<< /Length 37 >>\nstream\n" + std::string(37, 'x') + "\nendstream"}})));
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    ASSERT_TRUE(h.supported());
    // No password is set: the document was built for the empty one.
    ASSERT_TRUE(h.authenticate());
    EXPECT_EQ(h.cipher(), cipherKind::aes128);
    std::string string7 = input.objectText(7);
    std::string stream8 = input.objectText(8);
    // One capture spans both calls, so a second message for object 8 would show in told.
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.decryptObject(7, 0, string7), cryptResult::done);
    EXPECT_EQ(h.decryptObject(8, 0, stream8), cryptResult::done);
    const std::string told = testing::internal::GetCapturedStderr();
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_EQ(stringsOf(string7).size(), 1u);
    EXPECT_EQ(stringsOf(string7)[0].size(), 16u);
    // The stream of 37 bytes is the IV, one block and 5 bytes over, so again 16 bytes remain.
    EXPECT_EQ(streamOf(stream8).size(), 16u);
    // Object 7 is decrypted first and is the one named; the same fault in object 8 adds nothing.
    EXPECT_EQ(told, "donnees AES incompletes, objet 7\r\n");
}

// A stream that names the /Identity crypt filter stays as stored, its strings do not.
// With /EncryptMetadata false the key hashes four more bytes and metadata streams
// stay as stored; other streams are decrypted.
TEST(InputHandler, MetadataLeftClearStaysAsStored) {
    TempDir dir;
    const std::string pdf = dir.file("metadata.pdf");
    // The flag is given twice, as /EncryptMetadata false in the dictionary and as the last
    // argument, which puts it into the key.
    ASSERT_TRUE(writeFile(
        pdf, revision4Document("/CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF /StdCF /StrF "
                               "/StdCF /EncryptMetadata false",
                               {{7,
                                 "<< /Type /Metadata /Subtype /XML /Length 5 >>\nstream\n"
                                 "<x/>\n\nendstream"},
                                {8, "<< /Length 5 >>\nstream\nplain\nendstream"}},
                               false)));
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    ASSERT_TRUE(h.supported());
    EXPECT_FALSE(h.encryptsMetadata());
    ASSERT_TRUE(h.authenticate());
    std::string metadata = input.objectText(7);
    std::string other = input.objectText(8);
    // The result is done and not exempt: the object is handled, and just its stream data is passed
    // over.
    EXPECT_EQ(h.decryptObject(7, 0, metadata), cryptResult::done);
    EXPECT_EQ(h.decryptObject(8, 0, other), cryptResult::done);
    EXPECT_EQ(streamOf(metadata), "<x/>\n");
    // The five letters were never encrypted, so decrypting them must change them. RC4 is a stream
    // cipher without IV or padding, so the length stays 5.
    EXPECT_NE(streamOf(other), "plain");
    EXPECT_EQ(streamOf(other).size(), 5u);
}

TEST(InputHandler, StreamWithItsOwnIdentityCryptFilterStaysAsStored) {
    TempDir dir;
    const std::string pdf = dir.file("crypt.pdf");
    // /Crypt without parameters stands for the /Identity filter, which is the default in the PDF
    // standard. The string /T sits in the same object to show that the exception covers the stream
    // data alone.
    ASSERT_TRUE(writeFile(
        pdf, revision4Document(
                 "/CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF",
                 {{8, "<< /Length 5 /Filter [/Crypt] /T (abc) >>\nstream\nplain\nendstream"}})));
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    ASSERT_TRUE(h.supported());
    ASSERT_TRUE(h.authenticate());
    EXPECT_EQ(h.cipher(), cipherKind::rc4);
    std::string text = input.objectText(8);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(h.decryptObject(8, 0, text), cryptResult::done);
    EXPECT_EQ(streamOf(text), "plain");
    // The clear letters abc were run through RC4 with the key of object 8, so they no longer read
    // as abc.
    EXPECT_NE(stringsOf(text), (std::vector<std::string>{"abc"}));
}

TEST(InputHandler, Revision3With40BitKeyHashesOnlyTheKeyBytes) {
    // Fifty rounds over all 16 digest bytes would give another key, and the
    // password would be refused.
    const std::string pdf = corpusDir() + "/rc4-r3-40-bit-key.pdf";
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    EXPECT_EQ(h.revision(), 3);
    EXPECT_EQ(h.keyLength(), 5);
    h.setUserPassword("623");
    ASSERT_TRUE(h.authenticate());
    unsigned char key[16];
    // The buffer has room for 16 bytes, but a 40-bit key fills 5 of them whatever the revision.
    ASSERT_EQ(h.copyFileKey(key, sizeof key), 5u);
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<char*>(key), 5)),
              qpdfEncryptionFact(pdf, "623", "Encryption key"));
}

TEST(InputHandler, ObjectStreamsAreDecryptedAsStreamsOfTheirOwn) {
    const std::string pdf = corpusDir() + "/rc4-128-object-streams.pdf";
    OpenedInput input(pdf);
    // The null check comes first and guards the call after it. The file opens with the empty
    // password, which is also the one given to qpdf below.
    ASSERT_TRUE(input.handler != nullptr && input.handler->authenticate());
    int objectStreams = 0;
    int crossReference = 0;
    for (int32_t n = 1; n < input.xref->count(); ++n) {
        std::string text = input.objectText(n);
        // Both names stand in the clear part of the object, since names in a stream's dictionary
        // are not encrypted. The search can therefore run before decryption.
        if (text.find("/ObjStm") == std::string::npos && text.find("/XRef") == std::string::npos)
            continue;
        SCOPED_TRACE(n);
        // decryptObject changes text in place; the stored form is needed again for the exempt case
        // and for decryptBytes.
        const std::string stored = text;
        const cryptResult result = input.handler->decryptObject(n, input.generation(n), text);
        const QpdfObject expected = qpdfShowObject(pdf, "", n, input.generation(n));
        if (stored.find("/XRef") != std::string::npos) {
            // Cross-reference streams are never encrypted.
            EXPECT_EQ(result, cryptResult::exempt);
            EXPECT_EQ(text, stored);
            ++crossReference;
        } else {
            EXPECT_EQ(result, cryptResult::done);
            EXPECT_TRUE(streamOf(text) == expected.rawStream);
            // The same through the stream data alone, as a reader does before inflating.
            std::string data = streamOf(stored);
            // The data alone does not tell which object it belongs to, so number and generation
            // are passed for the object's key.
            EXPECT_EQ(input.handler->decryptBytes(n, input.generation(n), data), cryptResult::done);
            EXPECT_TRUE(data == expected.rawStream);
            ++objectStreams;
        }
    }
    // Both counters must move, or the file would have lacked one of the two kinds and the loop
    // would have proved nothing about it.
    EXPECT_GT(objectStreams, 0);
    EXPECT_GT(crossReference, 0);
}

TEST(InputHandler, EncryptionThisVersionCannotOpenIsRefused) {
    struct Case {
        std::string file;
        std::string password;
    };
    // Revision 7 and an unknown crypt filter method, with entries of full length.
    TempDir dir;
    // 96 hexadecimal digits are 48 bytes and 64 are 32, the lengths that revision 6 uses. The
    // refusal must therefore come from the revision or the method and not from a short entry.
    const std::string entries = " /O <" + std::string(96, 'a') + "> /U <" + std::string(96, 'b') +
                                "> /OE <" + std::string(64, 'c') + "> /UE <" +
                                std::string(64, 'd') + "> /P -4";
    const std::string id = " /ID [<0123456789abcdef><0123456789abcdef>]";
    std::vector<FixtureObject> r7 = labelledObjects(2, "E");
    r7.push_back({9,
                  "<< /Filter /Standard /V 5 /R 7 /CF << /StdCF << /CFM /AESV3 >> >> "
                  "/StmF /StdCF /StrF /StdCF" +
                      entries + " >>"});
    // Revision 6 is supported, so here the unknown method /AESV4 is what has to stop the handler.
    std::vector<FixtureObject> method = labelledObjects(2, "E");
    method.push_back({9,
                      "<< /Filter /Standard /V 5 /R 6 /CF << /StdCF << /CFM /AESV4 >> >> "
                      "/StmF /StdCF /StrF /StdCF" +
                          entries + " >>"});
    ASSERT_TRUE(writeFile(dir.file("r7.pdf"), buildPdf(r7, "/Root 1 0 R /Encrypt 9 0 R" + id)));
    ASSERT_TRUE(
        writeFile(dir.file("method.pdf"), buildPdf(method, "/Root 1 0 R /Encrypt 9 0 R" + id)));
    const Case corpus[] = {
        {dir.file("r7.pdf"), "user"},
        {dir.file("method.pdf"), ""},
    };
    for (const Case& c : corpus) {
        SCOPED_TRACE(c.file);
        OpenedInput input(c.file);
        ASSERT_NE(input.handler, nullptr);
        C_inputSecurity& h = *input.handler;
        EXPECT_TRUE(h.encrypted());
        EXPECT_FALSE(h.supported());
        EXPECT_FALSE(h.authenticate());
        // A file that cannot be opened at all still reports that it needs a password, and setting
        // one changes nothing.
        EXPECT_TRUE(h.userPasswordNeeded());
        h.setUserPassword(c.password.c_str());
        EXPECT_FALSE(h.authenticate());
        for (int32_t n = 1; n < input.xref->count(); ++n) {
            std::string text = input.objectText(n);
            // The first object that has text is enough; the loop ends after it.
            if (text.empty()) continue;
            const std::string stored = text;
            EXPECT_EQ(h.decryptObject(n, 0, text), cryptResult::notAuthenticated);
            EXPECT_EQ(text, stored);
            // Both ways of decrypting must refuse and leave the data as it was, even when handed a
            // whole object as here.
            EXPECT_EQ(h.decryptBytes(n, 0, text), cryptResult::notAuthenticated);
            EXPECT_EQ(text, stored);
            break;
        }
    }
}

// A document whose encryption dictionary (object 9) is given as text.
std::string documentEncryptedWith(const std::string& dictionary) {
    // The dictionary goes in as it stands, so a case can pass text that is malformed or no
    // dictionary at all.
    std::vector<FixtureObject> objects = labelledObjects(1, "E");
    objects.push_back({9, dictionary});
    return buildPdf(objects,
                    "/Root 1 0 R /Encrypt 9 0 R /ID [<0123456789abcdef><0123456789abcdef>]");
}

TEST(InputHandler, DictionariesThisVersionCannotOpenAreRefusedWithoutHarm) {
    // 64 digits are the 32 bytes that /O and /U have up to revision 4, so a case fails for the
    // reason it names and not for a short entry.
    const std::string o = "<" + std::string(64, 'a') + ">";
    const std::string u = "<" + std::string(64, 'b') + ">";
    const std::string ou = " /O " + o + " /U " + u + " /P -4";
    const struct {
        const char* what;
        std::string dictionary;
        // The key size reported although the file is refused: 40 for /V 1, the number in /Length
        // as written, even 44 or -8, 128 for /V 4 without one, and 0 where /V is absent or the
        // dictionary cannot be read.
        int32_t lengthBits;
    } cases[] = {
        {"another handler", "<< /Filter /Other /V 1 /R 2" + ou + " >>", 40},
        {"no filter", "<< /V 1 /R 2" + ou + " >>", 40},
        {"/V 3", "<< /Filter /Standard /V 3 /R 3 /Length 128" + ou + " >>", 128},
        {"/V 4 with /R 3",
         "<< /Filter /Standard /V 4 /R 3 /Length 128 /CF << /StdCF << /CFM /V2 >> >>" + ou + " >>",
         128},
        {"/V 4, a filter not in /CF",
         "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /StrF /StdCF" + ou + " >>", 128},
        {"/V 4, an unknown method",
         "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV9 >> >> /StmF /StdCF "
         "/StrF /StdCF" +
             ou + " >>",
         128},
        {"/V 5", "<< /Filter /Standard /V 5 /R 6 /Length 256" + ou + " >>", 256},
        {"no /V", "<< /Filter /Standard /R 2" + ou + " >>", 0},
        {"/R 4 with /V 2", "<< /Filter /Standard /V 2 /R 4 /Length 128" + ou + " >>", 128},
        {"no /R", "<< /Filter /Standard /V 1" + ou + " >>", 40},
        {"/Length 44", "<< /Filter /Standard /V 2 /R 3 /Length 44" + ou + " >>", 44},
        {"/Length 256", "<< /Filter /Standard /V 2 /R 3 /Length 256" + ou + " >>", 256},
        {"/Length -8", "<< /Filter /Standard /V 2 /R 3 /Length -8" + ou + " >>", -8},
        {"short /O", "<< /Filter /Standard /V 1 /R 2 /O <abcd> /U " + u + " /P -4 >>", 40},
        {"no /U", "<< /Filter /Standard /V 1 /R 2 /O " + o + " /P -4 >>", 40},
        {"not a dictionary", "[ /Filter /Standard /V 1 /R 2 ]", 0},
        {"unclosed", "<< /Filter /Standard /V 1 /R 2 /O (abc", 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = dir.file("bad.pdf");
        ASSERT_TRUE(writeFile(pdf, documentEncryptedWith(c.dictionary)));
        OpenedInput input(pdf);
        ASSERT_NE(input.handler, nullptr);
        // An encryption entry that cannot be understood still counts as encrypted. Otherwise the
        // stored bytes would be taken for clear text.
        EXPECT_TRUE(input.handler->encrypted());
        EXPECT_FALSE(input.handler->supported());
        EXPECT_FALSE(input.handler->authenticate());
        EXPECT_TRUE(input.handler->userPasswordNeeded());
        EXPECT_EQ(input.handler->lengthBits(), c.lengthBits);
        std::string text = input.objectText(5);
        const std::string stored = text;
        // Refusal must look the same for each broken dictionary: a result code and the text
        // unchanged.
        EXPECT_EQ(input.handler->decryptObject(5, 0, text), cryptResult::notAuthenticated);
        EXPECT_EQ(text, stored);
    }
}

TEST(InputHandler, DocumentWithoutEncryption) {
    TempDir dir;
    const std::string pdf = dir.file("plain.pdf");
    ASSERT_TRUE(writeFile(pdf, stringsDocument()));
    OpenedInput input(pdf);
    ASSERT_NE(input.handler, nullptr);
    C_inputSecurity& h = *input.handler;
    EXPECT_FALSE(h.encrypted());
    // With nothing to unlock, the check succeeds without a password, so callers need no special
    // case for clear files.
    EXPECT_TRUE(h.authenticate());
    EXPECT_FALSE(h.userPasswordNeeded());
    EXPECT_EQ(h.lengthBits(), 0);
    // Filled beforehand, so that reading back an empty string proves the call has written to the
    // buffer.
    char name[8] = "x";
    EXPECT_STREQ(h.getFilterName(name, sizeof name), "");
    // A null buffer is given back as null and not written to, even with a size of 8.
    EXPECT_EQ(h.getFilterName(nullptr, 8), nullptr);
    std::string text = input.objectText(7);
    const std::string stored = text;
    // A result of its own, apart from done and exempt, tells the caller that the text was clear
    // from the start.
    EXPECT_EQ(h.decryptObject(7, 0, text), cryptResult::notEncrypted);
    EXPECT_EQ(text, stored);
}

TEST(InputHandler, AuthenticationIsCheckedAgainOnlyAfterThePasswordChanged) {
    TempDir dir;
    const std::string clear = dir.file("clear.pdf");
    const std::string pdf = dir.file("locked.pdf");
    ASSERT_TRUE(writeFile(clear, stringsDocument()));
    ASSERT_TRUE(qpdfEncrypt(clear, pdf, "open", "owner", 128));
    OpenedInput input(pdf);
    C_inputSecurity& h = *input.handler;
    EXPECT_FALSE(h.authenticate());
    h.setUserPassword("open");
    EXPECT_TRUE(h.authenticate());
    // Asked again with the same password, the answer must stay the same.
    EXPECT_TRUE(h.authenticate());
    // Checking another password does not spoil the key of the accepted one.
    EXPECT_FALSE(h.checkUserPassword("nope", 4));
    // Still true after the document has been opened: it tells that the empty password is not
    // enough, not that the handler is locked.
    EXPECT_TRUE(h.userPasswordNeeded());
    std::string text = input.objectText(7);
    // Decrypts with the key of the accepted password; had the failed check above replaced it, the
    // strings would differ from qpdf's.
    ASSERT_EQ(h.decryptObject(7, 0, text), cryptResult::done);
    EXPECT_EQ(stringsOf(text), stringsOf(qpdfShowObject(pdf, "open", 7, 0).value));
    // Setting another password ends the earlier acceptance, so the next call checks the empty one
    // and refuses it.
    h.setUserPassword("");
    EXPECT_FALSE(h.authenticate());
}

}  // namespace
}  // namespace colvane::test

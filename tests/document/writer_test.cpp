// The output writer: closing objects, information entries and write errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/documentFixtures.h"
#include "document/documentSecurity.h"
#include "security/outputSecurity.h"
#include "syntax/pdfObject.h"

namespace colvane {
namespace {

using test::buildSimpleDocument;
using test::countOf;
using test::objectText;
using test::TempDir;
using test::writeFixture;

// Takes outputs from creation to finish() and checks the closing objects, the information values
// and the reporting of write errors. Finishing adds the information dictionary and the catalog
// after what the output already holds, so in an empty output they are objects 2 and 3, behind the
// page tree. A second finish() returns true without adding another %%EOF. Errors are provoked with
// a device that is always full and with a file size limit, and show in the result of finish() or
// in writeFailed().
TEST(Writer, EmptyOutput) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile out(path, openMode::createOutput);
        ASSERT_TRUE(out.finish());
        EXPECT_TRUE(out.finish());  // the second call writes nothing
        EXPECT_TRUE(out.finished());
    }
    std::string bytes = test::readFile(path);
    EXPECT_EQ(countOf(bytes, "%%EOF"), 1u);
    EXPECT_EQ(objectText(path, 1),
              "1 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 0\r\n/Kids [\r\n]\r\n>>\r\nendobj");
    EXPECT_EQ(objectText(path, 2), std::string("2 0 obj\r\n<<\r\n/Producer (Colvane version ") +
                                       COLVANE_VERSION + ")\r\n>>\r\nendobj");
    EXPECT_EQ(objectText(path, 3),
              "3 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 1 0 R\r\n>>\r\nendobj");
}

TEST(Writer, InformationEntries) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    // The length is given because the text holds zero bytes: two bytes of byte order mark and
    // three UTF-16 characters make 8.
    std::string utf16("\xFE\xFF\0A\0b\0c", 8);
    std::string longValue(300, 'v');
    {
        C_pdfFile out(path, openMode::createOutput);
        // Key names are case-sensitive: an unknown one gives -1, a known one its index among the 7
        // keys, such as 0 for /Title and 3 for /Keywords.
        EXPECT_EQ(out.setInfo("/title", "x", 1), -1);
        EXPECT_EQ(out.setInfo("/Title", "a (b) \\ c", 9), 0);
        EXPECT_EQ(out.setInfo("/Author", utf16.data(), utf16.size()), 1);
        EXPECT_EQ(out.setInfo("/Keywords", longValue.data(), longValue.size()), 3);
        EXPECT_EQ(C_pdfFile::infoKeyCount(), 7);
        ASSERT_TRUE(out.finish());
    }
    std::string info = objectText(path, 2);
    EXPECT_NE(info.find("/Title (a \\(b\\) \\\\ c)\r\n"), std::string::npos);
    EXPECT_EQ(info.find("/Subject"), std::string::npos);
    // Reading the file back shows that the escaping is undone and that zero bytes and a value of
    // 300 bytes survive.
    C_pdfFile back(path, openMode::readInput);
    std::string value;
    ASSERT_TRUE(back.getInfo("/Author", value));
    EXPECT_EQ(value, utf16);
    ASSERT_TRUE(back.getInfo("/Keywords", value));
    EXPECT_EQ(value, longValue);
    ASSERT_TRUE(back.getInfo("/Title", value));
    EXPECT_EQ(value, "a (b) \\ c");
}

TEST(Writer, OwnerPasswordAloneLeavesTheOutputPlain) {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    {
        C_pdfFile out(path, openMode::createOutput);
        setSecurity(out, nullptr, "owner", false, nullptr, 0);
        // The security settings are kept on the output even though they lead to no encryption.
        ASSERT_NE(out.outputSecurity(), nullptr);
        EXPECT_FALSE(out.outputSecurity()->wantsEncryption());
        ASSERT_TRUE(out.finish());
    }
    EXPECT_EQ(test::readFile(path).find("/Encrypt"), std::string::npos);
}

TEST(Writer, FullDiskIsReported) {
    // /dev/full opens normally but refuses writes for lack of space, so for a small output the
    // error appears only when finish() sends the gathered bytes.
    C_pdfFile out("/dev/full", openMode::createOutput);
    ASSERT_TRUE(out.isOpen());
    EXPECT_FALSE(out.finish());
    EXPECT_TRUE(out.writeFailed());
}

// An object too large for the gathered writes goes to the file at once, and fails there.
TEST(Writer, ObjectWrittenToAFullDiskIsReported) {
    C_pdfFile out("/dev/full", openMode::createOutput);
    ASSERT_TRUE(out.isOpen());
    C_pdfObject object;
    const std::string data(2 << 20, 'd');
    object.appendStreamData(data.data(), data.size());
    // The object still gets a number when its write fails, so the return value alone does not
    // reveal the error; writeFailed() does.
    EXPECT_NE(writeObject(out, object), 0);
    EXPECT_TRUE(out.writeFailed());
}

TEST(Writer, FileSizeLimitIsReported) {
    TempDir dir;
    std::string input = writeFixture(dir, "in.pdf", buildSimpleDocument(200));
    std::string output = dir.file("out.pdf");
    // The size limit holds for a whole process, and a lowered hard limit cannot normally be raised
    // again, so it is set in a child to spare the other tests.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is passed; ignored, it lets the
        // write fail with an error that the writer can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        C_pdfFile out(output, openMode::createOutput);
        int pages = appendDocument(out, input);
        // Leaves without running destructors, so the child does not remove the temporary directory
        // the parent still owns. The code is 0 only if all 200 pages were appended and finish()
        // then failed.
        _exit(pages == 200 && !out.finish() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace colvane

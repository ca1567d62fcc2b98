// Encrypted inputs through the file list and through script lines with passwords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

TEST(EncryptedInputs, ListInputNeedingAPasswordIsSkipped) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -p1", dir.path());
    // The literal is split after \xe9 because a hexadecimal escape takes every hex digit that
    // follows: the "c" of "chiffrer" would become part of it.
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./locked.pdf...\r\n" +
                         "impossible de d\xe9"
                         "chiffrer le fichier ./locked.pdf\r\n" +
                         endLine(0));
    // No page was inserted, so the exit code is 0, in step with endLine(0).
    EXPECT_EQ(r.exitCode, 0);
}

TEST(EncryptedInputs, ScriptLineWithAWrongPassword) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    writeFile(dir.file("list.txt"), "locked.pdf 1 -cUwrong\n");
    // Through a script the file is named as the line writes it, without "./", and no insertion
    // line comes before the refusal.
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() +
                         "impossible de d\xe9"
                         "chiffrer le fichier locked.pdf\r\n" +
                         endLine(0));
}

TEST(EncryptedInputs, WholeInputThatCannotBeDecrypted) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    // Without -p the input is taken whole, and the refusal is a different message that does not
    // name the file.
    RunResult r = runColvane("'-M*.pdf' -dout.pdf", dir.path());
    EXPECT_EQ(r.out,
              versionLine() + "can't handle encryption specifications <-----\r\n" + endLine(0));
}

// A script line whose password ends up in the name (no closing quote, no blank before the
// marker) names the file on the console with "***" in place of the password.
TEST(EncryptedInputs, APasswordInAScriptLineIsNeverShown) {
    struct S_case {
        const char* line;
        const char* shown;
    };
    // After an opening quote that is never closed, the name runs to the end of the line, blanks
    // included. Unquoted, it ends at the first blank, so " 1-2" is not shown. An empty password
    // gives "***" too, which hides that it is empty.
    const S_case cases[] = {
        {"\"locked.pdf * -cUs3cr3t", "locked.pdf * -cU***"},
        {"'locked.pdf 1 -cUs3cr3t", "locked.pdf 1 -cU***"},
        {"locked.pdf-cUs3cr3t", "locked.pdf-cU***"},
        {"locked.pdf-cUs3cr3t 1-2", "locked.pdf-cU***"},
        {"locked.pdf-cU", "locked.pdf-cU***"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
        // The line ends in "\r\n", and the expected message has no stray "\r" after the masked
        // name.
        writeFile(dir.file("list.txt"), std::string(c.line) + "\r\n");
        RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(r.out, versionLine() + "error with file " + c.shown + " <--------------\r\n" +
                             endLine(0));
        // The search leaves out the "U", which belongs to the -cU marker. The error stream has no
        // exact comparison, so the search below is its only check.
        EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos);
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos);
    }
}

}  // namespace
}  // namespace colvane::test

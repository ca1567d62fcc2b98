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
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./locked.pdf...\r\n" +
                         "impossible de d\xe9"
                         "chiffrer le fichier ./locked.pdf\r\n" +
                         endLine(0));
    EXPECT_EQ(r.exitCode, 0);
}

TEST(EncryptedInputs, ScriptLineWithAWrongPassword) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    writeFile(dir.file("list.txt"), "locked.pdf 1 -cUwrong\n");
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() +
                         "impossible de d\xe9"
                         "chiffrer le fichier locked.pdf\r\n" +
                         endLine(0));
}

TEST(EncryptedInputs, WholeInputThatCannotBeDecrypted) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf", dir.path());
    EXPECT_EQ(r.out,
              versionLine() + "can't handle encryption specifications <-----\r\n" + endLine(0));
}

}  // namespace
}  // namespace colvane::test

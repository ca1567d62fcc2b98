// Script files of arbitrary bytes, run in a directory that holds a few fixed documents
// (a good one, one whose name has a blank, an encrypted one, a damaged one). Names
// with a "/" are left out, so that a script can only reach that directory. The first
// byte chooses between a plain assembly and one split every two pages.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/pdfFixture.h"
#include "driver/assembly.h"
#include "driver/pdfFile.h"
#include "driver/settings.h"
#include "outputCheck.h"
#include "scratch.h"
#include "syntax/xrefTable.h"

using namespace colvane;

namespace {

std::string sourceDir() {
    std::string file = __FILE__;
    return file.substr(0, file.rfind('/')) + "/..";
}

void copyFile(const std::string& from, const std::string& to) {
    (void)colvane::test::writeFile(to, colvane::test::readFile(from));
}

// Makes the working directory once and enters it.
bool enterScratch() {
    static const bool ready = [] {
        const std::string& made = colvane::fuzz::scratchFolder("script");
        if (made.empty() || chdir(made.c_str()) != 0) return false;
        using colvane::test::writeFile;
        (void)writeFile("a.pdf", colvane::test::buildSimpleDocument(3));
        (void)writeFile("b c.pdf", colvane::test::buildSimpleDocument(1));
        copyFile(sourceDir() + "/tests/corpus/rc4-40-user-password.pdf", "e.pdf");
        copyFile(sourceDir() + "/tests/corpus/handbuilt-page-tree-recursive.pdf", "d.pdf");
        copyFile(sourceDir() + "/tests/corpus/hybrid-xref-30-pages.pdf", "h.pdf");
        return true;
    }();
    return ready;
}

// Checks and removes what a run wrote: the outputs (names beginning with "out").
void removeOutputs() {
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, "out", 3) == 0) names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& n : names) colvane::fuzz::checkOutput(n, true);
    for (const std::string& n : names) std::remove(n.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 20000) return 0;
    if (std::memchr(data + 1, '/', size - 1) != nullptr) return 0;
    if (!enterScratch()) return 0;
    static FILE* console = std::fopen("/dev/null", "w");
    {
        FILE* f = std::fopen("script.txt", "wb");
        if (f == nullptr) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    const bool split = (data[0] & 1) != 0;
    const char* argv[] = {"colvane", "-sscript.txt", split ? "-dout.pdf" : "-dout.pdf",
                          split ? "-lP2" : "-x", nullptr};
    S_settings settings;
    parseCommandLine(4, argv, settings);
    settings.console = console;
    {
        S_assemblyState state(settings);
        state.baseName = split ? "out" : "out.pdf";
        state.output =
            std::make_unique<C_pdfFile>(split ? "out_001.pdf" : "out.pdf", openMode::createOutput);
        if (!state.output->isOpen()) return 0;
        applyOutputSettings(*state.output, settings);
        runScript(state, "script.txt");
        if (state.totalPages < 0 || state.pagesInPart < 0) __builtin_trap();
        if (split && state.pagesInPart > 2) __builtin_trap();
        closeOutput(state, split && state.pagesInPart == 0);
    }
    removeOutputs();
    return 0;
}

#include "driver/runModes.h"

#include <cstdio>
#include <exception>

#include "driver/assembly.h"
#include "driver/listing.h"
#include "driver/settings.h"
#include "platform/diagnostics.h"

namespace colvane {

namespace {
int runMode(int argc, const char* const* argv);
}  // namespace

int endUncaught() noexcept {
    std::fflush(stdout);
    diagnostics().error(S_where{}, "out of memory <--------------\r\n");
    return -1;
}

int runProgram(int argc, const char* const* argv, C_diagnostics& sink) noexcept {
    const C_diagnosticsScope installed(sink);
    // Every step that allocates from what an input or an output holds fails as a read
    // or write error of its own; this is the last net under them, so that even then the
    // objects unwind, their scratch files go and the run ends with a line and a failure.
    return runCatchingAll([argc, argv] { return runMode(argc, argv); });
}

int runProgram(int argc, const char* const* argv) noexcept {
    // The run's reports are kept for the length of the run, whichever mode it is.
    C_diagnostics runDiagnostics(stderr);
    return runProgram(argc, argv, runDiagnostics);
}

namespace {

int runMode(int argc, const char* const* argv) {
    S_settings settings;
    parseCommandLine(argc, argv, settings);
    if (settings.argumentCount == 0) {
        printBanner(settings.console);
        return -1;
    }
    int exitValue = 0;
    switch (settings.runMode) {
        case RunMode::usage:
            printBanner(settings.console);
            break;
        case RunMode::showVersion:
            if (settings.console != nullptr)
                std::fprintf(settings.console, "%s\r\n", COLVANE_VERSION);
            break;
        case RunMode::assemble:
        case RunMode::assembleSplit:
            exitValue = runAssembly(settings);
            break;
        case RunMode::listInfo:
            runListing(settings);
            break;
        case RunMode::update:
            runUpdate(settings);
            break;
    }
    std::fflush(stdout);
    return exitValue;
}

}  // namespace

}  // namespace colvane

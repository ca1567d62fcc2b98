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
    const bool scriptStatus = asksScriptStatus(argc, argv);
    if (scriptStatus) sink.echoErrorsTo(stderr);
    // Every step that allocates from what an input or an output holds fails as a read
    // or write error of its own; this is the last net under them, so that even then the
    // objects unwind, their scratch files go and the run ends with a line and a failure.
    const int exitValue = runCatchingAll([argc, argv] { return runMode(argc, argv); });
    sink.echoErrorsTo(nullptr);
    // runMode gives no negative status after -e: this one is the net's.
    return scriptStatus && exitValue < 0 ? statusNoOutput : exitValue;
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
    if (settings.badArgument != nullptr && settings.scriptStatus)
        diagnostics().reportOn(nullptr, diagnosticSeverity::error, S_where{},
                               "unknown option %s <--------------\r\n", settings.badArgument);
    int exitValue = 0;
    // Whether an output was written (the banner and the version need none).
    bool written = true;
    switch (settings.runMode) {
        case RunMode::usage:
            printBanner(settings.console);
            written = settings.badArgument == nullptr;
            break;
        case RunMode::showVersion:
            if (settings.console != nullptr)
                std::fprintf(settings.console, "%s\r\n", COLVANE_VERSION);
            break;
        case RunMode::assemble:
        case RunMode::assembleSplit:
            exitValue = runAssembly(settings);
            // Only complete outputs count their pages; an empty document is no output.
            written = exitValue > 0;
            break;
        case RunMode::listInfo:
            written = runListing(settings);
            break;
        case RunMode::update:
            written = runUpdate(settings);
            break;
    }
    std::fflush(stdout);
    if (!settings.scriptStatus) return exitValue;
    if (!written) return statusNoOutput;
    return diagnostics().errorCount() > 0 ? statusPartial : statusComplete;
}

}  // namespace

}  // namespace colvane

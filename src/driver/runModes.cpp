#include "driver/runModes.h"

#include <cstdio>

#include "driver/assembly.h"
#include "driver/listing.h"
#include "driver/settings.h"

namespace colvane {

int runProgram(int argc, const char* const* argv) {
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

}  // namespace colvane

#include "driver/runModes.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    colvane::platform::prepareRuntime();
    // Every mode may leave a scratch or list file that an interruption must remove.
    colvane::platform::installInterruptCleanup();
    return colvane::runProgram(argc, argv);
}

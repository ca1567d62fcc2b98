#include "driver/runModes.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    colvane::platform::prepareRuntime();
    return colvane::runProgram(argc, argv);
}

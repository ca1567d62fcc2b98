#include "driver/assembly.h"

namespace colvane {

int runAssembly(const S_settings& settings) {
    if (settings.outputName == nullptr ||
        (settings.fileExpression == nullptr && settings.scriptFile == nullptr)) {
        printBanner(settings.console);
        return 0;
    }
    return 0;
}

}  // namespace colvane

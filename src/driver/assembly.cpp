#include "driver/assembly.h"

namespace colvane {

int runAssembly(const S_settings&) { return 0; }

}  // namespace colvane

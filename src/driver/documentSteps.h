// The outline, name-tree and stamp steps that every document the driver opens takes.
#pragma once

#include "document/documentSteps.h"

namespace colvane {

const C_documentSteps& documentSteps();

}  // namespace colvane

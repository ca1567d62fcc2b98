#include "driver/listing.h"

namespace colvane {

// Not available yet: both modes end quietly.
void runListing(const S_settings&) {}
void runUpdate(const S_settings&) {}

}  // namespace colvane

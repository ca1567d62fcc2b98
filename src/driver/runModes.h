// The entry point's work: read the command line, run one mode, give the exit value.
#pragma once

namespace colvane {

// Exit value: pages inserted by an assembly, 0 for the other modes, -1 when the
// command line holds no argument at all.
[[nodiscard]] int runProgram(int argc, const char* const* argv);

}  // namespace colvane

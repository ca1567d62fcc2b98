// The entry point's work: read the command line, run one mode, give the exit value.
#pragma once

#include <functional>

namespace colvane {

class C_diagnostics;

// Exit value: pages inserted by an assembly, 0 for the other modes, -1 when the
// command line holds no argument at all.
[[nodiscard]] int runProgram(int argc, const char* const* argv);
// The same with the reports of the run kept by `sink`.
[[nodiscard]] int runProgram(int argc, const char* const* argv, C_diagnostics& sink);

// The value of `work`; when anything thrown reaches this far, the out-of-memory line on
// standard error and -1 instead, so that nothing thrown leaves the program.
[[nodiscard]] int runCatchingAll(const std::function<int()>& work) noexcept;

}  // namespace colvane

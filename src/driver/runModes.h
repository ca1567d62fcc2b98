// The entry point's work: read the command line, run one mode, give the exit value.
#pragma once

namespace colvane {

class C_diagnostics;

// The exit status after -e.
enum scriptStatus : int {
    statusComplete = 0,  // every input read, every output written completely
    statusPartial = 1,   // some input or page not taken, or a line of an input file refused
    statusNoOutput = 2,  // nothing written: nothing matched, a wrong command line, no output
};

// Exit value: pages inserted by an assembly, 0 for the other modes, -1 when the
// command line holds no argument at all; after -e, a scriptStatus.
[[nodiscard]] int runProgram(int argc, const char* const* argv) noexcept;
// The same with the reports of the run kept by `sink`.
[[nodiscard]] int runProgram(int argc, const char* const* argv, C_diagnostics& sink) noexcept;

// What a run ends with when something thrown reaches its entry: the out-of-memory line on
// standard error, and -1.
[[nodiscard]] int endUncaught() noexcept;

// The value of `work`, or endUncaught() when it throws, so that nothing thrown leaves the
// program.
template <typename T_work>
[[nodiscard]] int runCatchingAll(T_work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return endUncaught();
    }
}

}  // namespace colvane

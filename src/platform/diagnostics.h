// Reports of what went wrong while a run goes on. Each report is written at once, with
// the very text the user has always seen, and kept with where it happened (file, object,
// offset) for tests and for a machine-readable form of the run's outcome.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace colvane {

enum class diagnosticSeverity { warning, error };

// Where a report comes from; what is not known stays at its default. The file is
// borrowed for the call only, so that a reporter allocates nothing to say it.
struct S_where {
    std::string_view file;
    int32_t object = 0;
    int64_t offset = -1;
};

struct S_diagnostic {
    diagnosticSeverity severity = diagnosticSeverity::warning;
    std::string file;     // "" when not known
    int32_t object = 0;   // 0 when not known
    int64_t offset = -1;  // -1 when not known
    std::string text;     // the bytes written, line end included
};

class C_diagnostics {
  public:
    // Records beyond this many are counted, not kept: a damaged input may report once
    // per object.
    static constexpr size_t keptLimit = 10000;

    // `errors` receives the reports that go to standard error.
    explicit C_diagnostics(FILE* errors = stderr) noexcept : errors_(errors) {}
    C_diagnostics(const C_diagnostics&) = delete;
    C_diagnostics& operator=(const C_diagnostics&) = delete;

    // To the error stream.
    void warning(const S_where& where, const char* format, ...) noexcept
        __attribute__((format(printf, 3, 4)));
    void error(const S_where& where, const char* format, ...) noexcept
        __attribute__((format(printf, 3, 4)));
    // To `stream`, among the lines the console shows there; a null stream (a silenced
    // console) writes nothing, and the report is kept all the same.
    void reportOn(FILE* stream, diagnosticSeverity severity, const S_where& where,
                  const char* format, ...) noexcept __attribute__((format(printf, 5, 6)));
    void reportListOn(FILE* stream, diagnosticSeverity severity, const S_where& where,
                      const char* format, va_list args) noexcept
        __attribute__((format(printf, 5, 0)));

    // Every error report is written to `stream` as well (null: to nowhere else), unless it
    // is being written there anyway; the console stays as it is.
    void echoErrorsTo(FILE* stream) noexcept { echo_ = stream; }
    // Error reports since the last clear(), kept or not.
    [[nodiscard]] size_t errorCount() const { return errorCount_; }

    [[nodiscard]] const std::vector<S_diagnostic>& records() const { return records_; }
    // Reports that were written but could not be kept (beyond keptLimit, or no memory).
    [[nodiscard]] size_t unkept() const { return unkept_; }
    void clear();

  private:
    FILE* errors_;
    FILE* echo_ = nullptr;
    size_t errorCount_ = 0;
    std::vector<S_diagnostic> records_;
    size_t unkept_ = 0;
};

// The sink of the run in progress: the one last installed by a C_diagnosticsScope that
// still lives, or else one that writes to standard error (for tests and tools).
[[nodiscard]] C_diagnostics& diagnostics() noexcept;

// Makes `sink` the run's sink while it lives; the one before comes back after.
class C_diagnosticsScope {
  public:
    explicit C_diagnosticsScope(C_diagnostics& sink) noexcept;
    ~C_diagnosticsScope() noexcept;
    C_diagnosticsScope(const C_diagnosticsScope&) = delete;
    C_diagnosticsScope& operator=(const C_diagnosticsScope&) = delete;

  private:
    C_diagnostics* previous_;
};

}  // namespace colvane

#include "platform/diagnostics.h"

#include <cstdarg>

namespace colvane {

namespace {

C_diagnostics* installed = nullptr;

// The text as vfprintf wrote it; "" when the format fails. Throws when memory runs out.
std::string formatted(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (size <= 0) return text;
    text.resize(static_cast<size_t>(size) + 1);
    (void)std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

}  // namespace

void C_diagnostics::reportListOn(FILE* stream, diagnosticSeverity severity, const S_where& where,
                                 const char* format, va_list args) noexcept {
    // Written first and straight to the stream, so that its order among the console's
    // other lines stays what it was whatever happens to the record.
    if (stream != nullptr) {
        va_list written;
        va_copy(written, args);
        std::vfprintf(stream, format, written);
        va_end(written);
    }
    if (severity == diagnosticSeverity::error) {
        ++errorCount_;
        if (echo_ != nullptr && echo_ != stream) {
            // The console's earlier lines first, so that a terminal showing both streams
            // shows them in the order they were said.
            if (stream != nullptr) std::fflush(stream);
            va_list echoed;
            va_copy(echoed, args);
            std::vfprintf(echo_, format, echoed);
            va_end(echoed);
        }
    }
    if (records_.size() >= keptLimit) {
        ++unkept_;
        return;
    }
    try {
        S_diagnostic record;
        record.severity = severity;
        record.file.assign(where.file.data(), where.file.size());
        record.object = where.object;
        record.offset = where.offset;
        record.text = formatted(format, args);
        records_.push_back(std::move(record));
    } catch (...) {
        ++unkept_;
    }
}

void C_diagnostics::reportOn(FILE* stream, diagnosticSeverity severity, const S_where& where,
                             const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    reportListOn(stream, severity, where, format, args);
    va_end(args);
}

void C_diagnostics::warning(const S_where& where, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    reportListOn(errors_, diagnosticSeverity::warning, where, format, args);
    va_end(args);
}

void C_diagnostics::error(const S_where& where, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    reportListOn(errors_, diagnosticSeverity::error, where, format, args);
    va_end(args);
}

void C_diagnostics::clear() {
    records_.clear();
    unkept_ = 0;
    errorCount_ = 0;
}

C_diagnostics& diagnostics() noexcept {
    static C_diagnostics standardError(stderr);
    return installed != nullptr ? *installed : standardError;
}

C_diagnosticsScope::C_diagnosticsScope(C_diagnostics& sink) noexcept : previous_(installed) {
    installed = &sink;
}

C_diagnosticsScope::~C_diagnosticsScope() noexcept { installed = previous_; }

}  // namespace colvane

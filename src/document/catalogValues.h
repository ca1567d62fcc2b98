// The document-wide values of an output's catalog: /Lang, /ViewerPreferences and
// /PageLayout kept when its inputs agree, the first input's /OutputIntents, and the
// XMP metadata packet, kept in agreement with the information dictionary.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace colvane {

class C_inputDocument;
class C_outputDocument;
class C_outputFile;

class C_catalogValues {
  public:
    void take(C_outputDocument& output, C_inputDocument& input);
    // The in-place rewrite: the input's packet is written anew under the number its
    // reference is given now, so that its copy is not made.
    void holdUpdatePacket(C_outputDocument& output, C_inputDocument& input);
    // The metadata stream, once the information values are final.
    void writeObjects(C_outputDocument& output);
    void writeCatalogEntries(C_outputFile& file) const;

  private:
    void writeMetadata(C_outputDocument& output);

    enum class agreement { none, agreed, differs };
    struct S_sharedValue {
        agreement state = agreement::none;
        std::string text;       // as the first input that has it writes it
        std::string canonical;  // what is compared
    };
    std::array<S_sharedValue, 3> shared_;
    int32_t inputs_ = 0;
    std::string outputIntents_;
    bool anyPacket_ = false;
    std::string packet_;
    int32_t metadata_ = 0;
};

}  // namespace colvane

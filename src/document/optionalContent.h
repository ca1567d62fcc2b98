// The optional content of an output: the groups its pages brought from their inputs,
// and the configurations that say which of them are shown, merged so that each page
// shows and hides what it did in its input.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace colvane {

class C_inputDocument;
class C_outputDocument;

class C_optionalContent {
  public:
    // Takes the groups of `input` that reached the output, with their states, order,
    // radio-button sets, locks and usage rules; groups that no copied page uses stay out.
    void take(C_outputDocument& output, C_inputDocument& input);
    // Writes the /OCProperties dictionary as an object of its own; its number, or 0
    // when no group reached the output.
    int32_t write(C_outputDocument& output) const;

  private:
    std::string dictionaryText() const;

    std::vector<int32_t> groups_;
    std::unordered_set<int32_t> known_;
    bool started_ = false;
    bool baseOff_ = false;  // the first input's default configuration hides by default
    std::vector<int32_t> on_;
    std::vector<int32_t> off_;
    std::vector<int32_t> locked_;
    std::string order_;
    bool ordered_ = false;  // some input gave an /Order
    std::string radioGroups_;
    std::string autoStates_;
    std::string defaultKeys_;  // /Name, /Creator, /Intent, /ListMode of the first input
    std::string configs_;
};

}  // namespace colvane

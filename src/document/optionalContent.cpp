// Optional content is merged in output numbers: each input's groups are looked up in
// the map of the pair, so that a group no copied page uses is never named.
#include "document/optionalContent.h"

#include <new>
#include <unordered_map>

#include "document/catalogParts.h"
#include "document/inputDocument.h"
#include "document/outputDocument.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// A viewer shows no deeper tree of groups; deeper arrays of an /Order are left out.
constexpr int maxOrderDepth = 32;

// An input group's number → the number it received in the output.
using groupMap = std::unordered_map<int32_t, int32_t>;

void appendReference(std::string& out, int32_t number) {
    out += std::to_string(number);
    out += " 0 R ";
}

void appendList(std::string& out, const char* key, const std::vector<int32_t>& list) {
    out += key;
    out += " [ ";
    for (int32_t number : list) appendReference(out, number);
    out += "] ";
}

// Calls each(p, q) for every element text[p, q) of the array that `text` holds.
template <typename F>
void forEachElement(const std::string& text, F each) {
    size_t begin = 0;
    size_t stop = 0;
    if (!catalogText::arrayBody(text, begin, stop)) return;
    const char* t = text.data();
    size_t p = pdfValue::skipSpace(t, begin, stop);
    while (p < stop) {
        const size_t q = pdfValue::pastValue(t, p, stop);
        each(p, q);
        p = pdfValue::skipSpace(t, q, stop);
    }
}

int32_t mappedGroup(const groupMap& groups, const std::string& text, size_t p, size_t q) {
    int32_t number = 0;
    int32_t generation = 0;
    if (!pdfValue::readReference(text.data(), p, q, number, generation)) return 0;
    const auto found = groups.find(number);
    return found == groups.end() ? 0 : found->second;
}

// The value of `key` in the dictionary body text[begin, stop), a reference followed.
bool keyValue(C_inputDocument& input, const std::string& text, size_t begin, size_t stop,
              const char* key, std::string& value) {
    size_t valueStart = 0;
    size_t valueStop = 0;
    if (!pdfValue::findKey(text.data(), begin, stop, key, valueStart, valueStop)) return false;
    value.assign(text, valueStart, valueStop - valueStart);
    return catalogText::resolve(input, value);
}

// The groups of a list (of /ON, /OFF, /Locked, a radio-button set) that reached the output.
std::vector<int32_t> mappedList(C_inputDocument& input, std::string value, const groupMap& groups) {
    std::vector<int32_t> out;
    if (!catalogText::resolve(input, value)) return out;
    forEachElement(value, [&](size_t p, size_t q) {
        if (const int32_t number = mappedGroup(groups, value, p, q)) out.push_back(number);
    });
    return out;
}

// The items of an /Order array whose groups reached the output, into `out`; the number
// of groups kept. A nested array left without a group goes, label and all; the children
// of a group that stays out join its level, so that they do not fall under its neighbour.
size_t filterOrder(const std::string& array, const groupMap& groups, int depth, std::string& out) {
    size_t kept = 0;
    bool parentLeft = false;
    forEachElement(array, [&](size_t p, size_t q) {
        const bool childrenOfLeft = parentLeft;
        parentLeft = false;
        const char c = array[p];
        if (c == '[') {
            if (depth >= maxOrderDepth) return;
            std::string inner;
            const size_t n = filterOrder(array.substr(p, q - p), groups, depth + 1, inner);
            if (n == 0) return;
            kept += n;
            if (childrenOfLeft) {
                out += inner;
            } else {
                out += "[ ";
                out += inner;
                out += "] ";
            }
            return;
        }
        if (c == '(' || (c == '<' && (q <= p + 1 || array[p + 1] != '<'))) {
            out.append(array, p, q - p);
            out += ' ';
            return;
        }
        int32_t number = 0;
        int32_t generation = 0;
        if (!pdfValue::readReference(array.data(), p, q, number, generation)) return;
        const auto found = groups.find(number);
        if (found == groups.end()) {
            parentLeft = true;
            return;
        }
        appendReference(out, found->second);
        ++kept;
    });
    return kept;
}

// One configuration (the default or an alternative one), in output numbers.
struct S_config {
    std::string base;  // its /BaseState name, or empty
    std::vector<int32_t> on;
    std::vector<int32_t> off;
    std::vector<int32_t> locked;
    bool hasOrder = false;
    std::string order;
    std::string radioGroups;
    std::string autoStates;
    std::string keys;  // the entries copied as they are
};

void readRadioGroups(C_inputDocument& input, const std::string& value, const groupMap& groups,
                     std::string& out) {
    forEachElement(value, [&](size_t p, size_t q) {
        const std::vector<int32_t> set = mappedList(input, value.substr(p, q - p), groups);
        if (set.empty()) return;
        out += "[ ";
        for (int32_t number : set) appendReference(out, number);
        out += "] ";
    });
}

// Usage application rules keep their event and categories, with the groups that are there.
void readAutoStates(C_inputDocument& input, const std::string& value, const groupMap& groups,
                    std::string& out) {
    forEachElement(value, [&](size_t p, size_t q) {
        std::string rule = value.substr(p, q - p);
        size_t begin = 0;
        size_t stop = 0;
        if (!catalogText::resolve(input, rule) || !catalogText::dictionaryBody(rule, begin, stop))
            return;
        std::string event;
        std::string category;
        std::string list;
        if (!keyValue(input, rule, begin, stop, "/Event", event) ||
            !keyValue(input, rule, begin, stop, "/Category", category) ||
            !keyValue(input, rule, begin, stop, "/OCGs", list))
            return;
        const std::vector<int32_t> set = mappedList(input, list, groups);
        if (set.empty()) return;
        out += "<< /Event " + event + " /Category " + category + " ";
        appendList(out, "/OCGs", set);
        out += ">> ";
    });
}

bool readConfig(C_inputDocument& input, std::string text, const groupMap& groups,
                S_config& config) {
    size_t begin = 0;
    size_t stop = 0;
    if (!catalogText::resolve(input, text) || !catalogText::dictionaryBody(text, begin, stop))
        return false;
    std::string value;
    if (keyValue(input, text, begin, stop, "/BaseState", value)) config.base = value;
    if (keyValue(input, text, begin, stop, "/ON", value))
        config.on = mappedList(input, value, groups);
    if (keyValue(input, text, begin, stop, "/OFF", value))
        config.off = mappedList(input, value, groups);
    if (keyValue(input, text, begin, stop, "/Locked", value))
        config.locked = mappedList(input, value, groups);
    if (keyValue(input, text, begin, stop, "/Order", value)) {
        config.hasOrder = true;
        (void)filterOrder(value, groups, 0, config.order);
    }
    if (keyValue(input, text, begin, stop, "/RBGroups", value))
        readRadioGroups(input, value, groups, config.radioGroups);
    if (keyValue(input, text, begin, stop, "/AS", value))
        readAutoStates(input, value, groups, config.autoStates);
    for (const char* key : {"/Name", "/Creator", "/Intent", "/ListMode"})
        if (keyValue(input, text, begin, stop, key, value)) {
            config.keys += key;
            config.keys += ' ';
            config.keys += value;
            config.keys += ' ';
        }
    return true;
}

void appendArray(std::string& out, const char* key, const std::string& items) {
    if (items.empty()) return;
    out += key;
    out += " [ ";
    out += items;
    out += "] ";
}

std::string configText(const S_config& config) {
    std::string out = "<< " + config.keys;
    if (!config.base.empty()) out += "/BaseState " + config.base + " ";
    if (!config.on.empty()) appendList(out, "/ON", config.on);
    if (!config.off.empty()) appendList(out, "/OFF", config.off);
    if (config.hasOrder) {
        out += "/Order [ ";
        out += config.order;
        out += "] ";
    }
    appendArray(out, "/RBGroups", config.radioGroups);
    if (!config.locked.empty()) appendList(out, "/Locked", config.locked);
    appendArray(out, "/AS", config.autoStates);
    out += ">>";
    return out;
}

}  // namespace

void C_optionalContent::take(C_outputDocument& output, C_inputDocument& input) {
    std::string properties;
    size_t begin = 0;
    size_t stop = 0;
    if (!catalogText::catalogValue(input, "/OCProperties", properties) ||
        !catalogText::dictionaryBody(properties, begin, stop))
        return;
    C_transferMap* map = input.transferMap(output.writer());
    std::string list;
    if (map == nullptr || !keyValue(input, properties, begin, stop, "/OCGs", list)) return;

    groupMap groups;
    std::vector<int32_t> added;  // in the input's order
    forEachElement(list, [&](size_t p, size_t q) {
        int32_t number = 0;
        int32_t generation = 0;
        if (!pdfValue::readReference(list.data(), p, q, number, generation)) return;
        const int32_t mapped = map->find(number);
        // A group that no page brought along, or one this output has already.
        if (mapped == 0 || !known_.insert(mapped).second) return;
        groups.emplace(number, mapped);
        added.push_back(mapped);
    });
    if (added.empty()) return;
    groups_.insert(groups_.end(), added.begin(), added.end());

    std::string value;
    S_config config;
    const bool hasDefault = keyValue(input, properties, begin, stop, "/D", value) &&
                            readConfig(input, value, groups, config);
    const bool inputOff = hasDefault && config.base == "/OFF";
    if (!started_) {
        started_ = true;
        baseOff_ = inputOff;
        defaultKeys_ = config.keys;
    }
    // Each group keeps the state it had in its input: listed whenever the output's base
    // state is not that state, or its input listed it.
    const std::unordered_set<int32_t> listedOn(config.on.begin(), config.on.end());
    const std::unordered_set<int32_t> listedOff(config.off.begin(), config.off.end());
    for (int32_t group : added) {
        const bool isOff = listedOff.count(group) != 0  ? true
                           : listedOn.count(group) != 0 ? false
                                                        : inputOff;
        if (isOff && (listedOff.count(group) != 0 || !baseOff_)) off_.push_back(group);
        if (!isOff && (listedOn.count(group) != 0 || baseOff_)) on_.push_back(group);
    }
    if (config.hasOrder) {
        ordered_ = true;
        order_ += config.order;
    } else {
        // Listed, so that an order another input gives does not hide them.
        for (int32_t group : added) appendReference(order_, group);
    }
    radioGroups_ += config.radioGroups;
    locked_.insert(locked_.end(), config.locked.begin(), config.locked.end());
    autoStates_ += config.autoStates;

    if (keyValue(input, properties, begin, stop, "/Configs", value))
        forEachElement(value, [&](size_t p, size_t q) {
            S_config alternative;
            if (!readConfig(input, value.substr(p, q - p), groups, alternative)) return;
            configs_ += configText(alternative);
            configs_ += ' ';
        });
}

int32_t C_optionalContent::write(C_outputDocument& output) const {
    if (groups_.empty()) return 0;
    std::string text;
    try {
        text = dictionaryText();
    } catch (const std::bad_alloc&) {
        // Without the memory the pages show their groups as a viewer chooses.
        return 0;
    }
    C_outputWriter& writer = output.writer();
    const int32_t number = writer.beginNewObject();
    writer.file().writeText(text);
    writer.endObject(number);
    return number;
}

std::string C_optionalContent::dictionaryText() const {
    std::string text = "\r\n<<\r\n";
    appendList(text, "/OCGs", groups_);
    text += "\r\n/D << " + defaultKeys_;
    if (baseOff_) text += "/BaseState /OFF ";
    if (!on_.empty()) appendList(text, "/ON", on_);
    if (!off_.empty()) appendList(text, "/OFF", off_);
    if (ordered_) appendArray(text, "/Order", order_);
    appendArray(text, "/RBGroups", radioGroups_);
    if (!locked_.empty()) appendList(text, "/Locked", locked_);
    appendArray(text, "/AS", autoStates_);
    text += ">>\r\n";
    if (!configs_.empty()) text += "/Configs [ " + configs_ + "]\r\n";
    text += ">>\r\n";
    return text;
}

}  // namespace colvane

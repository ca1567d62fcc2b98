#include "document/pageLabels.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/inputDocument.h"
#include "document/outputDocument.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// Real trees are a few levels deep; a deeper one is taken for damage.
constexpr int maxTreeDepth = 64;
// A leaf of the output's tree holds this many ranges, another node this many kids.
constexpr size_t rangesPerLeaf = 64;
constexpr size_t kidsPerNode = 64;
// Numbers past this are damage; kept below it, a page's number cannot overflow.
constexpr int64_t largestStart = int64_t{1} << 40;
// The longest prefix a label keeps; real ones are a few words.
constexpr size_t maxPrefixLength = 256;

bool startsString(const char* t, size_t p, size_t end) {
    return p < end && (t[p] == '(' || (t[p] == '<' && !(p + 1 < end && t[p + 1] == '<')));
}

// The string at p, or the string object a reference there names (read once into
// `strings`, however many labels name it).
bool readPrefix(C_inputDocument& input, const char* t, size_t p, size_t end, pdfString& out,
                std::unordered_map<int32_t, pdfString>& strings) {
    p = pdfValue::skipSpace(t, p, end);
    if (startsString(t, p, end)) {
        out = pdfString();
        out.parse(t + p, t + end);
        return true;
    }
    int32_t number = 0;
    int32_t generation = 0;
    if (!pdfValue::readReference(t, p, end, number, generation)) return false;
    auto known = strings.find(number);
    if (known == strings.end()) {
        S_objectText object;
        pdfString read;
        if (input.readListedObject(number, object)) {
            size_t b = 0;
            size_t e = 0;
            objectValue(object, b, e);
            if (startsString(object.bytes.data(), b, e))
                read.parse(object.bytes.data() + b, object.bytes.data() + e);
        }
        known = strings.emplace(number, std::move(read)).first;
    }
    out = known->second;
    return out.kind() != pdfString::none;
}

// A string as the output writes it: a string read as hexadecimal stays so.
std::string stringSyntax(const pdfString& value) {
    std::string out;
    if (value.kind() == pdfString::hexadecimal) {
        out += '<';
        appendHexDigits(out, value.bytes());
        return out + '>';
    }
    out += '(';
    appendEscapedLiteral(out, value.bytes());
    return out + ')';
}

// The styles a label's numbers can have; any other names none.
bool knownStyle(const std::string& name) {
    return name == "D" || name == "R" || name == "r" || name == "A" || name == "a";
}

class C_labelReader {
  public:
    C_labelReader(C_inputDocument& input, std::vector<S_labelRange>& ranges)
        : input_(input), ranges_(ranges) {}

    // The tree whose root is the value at text[v, stop): a reference or a dictionary.
    void readRoot(const char* text, size_t v, size_t stop) {
        int32_t number = 0;
        int32_t generation = 0;
        if (pdfValue::readReference(text, v, stop, number, generation)) {
            readNode(number, 0);
            return;
        }
        size_t b = 0;
        size_t e = 0;
        if (pdfValue::dictionaryBody(text, v, stop, b, e)) readBody(text, b, e, 0);
    }

  private:
    void readNode(int32_t number, int depth) {
        if (depth > maxTreeDepth || number <= 0 || !seen_.insert(number).second) return;
        S_objectText object;
        size_t b = 0;
        size_t e = 0;
        if (!input_.readListedObject(number, object) || !objectDictionary(object, b, e)) return;
        readBody(object.bytes.data(), b, e, depth);
    }

    // The array at text[v, stop), or the array object a reference there names (read into
    // `held`): where its elements begin.
    bool arrayValue(const char*& text, size_t& v, size_t& stop, S_objectText& held) {
        int32_t number = 0;
        int32_t generation = 0;
        if (pdfValue::readReference(text, v, stop, number, generation)) {
            if (!seen_.insert(number).second || !input_.readListedObject(number, held))
                return false;
            text = held.bytes.data();
            objectValue(held, v, stop);
        }
        v = pdfValue::skipSpace(text, v, stop);
        if (v >= stop || text[v] != '[') return false;
        ++v;
        return true;
    }

    void readBody(const char* t, size_t b, size_t e, int depth) {
        size_t v = 0;
        size_t stop = 0;
        if (pdfValue::findKey(t, b, e, "/Kids", v, stop)) {
            S_objectText held;
            const char* k = t;
            if (arrayValue(k, v, stop, held)) {
                std::vector<int32_t> kids;
                for (size_t p = pdfValue::skipSpace(k, v, stop); p < stop && k[p] != ']';
                     p = pdfValue::skipSpace(k, p, stop)) {
                    const size_t next = pdfValue::pastValue(k, p, stop);
                    int32_t kid = 0;
                    int32_t generation = 0;
                    if (pdfValue::readReference(k, p, next, kid, generation)) kids.push_back(kid);
                    p = next;
                }
                for (int32_t kid : kids) readNode(kid, depth + 1);
            }
        }
        if (!pdfValue::findKey(t, b, e, "/Nums", v, stop)) return;
        S_objectText held;
        if (!arrayValue(t, v, stop, held)) return;
        size_t p = v;
        while (true) {
            p = pdfValue::skipSpace(t, p, stop);
            if (p >= stop || t[p] == ']') break;
            const size_t keyStop = pdfValue::pastValue(t, p, stop);
            int64_t key = -1;
            const bool isKey = pdfValue::readInteger(t, p, keyStop, key);
            const size_t value = pdfValue::skipSpace(t, keyStop, stop);
            if (value >= stop || t[value] == ']') break;
            const size_t valueStop = pdfValue::pastValue(t, value, stop);
            p = valueStop;
            if (isKey && key >= 0 && key <= INT32_MAX) readRange(key, t, value, valueStop);
        }
    }

    // A label dictionary, in place or as an object.
    void readRange(int64_t first, const char* t, size_t v, size_t stop) {
        int32_t number = 0;
        int32_t generation = 0;
        if (!pdfValue::readReference(t, v, stop, number, generation)) {
            S_labelRange range;
            if (!readLabel(t, v, stop, range)) return;
            range.first = first;
            ranges_.push_back(std::move(range));
            return;
        }
        // Read once, however many ranges name it.
        auto known = labels_.find(number);
        if (known == labels_.end()) {
            S_objectText held;
            S_labelRange range;
            size_t b = 0;
            size_t e = 0;
            bool valid = input_.readListedObject(number, held);
            if (valid) objectValue(held, b, e);
            valid = valid && readLabel(held.bytes.data(), b, e, range);
            known = labels_.emplace(number, std::make_pair(valid, std::move(range))).first;
        }
        if (!known->second.first) return;
        ranges_.push_back(known->second.second);
        ranges_.back().first = first;
    }

    // The label dictionary at t[v, stop), all but its first page.
    bool readLabel(const char* t, size_t v, size_t stop, S_labelRange& range) {
        size_t b = 0;
        size_t e = 0;
        if (!pdfValue::dictionaryBody(t, v, stop, b, e)) return false;
        size_t at = 0;
        size_t atStop = 0;
        if (pdfValue::findKey(t, b, e, "/S", at, atStop)) {
            std::string style;
            size_t nameStop = 0;
            at = pdfValue::skipSpace(t, at, atStop);
            if (pdfValue::readName(t, at, atStop, style, nameStop) && knownStyle(style))
                range.style = style;
        }
        if (pdfValue::findKey(t, b, e, "/P", at, atStop)) {
            pdfString prefix;
            // Longer prefixes are damage, and would be copied for every range.
            if (readPrefix(input_, t, at, atStop, prefix, strings_) &&
                prefix.length() <= maxPrefixLength)
                range.prefix = prefix;
        }
        int64_t start = 1;
        if (pdfValue::findKey(t, b, e, "/St", at, atStop) &&
            pdfValue::readInteger(t, at, atStop, start))
            range.start = std::min(std::max(start, int64_t{1}), largestStart);
        return true;
    }

    C_inputDocument& input_;
    std::vector<S_labelRange>& ranges_;
    std::unordered_set<int32_t> seen_;
    // Label dictionaries and prefix strings written as objects, by number: false for one
    // that is none.
    std::unordered_map<int32_t, std::pair<bool, S_labelRange>> labels_;
    std::unordered_map<int32_t, pdfString> strings_;
};

bool sameLabelStyle(const S_labelRange& a, const std::string& style, const pdfString& prefix) {
    return a.style == style && a.prefix.kind() == prefix.kind() &&
           a.prefix.bytes() == prefix.bytes();
}

std::string rangeText(const S_labelRange& range) {
    std::string text = std::to_string(range.first) + " <<";
    if (!range.style.empty()) text += " /S /" + range.style;
    if (range.prefix.kind() != pdfString::none) text += " /P " + stringSyntax(range.prefix);
    if (!range.style.empty() && range.start != 1) text += " /St " + std::to_string(range.start);
    return text + " >>\r\n";
}

struct S_labelNode {
    int32_t number;
    int64_t lowest;
    int64_t highest;
};

std::string limits(int64_t lowest, int64_t highest) {
    return "]\r\n/Limits [" + std::to_string(lowest) + " " + std::to_string(highest) + "]\r\n";
}

}  // namespace

C_inputPageLabels::C_inputPageLabels(C_inputDocument& input) {
    const S_objectText& catalog = input.catalog();
    size_t b = 0;
    size_t e = 0;
    // Most catalogs have no labels: a plain search tells, before the keys are walked.
    if (std::string_view(catalog.bytes.data(), std::min(catalog.bodyEnd, catalog.bytes.size()))
                .find("/PageLabels") == std::string_view::npos ||
        !objectDictionary(catalog, b, e))
        return;
    size_t v = 0;
    size_t stop = 0;
    const char* text = catalog.bytes.data();
    if (!pdfValue::findKey(text, b, e, "/PageLabels", v, stop)) return;
    C_labelReader(input, ranges_).readRoot(text, v, stop);
    // A tree holds its keys in order; one that does not is read as if it did, the first
    // of a key given twice kept.
    std::stable_sort(
        ranges_.begin(), ranges_.end(),
        [](const S_labelRange& a, const S_labelRange& b) { return a.first < b.first; });
    ranges_.erase(std::unique(ranges_.begin(), ranges_.end(),
                              [](const S_labelRange& a, const S_labelRange& b) {
                                  return a.first == b.first;
                              }),
                  ranges_.end());
}

const S_labelRange* C_inputPageLabels::labelOf(int64_t index, int64_t& number) const {
    auto after =
        std::upper_bound(ranges_.begin(), ranges_.end(), index,
                         [](int64_t i, const S_labelRange& range) { return i < range.first; });
    if (after == ranges_.begin()) return nullptr;
    const S_labelRange& range = *(after - 1);
    number = range.start + (index - range.first);
    return &range;
}

void C_outputPageLabels::add(int64_t index, const std::string& style, const pdfString& prefix,
                             int64_t number) {
    if (!ranges_.empty()) {
        const S_labelRange& last = ranges_.back();
        // Without a style the number is not shown: any number continues the range.
        if (sameLabelStyle(last, style, prefix) &&
            (style.empty() || last.start + (index - last.first) == number))
            return;
    }
    S_labelRange range;
    range.first = index;
    range.style = style;
    range.prefix = prefix;
    range.start = style.empty() ? 1 : number;
    ranges_.push_back(std::move(range));
}

void notePageLabel(C_outputDocument& output, C_inputDocument& input, int32_t page) {
    try {
        std::unique_ptr<C_inputPageLabels>& labels = input.pageLabels();
        if (!labels) labels = std::make_unique<C_inputPageLabels>(input);
        std::unique_ptr<C_outputPageLabels>& written = output.pageLabels();
        if (output.pageLabelsFailed() || (labels->empty() && !written)) return;
        const int64_t index = static_cast<int64_t>(output.kids().size()) - 1;
        int64_t number = 0;
        const S_labelRange* range = page >= 1 ? labels->labelOf(page - 1, number) : nullptr;
        if (!written) {
            // Pages before the first labelled one are called by their numbers, as a
            // reader shows pages of a document without labels.
            if (range == nullptr) return;
            written = std::make_unique<C_outputPageLabels>();
            if (index > 0) written->add(0, "D", pdfString(), 1);
        }
        if (range != nullptr)
            written->add(index, range->style, range->prefix, number);
        else
            written->add(index, "D", pdfString(), index + 1);
    } catch (const std::bad_alloc&) {
        // Labels that are not all known are not written: the pages keep their numbers.
        output.notePageLabelsFailed();
    }
}

int32_t writePageLabels(C_outputDocument& output) {
    const std::unique_ptr<C_outputPageLabels>& labels = output.pageLabels();
    if (!labels || output.pageLabelsFailed() || labels->ranges().empty()) return 0;
    const std::vector<S_labelRange>& ranges = labels->ranges();
    C_outputWriter& writer = output.writer();
    C_outputFile& file = writer.file();
    if (ranges.size() <= rangesPerLeaf) {
        const int32_t root = writer.beginNewObject();
        std::string text = "\r\n<<\r\n/Nums [\r\n";
        for (const S_labelRange& range : ranges) text += rangeText(range);
        file.writeText(text + "]\r\n>>\r\n");
        writer.endObject(root);
        return root;
    }
    // Many ranges (a reversed selection gives one a page) go into a balanced tree.
    std::vector<S_labelNode> level;
    for (size_t at = 0; at < ranges.size(); at += rangesPerLeaf) {
        const size_t stop = std::min(ranges.size(), at + rangesPerLeaf);
        const int32_t number = writer.beginNewObject();
        std::string text = "\r\n<<\r\n/Nums [\r\n";
        for (size_t i = at; i < stop; ++i) text += rangeText(ranges[i]);
        file.writeText(text + limits(ranges[at].first, ranges[stop - 1].first) + ">>\r\n");
        writer.endObject(number);
        level.push_back({number, ranges[at].first, ranges[stop - 1].first});
    }
    while (true) {
        const bool root = level.size() <= kidsPerNode;
        std::vector<S_labelNode> upper;
        for (size_t at = 0; at < level.size(); at += kidsPerNode) {
            const size_t stop = std::min(level.size(), at + kidsPerNode);
            const int32_t number = writer.beginNewObject();
            std::string text = "\r\n<<\r\n/Kids [\r\n";
            for (size_t i = at; i < stop; ++i) text += std::to_string(level[i].number) + " 0 R\r\n";
            // The root of a number tree carries no /Limits.
            text += root ? std::string("]\r\n") : limits(level[at].lowest, level[stop - 1].highest);
            file.writeText(text + ">>\r\n");
            writer.endObject(number);
            upper.push_back({number, level[at].lowest, level[stop - 1].highest});
        }
        if (root) return upper.front().number;
        level.swap(upper);
    }
}

}  // namespace colvane

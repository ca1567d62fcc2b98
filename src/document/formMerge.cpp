// Merging the fields of an input into the output's form. Two top-level fields of one
// name in different inputs would be one field to a reader, sharing one value: the
// later one is renamed "name#k", k being the position of its input among those that
// gave this output fields (the first never needs it), "name#k_2" and on when that
// name too is taken. Names that do not clash are kept, so that filling by name works.
#include "document/formMerge.h"

#include <new>
#include <unordered_map>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "syntax/pdfString.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// Where the dictionary of a field object keeps its /T string, and its bytes.
struct S_title {
    size_t start = 0;
    size_t stop = 0;
    pdfString value;
};

// A field object that is a dictionary without stream whose /T is a string written in it.
bool findTitle(const S_objectText& object, S_title& title) {
    const char* text = object.bytes.data();
    if (object.dictEnd != object.bodyEnd) return false;
    size_t begin = 0;
    size_t stop = 0;
    if (!pdfValue::dictionaryBody(text, object.bodyStart, object.dictEnd, begin, stop))
        return false;
    if (!pdfValue::findKey(text, begin, stop, "/T", title.start, title.stop)) return false;
    if (title.start + 1 >= title.stop) return false;
    const char first = text[title.start];
    if (first != '(' && !(first == '<' && text[title.start + 1] != '<')) return false;
    title.value.parse(text + title.start, text + title.stop);
    return true;
}

// The suffix in the string's own encoding: UTF-16BE names take it as UTF-16BE.
std::string withSuffix(const std::string& name, const std::string& suffix) {
    const bool utf16 = name.size() >= 2 && static_cast<unsigned char>(name[0]) == 0xFE &&
                       static_cast<unsigned char>(name[1]) == 0xFF;
    std::string result = name;
    for (char c : suffix) {
        if (utf16) result.push_back('\0');
        result.push_back(c);
    }
    return result;
}

std::string stringSyntax(const pdfString& value) {
    if (value.kind() == pdfString::hexadecimal) return "<" + value.exported(true) + ">";
    return "(" + value.exported(true) + ")";
}

// The references of an array value, written in place or as an array object.
void arrayReferences(C_inputDocument& input, const char* text, size_t at, size_t end,
                     std::vector<int32_t>& numbers) {
    at = pdfValue::skipSpace(text, at, end);
    int32_t number = 0;
    int32_t generation = 0;
    if (at < end && text[at] == '[') {
        readReferenceNumbers(text + at, end - at, numbers);
    } else if (pdfValue::readReference(text, at, end, number, generation)) {
        S_objectText array;
        if (!input.readObject(number, array)) return;
        const size_t open = pdfValue::skipSpace(array.bytes.data(), array.bodyStart, array.dictEnd);
        if (open < array.dictEnd && array.bytes[open] == '[')
            readReferenceNumbers(array.bytes.data() + open, array.dictEnd - open, numbers);
    }
}

// The references that key `key` of an object's dictionary gives as an array.
void keyReferences(C_inputDocument& input, int32_t object, const char* key,
                   std::vector<int32_t>& numbers) {
    S_objectText text;
    if (!input.readObject(object, text)) return;
    const char* bytes = text.bytes.data();
    size_t begin = 0;
    size_t stop = 0;
    size_t value = 0;
    size_t valueStop = 0;
    if (pdfValue::dictionaryBody(bytes, text.bodyStart, text.dictEnd, begin, stop) &&
        pdfValue::findKey(bytes, begin, stop, key, value, valueStop))
        arrayReferences(input, bytes, value, valueStop, numbers);
}

// One entry of a resource dictionary: its key as written and, for a dictionary value,
// its own entries; any other value as written.
struct S_resource {
    std::string key;
    std::string value;
    bool dictionary = false;
    std::vector<S_resource> entries;
};

// The entries of the dictionary at text[p] ("<<" after white space), keys as written.
void readEntries(const char* text, size_t p, size_t end, std::vector<S_resource>& entries) {
    size_t begin = 0;
    size_t stop = 0;
    if (!pdfValue::dictionaryBody(text, p, end, begin, stop)) return;
    size_t at = pdfValue::skipSpace(text, begin, stop);
    while (at < stop && text[at] == '/') {
        std::string name;
        size_t keyStop = 0;
        if (!pdfValue::readName(text, at, stop, name, keyStop)) break;
        const size_t value = pdfValue::skipSpace(text, keyStop, stop);
        const size_t valueStop = pdfValue::pastValue(text, value, stop);
        if (valueStop <= value) break;
        S_resource entry;
        entry.key.assign(text + at, keyStop - at);
        entry.value.assign(text + value, valueStop - value);
        entries.push_back(std::move(entry));
        at = pdfValue::skipSpace(text, valueStop, stop);
    }
}

// A dictionary value given in place or by reference, read through `read`.
template <typename Reader>
void readCategory(S_resource& category, Reader read) {
    const char* text = category.value.data();
    const size_t end = category.value.size();
    int32_t number = 0;
    int32_t generation = 0;
    if (end >= 2 && text[0] == '<' && text[1] == '<') {
        category.dictionary = true;
        readEntries(text, 0, end, category.entries);
    } else if (pdfValue::readReference(text, 0, end, number, generation)) {
        S_objectText object;
        if (!read(number, object) || object.dictEnd != object.bodyEnd) return;
        const size_t open =
            pdfValue::skipSpace(object.bytes.data(), object.bodyStart, object.dictEnd);
        if (open + 1 >= object.dictEnd || object.bytes[open] != '<' ||
            object.bytes[open + 1] != '<')
            return;
        category.dictionary = true;
        readEntries(object.bytes.data(), open, object.dictEnd, category.entries);
    }
}

// The categories of a form's /DR, an object of its own or written in place; false when
// its object cannot be read.
template <typename Reader>
bool readResources(const S_formFields& form, Reader read, std::vector<S_resource>& categories) {
    if (form.defaultResources == 0) {
        readEntries(form.directResources.data(), 0, form.directResources.size(), categories);
        return true;
    }
    S_objectText object;
    if (!read(form.defaultResources, object)) return false;
    readEntries(object.bytes.data(), object.bodyStart, object.dictEnd, categories);
    return true;
}

// The decoded name of a key as written, empty when it is none.
std::string keyName(const std::string& key) {
    std::string name;
    size_t stop = 0;
    if (!pdfValue::readName(key.data(), 0, key.size(), name, stop)) name.clear();
    return name;
}

// Whether two entries of one name give one resource: the same object, or the same
// direct value without references.
bool sameResource(C_transferMap& map, const std::string& mine, const std::string& theirs) {
    int32_t number = 0;
    int32_t generation = 0;
    int32_t own = 0;
    if (pdfValue::readReference(theirs.data(), 0, theirs.size(), number, generation)) {
        const int32_t mapped = map.find(number);
        return mapped != 0 &&
               pdfValue::readReference(mine.data(), 0, mine.size(), own, generation) &&
               own == mapped;
    }
    return mine == theirs && theirs.find('R') == std::string::npos;
}

// The font operand of each "Tf" in a /DA string: [start, stop) of the name and its
// decoded bytes.
struct S_fontOperand {
    size_t start = 0;
    size_t stop = 0;
    std::string name;
};

void fontOperands(const std::string& text, std::vector<S_fontOperand>& operands) {
    const size_t end = text.size();
    // The last name, and whether the tokens since are that name and one operand.
    S_fontOperand name;
    bool lastIsName = false;
    bool numberAfterName = false;
    size_t at = 0;
    while (at < end) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (isWhite(c)) {
            ++at;
            continue;
        }
        size_t stop = at + 1;
        bool isNameToken = false;
        bool regular = false;
        if (c == '/') {
            while (stop < end && isRegular(static_cast<unsigned char>(text[stop]))) ++stop;
            isNameToken = true;
        } else if (c == '(') {
            int depth = 1;
            while (stop < end && depth > 0) {
                if (text[stop] == '\\')
                    ++stop;
                else if (text[stop] == '(')
                    ++depth;
                else if (text[stop] == ')')
                    --depth;
                ++stop;
            }
        } else if (c == '%') {
            while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
            at = stop;
            continue;
        } else if (isRegular(c)) {
            while (stop < end && isRegular(static_cast<unsigned char>(text[stop]))) ++stop;
            regular = true;
        }
        if (stop > end) stop = end;
        const bool tf = regular && stop - at == 2 && text.compare(at, 2, "Tf") == 0;
        if (tf && numberAfterName) operands.push_back(name);
        numberAfterName = regular && !tf && lastIsName;
        lastIsName = isNameToken;
        if (isNameToken) {
            name.start = at;
            name.stop = stop;
            std::string decoded;
            size_t nameStop = 0;
            if (!pdfValue::readName(text.data(), at, stop, decoded, nameStop)) decoded.clear();
            name.name = std::move(decoded);
        }
        at = stop;
    }
}

void writeEntries(const std::vector<S_resource>& entries, std::string& out) {
    out += "<<";
    for (const S_resource& entry : entries) {
        out += " " + entry.key + " ";
        if (entry.dictionary)
            writeEntries(entry.entries, out);
        else
            out += entry.value;
    }
    out += " >>";
}
}  // namespace

C_formMerge::C_formMerge(C_outputDocument& output, C_inputDocument& input)
    : output_(output), input_(input) {}

bool C_formMerge::applies() const {
    return input_.isOpen() && input_.form().acroForm != 0 && !input_.form().fields.empty();
}

void C_formMerge::prepare() {
    if (!applies() || output_.finished() || !output_.isOpen()) return;
    try {
        planResources();
    } catch (const std::bad_alloc&) {
        // Fonts then keep their names, as the output's first resources of those names.
        resourceRenames_.clear();
        fontRenames_.clear();
        inheritedEntry_.clear();
    }
    C_transferMap* map = input_.transferMap(output_.writer());
    const S_formFields& form = output_.form();
    if (map == nullptr || form.topLevelNames.empty()) return;
    try {
        // Every name of this input is taken for the new ones, theirs and the output's.
        std::unordered_set<std::string> own;
        std::unordered_set<int32_t> seen;
        std::vector<std::pair<int32_t, std::string>> clashing;
        for (int32_t field : input_.form().fields) {
            if (!seen.insert(field).second) continue;
            S_objectText object;
            S_title title;
            if (!input_.readObject(field, object) || !findTitle(object, title)) continue;
            const std::string& name = title.value.bytes();
            own.insert(name);
            // One already in this output (the same input appended again) is that field.
            if (form.topLevelNames.count(name) != 0 && map->find(field) == 0)
                clashing.emplace_back(field, name);
        }
        const std::string position = "#" + std::to_string(form.formInputs + 1);
        for (const auto& [field, name] : clashing) {
            // Ends: each try that fails meets one of finitely many names.
            std::string renamed = withSuffix(name, position);
            for (int32_t i = 2; form.topLevelNames.count(renamed) != 0 || own.count(renamed) != 0;
                 ++i)
                renamed = withSuffix(name, position + "_" + std::to_string(i));
            own.insert(renamed);
            S_objectText object;
            S_title title;
            if (!input_.readObject(field, object) || !findTitle(object, title)) continue;
            pdfString value;
            value.setBytes(renamed.data(), renamed.size(), title.value.kind());
            // Free until written: a field that no copied widget reaches is left out.
            const int32_t number = output_.writer().reserve('f');
            if (!map->set(field, number)) {
                input_.noteReadFailure();
                return;
            }
            renamed_.push_back({field, number, stringSyntax(value), renamed});
        }
    } catch (const std::bad_alloc&) {
        // Without the memory to compare, names stay as they are.
        input_.noteReadFailure();
    }
}

// A name of the input's /DR that the output's gives another resource is added under a
// new one, "F1_k" (k as for field names, "F1_k_2" and on when taken), and the input's
// /DA strings name the font so: decided before any field is copied.
void C_formMerge::planResources() {
    if (!output_.hasFormResources()) return;
    C_transferMap* map = input_.transferMap(output_.writer());
    if (map == nullptr) return;
    const S_formFields& source = input_.form();
    const S_formFields& form = output_.form();
    auto fromInput = [this](int32_t n, S_objectText& out) { return input_.readObject(n, out); };
    auto fromOutput = [this](int32_t n, S_objectText& out) { return output_.readObject(n, out); };
    std::vector<S_resource> theirs;
    std::vector<S_resource> ours;
    if (!readResources(source, fromInput, theirs) || theirs.empty() ||
        !readResources(form, fromOutput, ours))
        return;
    const std::string position = "_" + std::to_string(form.formInputs + 1);
    std::unordered_map<std::string, const S_resource*> categoryOf;
    for (const S_resource& category : ours) categoryOf[category.key] = &category;
    for (S_resource& category : theirs) {
        const auto mine = categoryOf.find(category.key);
        if (mine == categoryOf.end()) continue;
        readCategory(category, fromInput);
        S_resource own = *mine->second;
        readCategory(own, fromOutput);
        if (!own.dictionary || !category.dictionary) continue;
        // Names in use: the output's, the input's own and those already given.
        std::unordered_map<std::string, const std::string*> taken;
        for (const S_resource& entry : own.entries) taken.emplace(keyName(entry.key), &entry.value);
        std::unordered_set<std::string> used;
        for (const S_resource& entry : category.entries) used.insert(keyName(entry.key));
        const bool fonts = keyName(category.key) == "Font";
        for (const S_resource& entry : category.entries) {
            const std::string name = keyName(entry.key);
            const auto found = taken.find(name);
            if (found == taken.end() || sameResource(*map, *found->second, entry.value)) continue;
            std::string suffix = position;
            for (int32_t i = 2; taken.count(name + suffix) != 0 || used.count(name + suffix) != 0;
                 ++i)
                suffix = position + "_" + std::to_string(i);
            used.insert(name + suffix);
            resourceRenames_.emplace(category.key + " " + entry.key, entry.key + suffix);
            if (fonts) fontRenames_.emplace(name, entry.key + suffix);
        }
    }
    if (fontRenames_.empty()) return;
    topLevel_.insert(source.fields.begin(), source.fields.end());
    std::string renamed;
    if (renameFonts(source.defaultAppearance.bytes(), renamed)) {
        pdfString value;
        value.setBytes(renamed.data(), renamed.size(), source.defaultAppearance.kind());
        inheritedEntry_ = "/DA " + stringSyntax(value) + " ";
    }
}

bool C_formMerge::renameFonts(const std::string& appearance, std::string& renamed) const {
    std::vector<S_fontOperand> operands;
    fontOperands(appearance, operands);
    bool changed = false;
    size_t copied = 0;
    renamed.clear();
    for (const S_fontOperand& operand : operands) {
        const auto found = fontRenames_.find(operand.name);
        if (found == fontRenames_.end()) continue;
        renamed.append(appearance, copied, operand.start - copied);
        renamed += found->second;
        copied = operand.stop;
        changed = true;
    }
    if (changed) renamed.append(appearance, copied, std::string::npos);
    return changed;
}

bool C_formMerge::inheritedAppearance(const char* text, size_t begin, size_t end,
                                      size_t& at) const {
    size_t body = 0;
    size_t stop = 0;
    size_t value = 0;
    size_t valueStop = 0;
    if (inheritedEntry_.empty() || !pdfValue::dictionaryBody(text, begin, end, body, stop) ||
        pdfValue::findKey(text, body, stop, "/DA", value, valueStop))
        return false;
    at = stop;
    return true;
}

void C_formMerge::C_appearanceEdits::rename(const char* text, size_t begin, size_t end,
                                            std::vector<S_textEdit>& edits) const try {
    size_t body = 0;
    size_t stop = 0;
    size_t value = 0;
    size_t valueStop = 0;
    if (pdfValue::dictionaryBody(text, begin, end, body, stop) &&
        pdfValue::findKey(text, body, stop, "/DA", value, valueStop) && value + 1 < valueStop &&
        (text[value] == '(' || (text[value] == '<' && text[value + 1] != '<'))) {
        pdfString appearance;
        appearance.parse(text + value, text + valueStop);
        std::string renamed;
        if (form_.renameFonts(appearance.bytes(), renamed)) {
            pdfString written;
            written.setBytes(renamed.data(), renamed.size(), appearance.kind());
            edits.push_back({value, valueStop, stringSyntax(written)});
        }
    }
} catch (const std::bad_alloc&) {
    // Without the memory the /DA is copied as it is.
}

void C_formMerge::C_appearanceEdits::edit(const char* text, size_t begin, size_t end,
                                          std::vector<S_textEdit>& edits) {
    rename(text, begin, end, edits);
    if (next != nullptr) next->edit(text, begin, end, edits);
}

void C_formMerge::C_appearanceEdits::editObject(int32_t number, const char* text, size_t begin,
                                                size_t end, std::vector<S_textEdit>& edits) {
    size_t at = 0;
    try {
        if (form_.topLevel_.count(number) != 0 && form_.inheritedAppearance(text, begin, end, at))
            edits.push_back({at, at, form_.inheritedEntry_});
    } catch (const std::bad_alloc&) {
        // The field then inherits the form's /DA as it is.
    }
    rename(text, begin, end, edits);
    if (next != nullptr) next->editObject(number, text, begin, end, edits);
}

C_objectEdits* C_formMerge::edits(C_objectEdits* next) {
    if (fontRenames_.empty()) return next;
    appearanceEdits_.next = next;
    return &appearanceEdits_;
}

bool C_formMerge::reached(const S_renamed& renamed, const std::unordered_set<int32_t>& pages) {
    C_transferMap* map = input_.transferMap(output_.writer());
    if (map == nullptr) return false;
    const C_outputXrefTable& table = output_.writer().table();
    // A widget of it on a copied page has brought that kid along.
    std::vector<int32_t> kids;
    keyReferences(input_, renamed.field, "/Kids", kids);
    for (int32_t kid : kids) {
        const int32_t number = kid != 0 ? map->find(kid) : 0;
        if (number != 0 && table.getType(number) == 'n') return true;
    }
    // A field that is its own widget stands in the /Annots of its page.
    if (!annotationsRead_) {
        annotationsRead_ = true;
        std::vector<int32_t> annotations;
        for (int32_t page : pages) keyReferences(input_, page, "/Annots", annotations);
        annotations_.insert(annotations.begin(), annotations.end());
    }
    return annotations_.count(renamed.field) != 0;
}

bool C_formMerge::writeRenamed(const S_renamed& renamed) {
    S_objectText object;
    S_title title;
    if (!input_.readObject(renamed.field, object) || !findTitle(object, title)) return false;
    const std::string& bytes = object.bytes;
    std::string text(bytes, object.bodyStart, title.start - object.bodyStart);
    text += renamed.syntax;
    size_t inherited = 0;
    if (inheritedAppearance(bytes.data(), object.bodyStart, object.dictEnd, inherited) &&
        inherited >= title.stop) {
        text.append(bytes, title.stop, inherited - title.stop);
        text += inheritedEntry_;
        text.append(bytes, inherited, object.dictEnd - inherited);
    } else {
        text.append(bytes, title.stop, object.dictEnd - title.stop);
    }
    std::string body;
    transferValue(output_, input_, text.data(), text.size(), body);
    while (!body.empty() && isWhite(static_cast<unsigned char>(body.back()))) body.pop_back();
    if (body.empty() || output_.finished()) return false;
    C_outputWriter& writer = output_.writer();
    writer.claim(renamed.number);
    writer.beginObject(renamed.number);
    writer.file().writeLiteral("\r\n");
    writer.file().writeText(body);
    writer.file().writeLiteral("\r\n");
    writer.endObject(renamed.number);
    return true;
}

// The input's /DR joins the output's: each resource whose name the output's lacks is
// added to it, so that the input's fields find their fonts; one whose name the output
// gives another resource is added under the name planned for it.
void C_formMerge::mergeResources() {
    const S_formFields& source = input_.form();
    S_formFields& form = output_.form();
    auto fromInput = [this](int32_t n, S_objectText& out) { return input_.readObject(n, out); };
    auto fromOutput = [this](int32_t n, S_objectText& out) { return output_.readObject(n, out); };
    std::vector<S_resource> theirs;
    std::vector<S_resource> ours;
    if (!readResources(source, fromInput, theirs) || theirs.empty() ||
        !readResources(form, fromOutput, ours))
        return;
    for (S_resource& category : ours) readCategory(category, fromOutput);
    bool added = false;
    std::string text;
    std::unordered_map<std::string, size_t> categoryAt;
    for (size_t i = 0; i < ours.size(); ++i) categoryAt.emplace(ours[i].key, i);
    for (S_resource& category : theirs) {
        readCategory(category, fromInput);
        const auto found = categoryAt.find(category.key);
        if (found == categoryAt.end()) {
            transferValue(output_, input_, category.value.data(), category.value.size(), text);
            if (text.empty()) continue;
            categoryAt.emplace(category.key, ours.size());
            ours.push_back({category.key, text, false, {}});
            added = true;
            continue;
        }
        S_resource& mine = ours[found->second];
        if (!mine.dictionary || !category.dictionary) continue;
        std::unordered_set<std::string> names;
        for (const S_resource& existing : mine.entries) names.insert(existing.key);
        for (const S_resource& entry : category.entries) {
            std::string key = entry.key;
            const auto rename = resourceRenames_.find(category.key + " " + entry.key);
            if (rename != resourceRenames_.end()) key = rename->second;
            if (!names.insert(key).second) continue;
            transferValue(output_, input_, entry.value.data(), entry.value.size(), text);
            if (text.empty()) continue;
            mine.entries.push_back({key, text, false, {}});
            added = true;
        }
    }
    if (!added) return;
    std::string merged;
    writeEntries(ours, merged);
    form.directResources = std::move(merged);
    form.defaultResources = 0;
}

void C_formMerge::complete(bool whole, const std::unordered_set<int32_t>& pages) {
    if (!applies() || output_.finished() || !output_.isOpen()) return;
    C_transferMap* map = input_.transferMap(output_.writer());
    if (map == nullptr) return;
    const S_formFields& source = input_.form();
    S_formFields merged;
    std::vector<std::string> names;
    try {
        std::unordered_set<int32_t> listed;
        std::unordered_map<int32_t, size_t> renamedAt;
        for (size_t i = 0; i < renamed_.size(); ++i) renamedAt.emplace(renamed_[i].field, i);
        const C_outputXrefTable& table = output_.writer().table();
        for (int32_t field : source.fields) {
            // A field listed twice is one field; a whole document keeps its list as it is.
            if (!whole && !listed.insert(field).second) continue;
            const auto at = renamedAt.find(field);
            const S_renamed* renamed = at != renamedAt.end() ? &renamed_[at->second] : nullptr;
            int32_t number = 0;
            if (renamed != nullptr) {
                if (table.getType(renamed->number) != 'n' && (whole || reached(*renamed, pages)) &&
                    writeRenamed(*renamed))
                    names.push_back(renamed->name);
                if (table.getType(renamed->number) == 'n') number = renamed->number;
            } else if (whole) {
                number = transferObject(output_, input_, field);
            } else {
                // Only what a copied widget brought along.
                number = map->find(field);
                if (number != 0 && table.getType(number) != 'n') number = 0;
            }
            if (number == 0) continue;
            merged.fields.push_back(number);
            if (renamed == nullptr) {
                S_objectText object;
                S_title title;
                if (input_.readObject(field, object) && findTitle(object, title))
                    names.push_back(title.value.bytes());
            }
        }
    } catch (const std::bad_alloc&) {
        input_.noteReadFailure();
        return;
    }
    if (!whole && merged.fields.empty()) return;
    output_.ensureAcroForm();

    // Fields of earlier inputs inherit the form's /DA: one naming a renamed font stays
    // with this input's top-level fields, which were given it.
    if (inheritedEntry_.empty() || output_.form().defaultAppearance.empty())
        merged.defaultAppearance.copyFrom(source.defaultAppearance);
    try {
        std::string renamed;
        if (!merged.defaultAppearance.empty() &&
            renameFonts(source.defaultAppearance.bytes(), renamed))
            merged.defaultAppearance.setBytes(renamed.data(), renamed.size(),
                                              source.defaultAppearance.kind());
    } catch (const std::bad_alloc&) {
        // The form keeps the input's /DA as it was.
    }
    if (!output_.hasFormResources()) {
        if (source.defaultResources != 0) {
            merged.defaultResources = transferObject(output_, input_, source.defaultResources);
        } else if (!source.directResources.empty()) {
            transferValue(output_, input_, source.directResources.data(),
                          source.directResources.size(), merged.directResources);
        }
    } else {
        try {
            mergeResources();
        } catch (const std::bad_alloc&) {
            // The output keeps the resources it had.
        }
    }
    merged.needAppearances = source.needAppearances;
    merged.signatureFlags = source.signatureFlags;
    try {
        for (int32_t field : source.calculationOrder) {
            // The order names fields already copied; one that did not come is left out.
            const int32_t number = field != 0 ? map->find(field) : 0;
            if (number != 0 && output_.writer().table().getType(number) == 'n')
                merged.calculationOrder.push_back(number);
        }
    } catch (const std::bad_alloc&) {
        merged.calculationOrder.clear();
    }
    output_.takeFormFields(merged);
    S_formFields& form = output_.form();
    try {
        form.topLevelNames.insert(names.begin(), names.end());
    } catch (const std::bad_alloc&) {
        // Later clashes with these names then go unnoticed, as before this merge.
    }
    if (!merged.fields.empty()) ++form.formInputs;
}

}  // namespace colvane

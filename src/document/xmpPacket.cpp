// Packets are edited as text: the properties set are found by their qualified names
// with the usual prefixes, which is how producers write them.
#include "document/xmpPacket.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/pdfText.h"

namespace colvane {

namespace {

// How `element` wraps the value: bare text, an rdf:Alt holding one x-default item, or an rdf:Seq
// holding one item. `replaceAttribute` has no use for it, as an attribute holds plain text.
enum class xmpShape { simple, languageAlternative, sequence };

struct S_xmpProperty {
    const char* localName;
    const char* prefix;
    const char* nameSpace;
    xmpShape shape;
    // A pointer to member, so that one table serves both `setXmpValues` and `freshXmpPacket`: each
    // reads a property's value with `values.*property.value`.
    std::string S_xmpValues::*value;
};

// Namespace values are matched byte for byte by `findBinding` and `prefixOf`, so the final slash
// counts.
const char dcSpace[] = "http://purl.org/dc/elements/1.1/";
const char pdfSpace[] = "http://ns.adobe.com/pdf/1.3/";
const char xmpSpace[] = "http://ns.adobe.com/xap/1.0/";

// The order here is the order in which a fresh packet lists the properties and an existing one is
// edited. In an existing packet the prefix given here counts only when `prefixOf` finds no binding
// of the namespace.
const S_xmpProperty properties[] = {
    {"title", "dc", dcSpace, xmpShape::languageAlternative, &S_xmpValues::title},
    {"creator", "dc", dcSpace, xmpShape::sequence, &S_xmpValues::author},
    {"description", "dc", dcSpace, xmpShape::languageAlternative, &S_xmpValues::subject},
    {"Keywords", "pdf", pdfSpace, xmpShape::simple, &S_xmpValues::keywords},
    {"Producer", "pdf", pdfSpace, xmpShape::simple, &S_xmpValues::producer},
    {"CreatorTool", "xmp", xmpSpace, xmpShape::simple, &S_xmpValues::creatorTool},
    {"CreateDate", "xmp", xmpSpace, xmpShape::simple, &S_xmpValues::createDate},
    {"ModifyDate", "xmp", xmpSpace, xmpShape::simple, &S_xmpValues::modifyDate},
};

bool isDigitByte(char c) { return c >= '0' && c <= '9'; }

bool isNameEnd(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=';
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters XML 1.0 does not allow are left out.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // below 0x20, losing every non-ASCII character; hence the unsigned copy.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Both kinds of quote are escaped because `replaceAttribute` keeps whichever kind the
            // packet already uses around the value.
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// `name` is the qualified name as this packet spells it, which may differ from the table's prefix.
// `declare` binds that prefix on the element itself, for places where no binding is known to
// reach.
std::string element(const S_xmpProperty& property, const std::string& name,
                    const std::string& value, bool declare) {
    std::string out = "<";
    out += name;
    if (declare) {
        out += " xmlns:";
        out += name.substr(0, name.find(':'));
        out += "=\"";
        out += property.nameSpace;
        out += "\"";
    }
    out += ">";
    const std::string text = escaped(value);
    switch (property.shape) {
        case xmpShape::simple:
            out += text;
            break;
        case xmpShape::languageAlternative:
            out += "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + text + "</rdf:li></rdf:Alt>";
            break;
        case xmpShape::sequence:
            out += "<rdf:Seq><rdf:li>" + text + "</rdf:li></rdf:Seq>";
            break;
    }
    out += "</";
    out += name;
    out += ">";
    return out;
}

// The start of the first "<name" tag, or npos.
size_t findTag(const std::string& packet, const std::string& name, size_t from = 0) {
    const std::string open = "<" + name;
    for (size_t at = packet.find(open, from); at != std::string::npos;
         at = packet.find(open, at + 1)) {
        const size_t after = at + open.size();
        // Without this test "<dc:title" would also match a longer name that merely starts the same
        // way.
        if (after < packet.size() && isNameEnd(packet[after])) return at;
    }
    return std::string::npos;
}

// Replaces the property's element; false when the packet has none.
bool replaceElement(std::string& packet, const S_xmpProperty& property, const std::string& name,
                    const std::string& value) {
    const size_t start = findTag(packet, name);
    if (start == std::string::npos) return false;
    const size_t close = packet.find('>', start);
    if (close == std::string::npos) return false;
    size_t end = close + 1;
    // An element closed in its own tag, as in "<dc:title/>", ends at this '>'. Looking for a
    // closing tag would run on into a later element or fail.
    if (packet[close - 1] != '/') {
        const std::string closing = "</" + name + ">";
        const size_t at = packet.find(closing, close);
        if (at == std::string::npos) return false;
        end = at + closing.size();
    }
    // The whole element goes, so a title's other languages are dropped along with its old default
    // text.
    packet.replace(start, end - start, element(property, name, value, false));
    return true;
}

// Replaces the property written as an attribute; false when the packet has none.
bool replaceAttribute(std::string& packet, const std::string& name, const std::string& value) {
    for (size_t at = packet.find(name); at != std::string::npos; at = packet.find(name, at + 1)) {
        // An attribute name follows white space. This passes over the same name in a tag, where
        // '<' or '/' comes before it, and the tail of a longer name.
        if (at == 0 || !isSpaceByte(packet[at - 1])) continue;
        size_t p = at + name.size();
        while (p < packet.size() && isSpaceByte(packet[p])) ++p;
        if (p >= packet.size() || packet[p] != '=') continue;
        ++p;
        while (p < packet.size() && isSpaceByte(packet[p])) ++p;
        if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) continue;
        // The value ends at the same kind of quote that opened it; the other kind may occur
        // inside.
        const size_t stop = packet.find(packet[p], p + 1);
        if (stop == std::string::npos) return false;
        // Only the bytes between the quotes change. With the opening quote at 14 and the closing
        // one at 18, 18 - 14 - 1 = 3 bytes from 15 on are replaced.
        packet.replace(p + 1, stop - p - 1, escaped(value));
        return true;
    }
    return false;
}

// Where `prefix` is bound to `nameSpace`: the position of its declaration, or npos.
size_t findBinding(const std::string& packet, const std::string& prefix, const char* nameSpace) {
    const std::string declaration = "xmlns:" + prefix + "=";
    for (size_t at = packet.find(declaration); at != std::string::npos;
         at = packet.find(declaration, at + 1)) {
        size_t p = at + declaration.size();
        if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) continue;
        const size_t length = std::strlen(nameSpace);
        // The quote at p lies inside the packet, so p + 1 is at most its size and `compare` cannot
        // throw. The closing quote must follow at once, or a longer namespace that starts with
        // this one would match.
        if (packet.compare(p + 1, length, nameSpace) == 0 && p + 1 + length < packet.size() &&
            packet[p + 1 + length] == packet[p])
            return at;
    }
    return std::string::npos;
}

// "xmlns:" and the longest prefix looked for before a namespace value.
constexpr size_t maxPrefixReach = 6 + 64 + 1;

// The prefix the packet binds to the property's namespace (producers write "xap" for
// "xmp", say), its usual one when the packet binds none.
std::string prefixOf(const std::string& packet, const S_xmpProperty& property) {
    // Either kind of quote may enclose the namespace. A double-quoted binding wins over a
    // single-quoted one, wherever they stand.
    const std::string quoted[] = {std::string("\"") + property.nameSpace + "\"",
                                  std::string("'") + property.nameSpace + "'"};
    for (const std::string& value : quoted)
        for (size_t at = packet.find(value); at != std::string::npos;
             at = packet.find(value, at + 1)) {
            if (at == 0 || packet[at - 1] != '=') continue;
            // The declaration ends at this value: look back only as far as a prefix reaches,
            // or a packet of unbound values costs the square of its size.
            const size_t from = at > maxPrefixReach ? at - maxPrefixReach : 0;
            const size_t found = std::string_view(packet).substr(from, at - from).rfind("xmlns:");
            if (found == std::string::npos) continue;
            const size_t colon = from + found;
            // With "xmlns:" at 100 and the value's quote at 110, the prefix is the 110 - 1 - 106 =
            // 3 bytes from 106, such as "xap". The '=' at `at - 1` comes after "xmlns:", so the
            // length cannot go below zero.
            const std::string prefix = packet.substr(colon + 6, at - 1 - (colon + 6));
            // A space, quote or '=' in the text means that the "xmlns:" found belongs to an
            // earlier attribute and this value to another one, so the search goes on.
            if (!prefix.empty() && prefix.find_first_of(" \t\r\n<>=\"'") == std::string::npos)
                return prefix;
        }
    return property.prefix;
}

// Adds the property to the description that binds its prefix, else to the first
// description (declaring the prefix itself), else to a description of its own.
bool addElement(std::string& packet, const S_xmpProperty& property, const std::string& name,
                const std::string& value) {
    const std::string prefix = name.substr(0, name.find(':'));
    const size_t binding = findBinding(packet, prefix, property.nameSpace);
    size_t start = std::string::npos;
    if (binding != std::string::npos) {
        // The last description that starts before the binding; it owns the binding only if its tag
        // is still open there, which the next test checks.
        start = packet.rfind("<rdf:Description", binding);
        // A binding on an element other than a description does not reach the others.
        if (start != std::string::npos && packet.find('>', start) < binding)
            start = std::string::npos;
    }
    const bool declared = start != std::string::npos;
    if (!declared) start = findTag(packet, "rdf:Description");
    const std::string text = element(property, name, value, !declared);
    if (start == std::string::npos) {
        // With no description at all, a new one goes in just before the end of the RDF. `text` was
        // made with its own declaration, so this description needs none.
        const size_t end = packet.find("</rdf:RDF>");
        if (end == std::string::npos) return false;
        packet.insert(end, "<rdf:Description rdf:about=\"\">" + text + "</rdf:Description>\n");
        return true;
    }
    const size_t close = packet.find('>', start);
    if (close == std::string::npos) return false;
    // A description closed in its own tag has no inside: its "/>" is opened up and a closing tag
    // added after the new element. Otherwise the element becomes the first child.
    if (packet[close - 1] == '/')
        packet.replace(close - 1, 2, ">\n" + text + "\n</rdf:Description>");
    else
        packet.insert(close + 1, "\n" + text);
    return true;
}

}  // namespace

S_xmpValues xmpValuesOf(const S_infoValues& info, const std::string& producer) {
    // The index is the entry's place in `info`: 0 to 4 are texts, converted to UTF-8, and 5 and 6
    // are dates. `producer` is taken without conversion, so it must already be UTF-8.
    auto text = [&info](size_t i) { return platform::utf8FromPdfText(info[i].bytes()); };
    S_xmpValues values;
    values.title = text(0);
    values.author = text(1);
    values.subject = text(2);
    values.keywords = text(3);
    values.creatorTool = text(4);
    values.createDate = xmpDate(info[5].bytes());
    values.modifyDate = xmpDate(info[6].bytes());
    values.producer = producer;
    return values;
}

std::string xmpDate(const std::string& pdfDate) {
    size_t p = pdfDate.compare(0, 2, "D:") == 0 ? 2 : 0;
    // Reads exactly n digits or nothing: `p` moves only on success, so after a failed read the
    // next one starts at the same place.
    auto digits = [&](size_t n, std::string& out) {
        if (p + n > pdfDate.size()) return false;
        for (size_t i = 0; i < n; ++i)
            if (!isDigitByte(pdfDate[p + i])) return false;
        out.assign(pdfDate, p, n);
        p += n;
        return true;
    };
    std::string year, month, day, hour, minute, second;
    // Without a year there is no date; the empty result makes the packet functions pass the
    // property over.
    if (!digits(4, year)) return std::string();
    std::string out = year;
    if (!digits(2, month)) return out;
    out += "-" + month;
    if (!digits(2, day)) return out;
    out += "-" + day;
    // A time is written with its minutes or not at all.
    if (!digits(2, hour)) return out;
    // An hour alone gets zero minutes: "D:2024031509" becomes "2024-03-15T09:00".
    if (!digits(2, minute)) minute = "00";
    out += "T" + hour + ":" + minute;
    if (digits(2, second)) out += ":" + second;
    if (p >= pdfDate.size()) return out;
    const char sign = pdfDate[p++];
    if (sign == 'Z') return out + "Z";
    std::string zoneHour, zoneMinute;
    // An unknown sign or a zone without its hour costs only the zone; the date and time read so
    // far are kept.
    if ((sign != '+' && sign != '-') || !digits(2, zoneHour)) return out;
    if (p < pdfDate.size() && pdfDate[p] == '\'') ++p;
    if (!digits(2, zoneMinute)) zoneMinute = "00";
    // "D:20240315093000+01'30'" gives "2024-03-15T09:30:00+01:30"; the last apostrophe is not
    // read.
    return out + sign + zoneHour + ":" + zoneMinute;
}

bool isXmpPacket(const std::string& packet) {
    return packet.find("<rdf:RDF") != std::string::npos &&
           packet.find("</rdf:RDF>") != std::string::npos;
}

bool setXmpValues(std::string& packet, const S_xmpValues& values) {
    if (!isXmpPacket(packet)) return false;
    // The edits are made on a copy, so a property that finds no place leaves the caller's packet
    // untouched, even after others were set.
    std::string edited = packet;
    for (const S_xmpProperty& property : properties) {
        const std::string& value = values.*property.value;
        // An empty value does not clear the property: what the packet says of it stays.
        if (value.empty()) continue;
        // Looked up anew for each property, because an earlier addition may have declared the
        // prefix in the edited text.
        const std::string name = prefixOf(edited, property) + ":" + property.localName;
        // The order matters: adding comes last, since a property already there as an element or
        // attribute would otherwise appear twice.
        if (!replaceElement(edited, property, name, value) &&
            !replaceAttribute(edited, name, value) && !addElement(edited, property, name, value))
            return false;
    }
    packet.swap(edited);
    return true;
}

std::string freshXmpPacket(const S_xmpValues& values) {
    std::string out =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"";
    // The three prefixes of the table are bound on the description, which is why the elements
    // below are made without declarations. A property added to the table under a new prefix needs
    // its binding here too.
    out += std::string(" xmlns:dc=\"") + dcSpace + "\"";
    out += std::string(" xmlns:pdf=\"") + pdfSpace + "\"";
    out += std::string(" xmlns:xmp=\"") + xmpSpace + "\">\n";
    for (const S_xmpProperty& property : properties) {
        const std::string& value = values.*property.value;
        if (value.empty()) continue;
        out += element(property, std::string(property.prefix) + ":" + property.localName, value,
                       false);
        out += "\n";
    }
    out += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return out;
}

}  // namespace colvane

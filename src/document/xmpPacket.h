// XMP metadata packets kept in agreement with the information dictionary: the
// properties that mirror its entries are set in a packet, or a packet is made of them.
#pragma once

#include <string>

#include "document/documentInfo.h"

namespace colvane {

// UTF-8 values of the mirrored properties; an empty one is not written.
struct S_xmpValues {
    std::string title;        // dc:title
    std::string author;       // dc:creator
    std::string subject;      // dc:description
    std::string keywords;     // pdf:Keywords
    std::string creatorTool;  // xmp:CreatorTool
    std::string createDate;   // xmp:CreateDate
    std::string modifyDate;   // xmp:ModifyDate
    std::string producer;     // pdf:Producer
};

// The values an information dictionary with `info` and `producer` gives.
S_xmpValues xmpValuesOf(const S_infoValues& info, const std::string& producer);
// A date "D:YYYYMMDDHHmmSSOHH'mm'" (any tail left out) in XMP form; empty when it is none.
std::string xmpDate(const std::string& pdfDate);
// Whether the bytes look like a packet whose properties can be set.
bool isXmpPacket(const std::string& packet);
// `packet` with every non-empty value set: an element or attribute of the property is
// replaced, a missing one added to the first rdf:Description; the rest stays as it is.
// False, `packet` unchanged, when it has no place for them.
[[nodiscard]] bool setXmpValues(std::string& packet, const S_xmpValues& values);
// A minimal packet holding the values.
std::string freshXmpPacket(const S_xmpValues& values);

}  // namespace colvane

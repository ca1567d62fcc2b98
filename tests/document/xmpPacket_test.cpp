// XMP packets set to the information values: the shapes producers write properties in,
// and dates turned into XMP form.
#include "document/xmpPacket.h"

#include <gtest/gtest.h>

#include <string>

namespace colvane {
namespace {

// Checks how information values get into XMP metadata: xmpDate turns a PDF date into XMP form,
// setXmpValues edits an existing packet in place, and freshXmpPacket builds a new one. The editing
// cases compare whole packets, so everything around a changed property must come through byte for
// byte. A packet that offers no place for the values makes setXmpValues return false and stays as
// it was. isXmpPacket must accept both a large hand-made packet and a fresh one.
TEST(XmpDate, PdfDatesInXmpForm) {
    struct Case {
        const char* pdf;
        const char* xmp;
    };
    // The result is only as precise as the input: a year alone stays 2023, and no zone is added
    // where none is given. Two gaps are filled with zeros, the minutes after a lone hour and the
    // minutes of a zone, so +05 becomes +05:00. Text after a complete time is dropped, and a value
    // without a four-digit year gives an empty string.
    const Case cases[] = {
        {"D:20090113135050-05'00'", "2009-01-13T13:50:50-05:00"},
        {"D:20230423175904+08'00", "2023-04-23T17:59:04+08:00"},  // no closing apostrophe
        {"D:20230423175904Z", "2023-04-23T17:59:04Z"},
        {"D:202304231759", "2023-04-23T17:59"},
        {"D:2023042317", "2023-04-23T17:00"},  // a time needs its minutes
        {"D:20230423", "2023-04-23"},
        {"D:2023", "2023"},
        {"20230423175904", "2023-04-23T17:59:04"},  // without the prefix
        {"D:20230423175904+05", "2023-04-23T17:59:04+05:00"},
        {"D:20230423175904 garbage", "2023-04-23T17:59:04"},
        {"D:23", ""},
        {"yesterday", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(xmpDate(c.pdf), c.xmp) << c.pdf;
}

// Only the opening tag, so each case has to close the element; used alone, it serves below as a
// packet cut short.
const char rdfOpen[] = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";

TEST(XmpPacket, PropertiesSetWhereverThePacketHoldsThem) {
    S_xmpValues values;
    // The title holds characters that must come out as entities in the packet. The fields left
    // unset add nothing to the expected results.
    values.title = "A <b> & \"c\"";
    values.producer = "P";
    struct Case {
        const char* name;
        std::string packet;
        std::string expected;
    };
    const std::string rdf = rdfOpen;
    // In the first case the German alternative goes too, since it would still give the old title;
    // only the x-default entry remains. In the second, the attribute is replaced within its own
    // single quotes, and the self-closed description is opened to take the title. No dc prefix is
    // bound there, so the new element declares it itself.
    const Case cases[] = {
        {"elements replaced",
         rdf + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><dc:title><rdf:Alt><rdf:li "
               "xml:lang=\"x-default\">Old</rdf:li><rdf:li xml:lang=\"de\">Alt</rdf:li></rdf:Alt>"
               "</dc:title><pdf:Producer>Q</pdf:Producer></rdf:Description></rdf:RDF>",
         rdf + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><dc:title><rdf:Alt><rdf:li "
               "xml:lang=\"x-default\">A &lt;b&gt; &amp; &quot;c&quot;</rdf:li></rdf:Alt>"
               "</dc:title><pdf:Producer>P</pdf:Producer></rdf:Description></rdf:RDF>"},
        {"an attribute, and a title added to the description closed in its tag",
         rdf + "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/' "
               "pdf:Producer='Q'/></rdf:RDF>",
         rdf + "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/' "
               "pdf:Producer='P'>\n<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
               "<rdf:Alt><rdf:li xml:lang=\"x-default\">A &lt;b&gt; &amp; &quot;c&quot;</rdf:li>"
               "</rdf:Alt></dc:title>\n</rdf:Description></rdf:RDF>"},
        // The description that binds the prefix takes the property, under its prefix.
        {"another prefix, a second description",
         rdf + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>"
               "<rdf:Description rdf:about=\"\" xmlns:p=\"http://ns.adobe.com/pdf/1.3/\">"
               "</rdf:Description></rdf:RDF>",
         rdf + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A &lt;b&gt; &amp; "
               "&quot;c&quot;</rdf:li></rdf:Alt></dc:title>\n</rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:p=\"http://ns.adobe.com/pdf/1.3/\">\n"
               "<p:Producer>P</p:Producer></rdf:Description></rdf:RDF>"},
        // The description made for the first property takes the next.
        {"no description", rdf + "</rdf:RDF>",
         rdf + "<rdf:Description rdf:about=\"\">\n<pdf:Producer "
               "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">P</pdf:Producer><dc:title "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt><rdf:li "
               "xml:lang=\"x-default\">A &lt;b&gt; &amp; &quot;c&quot;</rdf:li></rdf:Alt>"
               "</dc:title></rdf:Description>\n</rdf:RDF>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, because the call edits its argument and the case is const.
        std::string packet = c.packet;
        EXPECT_TRUE(setXmpValues(packet, values));
        EXPECT_EQ(packet, c.expected);
    }
}

// A packet of many namespace values and no declaration: each value looks back for the
// declaration that binds it only as far as a prefix can reach.
TEST(XmpPacket, ManyUnboundNamespacesTakeLinearTime) {
    std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about=''";
    // The attribute is a plain a and not xmlns:, so no value binds a prefix. At 37 bytes each they
    // make about 2.2 MB; searching back to the start from every one would read some 66 billion
    // bytes. Nothing here measures time, so such a slowdown shows only in how long the test runs.
    for (int i = 0; i < 60000; ++i) packet += " a=\"http://purl.org/dc/elements/1.1/\"";
    packet += "/></rdf:RDF></x:xmpmeta>";
    ASSERT_TRUE(isXmpPacket(packet));
    S_xmpValues values;
    values.title = "T";
    EXPECT_TRUE(setXmpValues(packet, values));
    // The title must still be added, although the namespace it needs appears so often without
    // being declared.
    EXPECT_NE(packet.find(">T<"), std::string::npos);
}

TEST(XmpPacket, NoPacketNoChange) {
    S_xmpValues values;
    values.producer = "P";
    // The three have no RDF element, no markup at all, and an RDF element that is never closed.
    for (std::string packet :
         {std::string("<x:xmpmeta/>"), std::string("not xml at all"), std::string(rdfOpen)}) {
        const std::string before = packet;
        EXPECT_FALSE(setXmpValues(packet, values)) << before;
        EXPECT_EQ(packet, before);
    }
}

// The author is escaped and wrapped in an ordered list, as dc:creator takes several names, while
// the date is expected exactly as given, already in XMP form. The title was not set, so no element
// for it may appear.
TEST(XmpPacket, AFreshPacketHoldsTheValuesGiven) {
    S_xmpValues values;
    values.author = "Ann & Bob";
    values.modifyDate = "2024-01-02";
    values.producer = "P";
    const std::string packet = freshXmpPacket(values);
    EXPECT_NE(packet.find("<dc:creator><rdf:Seq><rdf:li>Ann &amp; Bob</rdf:li></rdf:Seq>"
                          "</dc:creator>"),
              std::string::npos);
    EXPECT_NE(packet.find("<xmp:ModifyDate>2024-01-02</xmp:ModifyDate>"), std::string::npos);
    EXPECT_NE(packet.find("<pdf:Producer>P</pdf:Producer>"), std::string::npos);
    EXPECT_EQ(packet.find("dc:title"), std::string::npos);
    EXPECT_TRUE(isXmpPacket(packet));
}

}  // namespace
}  // namespace colvane

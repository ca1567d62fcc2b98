// Documents that each show one kind of damage, built around a small labelled document
// whose page i shows D<i>, so that whatever the program recovers can be recognised.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/deflate.h"
#include "support/pdfFixture.h"

namespace colvane::test {

// The objects of a document laid out with their offsets; the cross-reference data is
// left to the caller.
struct S_layout {
    std::string text;
    std::vector<long> offsets;  // -1 for numbers without an object
    long xref = 0;              // where the table would start
};

// Objects whose numbers are in `unclosed` are written without their "endobj".
inline S_layout layOut(const std::vector<FixtureObject>& objects,
                       const std::string& header = "%PDF-1.4\n",
                       const std::set<int>& unclosed = {}) {
    S_layout l;
    l.text = header;
    int size = 1;
    for (const auto& o : objects) size = std::max(size, o.number + 1);
    l.offsets.assign(static_cast<size_t>(size), -1);
    for (const auto& o : objects) {
        l.offsets[static_cast<size_t>(o.number)] = static_cast<long>(l.text.size());
        l.text += std::to_string(o.number) + " 0 obj\n" + o.body +
                  (unclosed.count(o.number) ? "\n" : "\nendobj\n");
    }
    l.xref = static_cast<long>(l.text.size());
    return l;
}

// A classic table for the layout, each in-use offset moved by `shift`.
inline std::string classicTable(const S_layout& l, long shift = 0) {
    std::string out = "xref\n0 " + std::to_string(l.offsets.size()) + "\n";
    char line[40];
    for (size_t i = 0; i < l.offsets.size(); ++i) {
        if (l.offsets[i] < 0)
            std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010ld %05d n\r\n", l.offsets[i] + shift, 0);
        out += line;
    }
    return out;
}

inline std::string trailerAndEnd(const std::string& trailer, const std::string& startxref) {
    return "trailer\n<< " + trailer + " >>\nstartxref\n" + startxref + "\n%%EOF\n";
}

// The whole document with the table at its place and the given trailer and startxref.
inline std::string withTrailer(const std::vector<FixtureObject>& objects, const std::string& extra,
                               const std::string& startxref = "", long shift = 0,
                               const std::set<int>& unclosed = {}) {
    S_layout l = layOut(objects, "%PDF-1.4\n", unclosed);
    return l.text + classicTable(l, shift) +
           trailerAndEnd("/Size " + std::to_string(l.offsets.size()) + " /Root 1 0 R " + extra,
                         startxref.empty() ? std::to_string(l.xref) : startxref);
}

// A /Prev chain that loops: the only table names itself (`toSelf`), or the base table
// names the update that names it.
inline std::string prevLoop(bool toSelf) {
    std::vector<FixtureObject> objects = labelledObjects(2);
    S_layout l = layOut(objects);
    std::string base = l.text + classicTable(l);
    const std::string size = "/Size " + std::to_string(l.offsets.size()) + " /Root 1 0 R";
    if (toSelf)
        return base +
               trailerAndEnd(size + " /Prev " + std::to_string(l.xref), std::to_string(l.xref));
    // The base trailer's /Prev has a fixed width so that the offsets stay known.
    const std::string placeholder = "/Prev 0000000000";
    size_t trailerAt = base.size();
    base += trailerAndEnd(size + " " + placeholder, std::to_string(l.xref));
    // The update changes the catalog and points back at the base table.
    long catalogAt = static_cast<long>(base.size());
    base += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    long updateAt = static_cast<long>(base.size());
    char entry[40];
    std::snprintf(entry, sizeof entry, "%010ld 00000 n\r\n", catalogAt);
    base += std::string("xref\n0 2\n0000000000 65535 f\r\n") + entry;
    base += trailerAndEnd(size + " /Prev " + std::to_string(l.xref), std::to_string(updateAt));
    char prev[20];
    std::snprintf(prev, sizeof prev, "%010ld", updateAt);
    size_t at = base.find(placeholder, trailerAt);
    base.replace(at + 6, 10, prev);
    return base;
}

// A document whose pages live in an object stream listed by a cross-reference stream.
// `objectStreamData` replaces the (inflated) object stream when given; `inflatedPadding`
// appends that many zero bytes to it before compression (a small file that inflates
// into a big buffer).
inline std::string objectStreamDocument(size_t inflatedPadding = 0,
                                        const std::string& header = "") {
    // Objects 4 and 6 (the pages) are stored in object stream 10.
    const std::string page4 = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>";
    const std::string page6 = "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>";
    std::string offsets =
        header.empty() ? "4 0 6 " + std::to_string(page4.size() + 1) + " " : header;
    std::string data = offsets + page4 + " " + page6;
    size_t first = offsets.size();
    data += std::string(inflatedPadding, '\0');
    std::string packed = deflated(data);

    std::vector<FixtureObject> objects = labelledObjects(2);
    // Drop the plain pages 4 and 6; keep catalog, root, font and contents.
    std::vector<FixtureObject> kept;
    for (auto& o : objects)
        if (o.number != 4 && o.number != 6) kept.push_back(o);
    kept.push_back({10, "<< /Type /ObjStm /N 2 /First " + std::to_string(first) +
                            " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                            " >>\nstream\n" + packed + "\nendstream"});
    S_layout l = layOut(kept, "%PDF-1.5\n");
    // The cross-reference stream, object 11: /W [1 4 2].
    std::string rows;
    auto row = [&rows](int type, long field2, int field3) {
        rows += static_cast<char>(type);
        for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>((field2 >> s) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    const long xrefAt = static_cast<long>(l.text.size());
    for (int n = 0; n <= 11; ++n) {
        if (n == 4)
            row(2, 10, 0);
        else if (n == 6)
            row(2, 10, 1);
        else if (n == 11)
            row(1, xrefAt, 0);
        else if (n < static_cast<int>(l.offsets.size()) && l.offsets[static_cast<size_t>(n)] >= 0)
            row(1, l.offsets[static_cast<size_t>(n)], 0);
        else
            row(0, 0, n == 0 ? 65535 : 0);
    }
    std::string text = l.text;
    text += "11 0 obj\n<< /Type /XRef /Size 12 /W [1 4 2] /Root 1 0 R /Length " +
            std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    text += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return text;
}

struct S_damage {
    const char* name;
    std::string bytes;
    int pages;  // pages the damaged document must still give, or -1 when any count is fine
};

inline std::vector<S_damage> damagedDocuments() {
    std::vector<S_damage> d;
    const std::vector<FixtureObject> two = labelledObjects(2);
    const std::string sound = withTrailer(two, "");

    d.push_back({"sound", sound, 2});
    // startxref
    d.push_back({"startxref-beyond-end", withTrailer(two, "", "999999999"), -1});
    d.push_back({"startxref-zero", withTrailer(two, "", "0"), -1});
    d.push_back({"startxref-negative", withTrailer(two, "", "-12"), -1});
    d.push_back({"startxref-huge", withTrailer(two, "", "99999999999999999999999999"), -1});
    d.push_back({"startxref-inside-object", withTrailer(two, "", "20"), -1});
    d.push_back({"startxref-missing", sound.substr(0, sound.rfind("startxref")), -1});
    d.push_back({"eof-cut-after-startxref", sound.substr(0, sound.rfind("startxref") + 10), -1});
    // Offsets of the table
    d.push_back({"offsets-shifted", withTrailer(two, "", "", 7), -1});
    d.push_back({"offsets-before-start", withTrailer(two, "", "", -100000), -1});
    {
        std::string s = sound;
        size_t at = s.find("\r\n", s.find("xref\n0 ")) + 2;  // the entry of object 1
        s.replace(at, 10, "9999999999");
        d.push_back({"offset-beyond-end", s, -1});
    }
    {
        std::string s = sound;
        size_t at = s.find("xref\n0 ") + 7;
        s.replace(at, s.find('\n', at) - at, "2147483647");
        d.push_back({"subsection-count-lie", s, -1});
    }
    d.push_back({"size-huge", withTrailer(two, "/Size 2147483647"), -1});
    // /Prev chains
    d.push_back({"prev-self-loop", prevLoop(true), 2});
    d.push_back({"prev-two-cycle", prevLoop(false), 2});
    d.push_back({"prev-into-nowhere", withTrailer(two, "/Prev 123456789012"), 2});
    // Page tree
    {
        std::vector<FixtureObject> o = two;
        o[1].body =
            "<< /Type /Pages /Kids [4 0 R 2 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 200] "
            "/Resources << /Font << /F1 3 0 R >> >> >>";
        d.push_back({"tree-kid-is-root", withTrailer(o, ""), 2});
        o.push_back({20, "<< /Type /Pages /Parent 2 0 R /Kids [21 0 R] /Count 1 >>"});
        o.push_back({21, "<< /Type /Pages /Parent 20 0 R /Kids [20 0 R 2 0 R 4 0 R] /Count 1 >>"});
        o[1].body =
            "<< /Type /Pages /Kids [4 0 R 20 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 200] "
            "/Resources << /Font << /F1 3 0 R >> >> >>";
        d.push_back({"tree-cycle-below-root", withTrailer(o, ""), -1});
        std::vector<FixtureObject> p = two;
        p[3].body =
            "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>";  // page 4 lists itself
        d.push_back({"tree-node-is-own-kid", withTrailer(p, ""), -1});
        std::vector<FixtureObject> q = two;
        q[1].body = "<< /Type /Pages /Kids 2 0 R /Count 2 >>";  // /Kids names the node itself
        d.push_back({"tree-kids-reference-to-self", withTrailer(q, ""), -1});
    }
    // /Count
    for (const char* count : {"2000000000", "-7", "0", "99999999999999999999", "9 0 R"}) {
        std::vector<FixtureObject> o = two;
        o[1].body = "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count " + std::string(count) +
                    " /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> >>";
        o.push_back({9, "2147483647"});
        d.push_back({"count-lie", withTrailer(o, ""), -1});
    }
    // Missing endobj (the table's offsets stay right)
    d.push_back({"page-without-endobj", withTrailer(two, "", "", 0, {4}), -1});
    d.push_back({"no-endobj-at-all", withTrailer(two, "", "", 0, {1, 2, 3, 4, 5, 6, 7}), -1});
    d.push_back({"last-object-without-endobj", withTrailer(two, "", "", 0, {7}), -1});
    d.push_back({"catalog-without-endobj", withTrailer(two, "", "", 0, {1}), -1});
    {
        // The same damages with the offsets that the removed bytes leave behind.
        std::string s = sound;
        size_t at = s.find("endobj", s.find("4 0 obj"));
        s.erase(at, 6);
        d.push_back({"page-without-endobj-offsets-stale", s, -1});
        std::string nostream = sound;
        size_t es = nostream.find("endstream");
        nostream.erase(es, 9);
        d.push_back({"stream-without-endstream", nostream, -1});
    }
    // Gigantic numbers and lengths
    {
        std::vector<FixtureObject> o = two;
        o[0].body =
            "<< /Type /Catalog /Pages 2 0 R /Outlines 99999999999 0 R "
            "/AcroForm 4294967297 0 R /Names 2147483647 0 R >>";
        o[3].body =
            "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 2147483647 0 R -1 0 R "
            "99999999999999999999 0 R] /MediaBox [0 0 1e308 -99999999999999999999] "
            "/Rotate 99999999999 /Annots [2147483646 65535 R] >>";
        o[4].body =
            "<< /Length 99999999999999999999 >>\nstream\nBT /F1 36 Tf 20 80 Td (D1) Tj "
            "ET\nendstream";
        o[6].body = "<< /Length -5 >>\nstream\nBT /F1 36 Tf 20 80 Td (D2) Tj ET\nendstream";
        d.push_back({"gigantic-numbers", withTrailer(o, "/Info 2147483647 0 R"), -1});
        std::vector<FixtureObject> p = two;
        p[4].body = "<< /Length 2147483647 >>\nstream\nBT ET\nendstream";
        d.push_back({"length-beyond-end", withTrailer(p, ""), -1});
    }
    // Deep nesting, in a page, in the catalog and in the trailer
    {
        const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
        std::string dicts;
        for (int i = 0; i < 50000; ++i) dicts += "<</A ";
        for (int i = 0; i < 50000; ++i) dicts += ">>";
        std::vector<FixtureObject> o = two;
        o[3].body = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots " + arrays +
                    " /Resources << /Font << /F1 3 0 R >> /X " + dicts + " >> >>";
        o[0].body = "<< /Type /Catalog /Pages 2 0 R /Extra " + dicts + " /AcroForm << /Fields " +
                    arrays + " /DR " + dicts + " >> >>";
        d.push_back({"deep-nesting", withTrailer(o, "/Deep " + arrays), -1});
        std::vector<FixtureObject> u = two;
        u[3].body = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots " +
                    std::string(100000, '[') + " >>";  // never closed
        d.push_back({"unclosed-nesting", withTrailer(u, ""), -1});
    }
    // Object and cross-reference streams
    d.push_back({"object-stream", objectStreamDocument(), 2});
    d.push_back({"object-stream-inflates-big", objectStreamDocument(64 << 20), -1});
    d.push_back({"object-stream-bad-header", objectStreamDocument(0, "4 99999999 6 -5 "), -1});
    d.push_back({"object-stream-no-header", objectStreamDocument(0, "x"), -1});
    // Encryption dictionary that makes no sense
    for (const char* e : {"<< /Filter /Standard /V 1 /R 2 /O <00> /U (x) /P -4 /Length 40 >>",
                          "<< /Filter /Standard /V 2 /R 99 /Length 99999 /O () /U () /P 0 >>",
                          "<< /Filter /Other >>", "(not a dictionary)"}) {
        std::vector<FixtureObject> o = two;
        o.push_back({30, e});
        d.push_back({"encrypt-nonsense", withTrailer(o, "/Encrypt 30 0 R /ID [<01><02>]"), -1});
    }
    // Things that are no PDF at all
    d.push_back({"empty", "", -1});
    d.push_back({"header-only", "%PDF-1.4\n", -1});
    d.push_back({"binary-noise", std::string(5000, '\xff') + "startxref\n1\n%%EOF", -1});
    return d;
}

}  // namespace colvane::test

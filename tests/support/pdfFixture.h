// Small hand-written PDF files for tests: objects are given as their bodies and the
// helper computes every offset, so that a fixture shows one fault and nothing else.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace colvane::test {

struct FixtureObject {
    int number;
    std::string body;    // the text between "N 0 obj" and "endobj"
    bool endobj = true;  // false: the object lacks its "endobj" (damage)
};

// A complete PDF with a classic table. `trailer` is the dictionary body of the
// trailer without /Size, for instance "/Root 1 0 R".
inline std::string buildPdf(const std::vector<FixtureObject>& objects, const std::string& trailer,
                            const std::string& header = "%PDF-1.4\n") {
    std::string out = header;
    int size = 1;
    for (const auto& o : objects) size = std::max(size, o.number + 1);
    std::vector<long> offsets(size, -1);
    for (const auto& o : objects) {
        offsets[o.number] = static_cast<long>(out.size());
        out += std::to_string(o.number) + " 0 obj\n" + o.body + (o.endobj ? "\nendobj\n" : "\n");
    }
    long xref = static_cast<long>(out.size());
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    for (int i = 0; i < size; ++i) {
        if (offsets[i] < 0)
            std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010ld %05d n\r\n", offsets[i], 0);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The objects of a document whose page i shows the text <label><i>: catalog 1, page
// tree root 2 (with the inherited /MediaBox and /Resources), font 3, page i at 4 + 2i
// with its content at 5 + 2i. Pages from `paddedFrom` on (1-based) carry `padding`
// bytes of comment in their content, for documents with large and small pages.
inline std::vector<FixtureObject> labelledObjects(int pages, const std::string& label = "D",
                                                  size_t padding = 0, int paddedFrom = 1) {
    std::vector<FixtureObject> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
    objects.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                " /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> >>"});
    objects.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    for (int i = 0; i < pages; ++i) {
        std::string content = "BT /F1 36 Tf 20 80 Td (" + label + std::to_string(i + 1) + ") Tj ET";
        if (padding > 0 && i + 1 >= paddedFrom) content += "\n%" + std::string(padding, 'x');
        objects.push_back({4 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " +
                                          std::to_string(5 + 2 * i) + " 0 R >>"});
        objects.push_back({5 + 2 * i, "<< /Length " + std::to_string(content.size()) +
                                          " >>\nstream\n" + content + "\nendstream"});
    }
    return objects;
}

inline std::string labelledDocument(const std::string& label, int pages) {
    return buildPdf(labelledObjects(pages, label), "/Root 1 0 R");
}

// A document of `pages` pages showing their numbers.
inline std::string buildSimpleDocument(int pages) { return labelledDocument("", pages); }

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace colvane::test

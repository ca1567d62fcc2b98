// Documents whose objects are arbitrary but whose file structure is right: the input
// is a list of object bodies separated by "\n%%\n" (body i becomes object i + 1, the
// catalog being object 1), and the harness writes the header, the objects, a
// cross-reference table with their true offsets and the trailer, so that mutations go
// past the reader into page trees, transfer, forms, outlines and names. The first byte
// chooses the table's kind: a classic table, or a cross-reference stream that also
// moves every second object into an object stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "documentRun.h"

namespace {

std::vector<std::string> splitBodies(const char* data, size_t size) {
    static const std::string separator = "\n%%\n";
    std::vector<std::string> bodies;
    std::string text(data, size);
    size_t from = 0;
    while (bodies.size() < 2000) {
        size_t at = text.find(separator, from);
        bodies.push_back(
            text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + separator.size();
    }
    return bodies;
}

void bigEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string classic(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) +
           " /Root 1 0 R /Info 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Every even-numbered object goes into one object stream (uncompressed), the others
// stay plain; a cross-reference stream lists them all.
std::string withStreams(const std::vector<std::string>& bodies) {
    const size_t n = bodies.size();
    const size_t streamNumber = n + 1;
    const size_t xrefNumber = n + 2;
    std::string out = "%PDF-1.5\n";
    std::vector<size_t> offsets(n + 3, 0);
    std::vector<int> index(n + 3, -1);
    std::string header;
    std::string packed;
    int members = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t number = i + 1;
        if (number % 2 == 0) {
            header += std::to_string(number) + " " + std::to_string(packed.size()) + " ";
            packed += bodies[i] + "\n";
            index[number] = members++;
        } else {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
    }
    offsets[streamNumber] = out.size();
    out += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members) +
           " /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + packed.size()) + " >>\nstream\n" + header + packed +
           "\nendstream\nendobj\n";
    offsets[xrefNumber] = out.size();
    std::string rows;
    for (size_t number = 0; number <= xrefNumber; ++number) {
        if (number == 0) {
            rows += '\0';
            bigEndian(rows, 0, 4);
            bigEndian(rows, 65535, 2);
        } else if (index[number] >= 0) {
            rows += '\2';
            bigEndian(rows, streamNumber, 4);
            bigEndian(rows, static_cast<uint64_t>(index[number]), 2);
        } else {
            rows += '\1';
            bigEndian(rows, offsets[number], 4);
            bigEndian(rows, 0, 2);
        }
    }
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " +
           std::to_string(xrefNumber + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    out += "startxref\n" + std::to_string(offsets[xrefNumber]) + "\n%%EOF\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000) return 0;
    const std::vector<std::string> bodies =
        splitBodies(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = (data[0] & 1) ? withStreams(bodies) : classic(bodies);
    const std::string in = colvane::fuzz::scratch() + "/objects.pdf";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    colvane::fuzz::runDocument(in);
    return 0;
}

// Documents with outlines and name trees for the outline tests: a labelled document of
// a few pages (pages at objects 4, 6, 8 ...) whose catalog gets extra entries and which
// gets extra objects.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/documentFixtures.h"
#include "driver/pdfFile.h"
#include "outlines/outlines.h"
#include "support/corpus.h"
#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane::test {

inline std::string corpusFile(const std::string& name) { return corpusDir() + "/" + name; }

inline int pageObject(int page) { return 2 + 2 * page; }

inline std::vector<FixtureObject> withCatalog(int pages, const std::string& catalogExtra,
                                              const std::vector<FixtureObject>& extra,
                                              const std::string& label = "D") {
    std::vector<FixtureObject> objects = labelledObjects(pages, label);
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
    objects.insert(objects.end(), extra.begin(), extra.end());
    return objects;
}

inline std::string outlineDocument(int pages, const std::string& catalogExtra,
                                   const std::vector<FixtureObject>& extra,
                                   const std::string& label = "D") {
    return buildPdf(withCatalog(pages, catalogExtra, extra, label), "/Root 1 0 R");
}

// The titles of a document's items in array order, as their bytes.
inline std::vector<std::string> titles(C_pdfFile& document) {
    std::vector<std::string> out;
    for (const S_outlineItem& item : document.outlines().items) out.push_back(item.title.bytes());
    return out;
}

// What a listing prints for the document.
inline std::string listing(C_pdfFile& document) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    listOutlines(*document.inputDocument(), stream);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace colvane::test

# Prints what qpdf reads of a document, one fact a line, so that an output can be
# compared with its source: each page's contents count, fonts and annotations (subtype and
# field name), the form's fields with their values and pages, the outline items with
# the pages they lead to, and the entries of the Dests name tree with theirs.
import sys

from qpdfObjects import Document

document = Document(sys.argv[1], ["acroform", "outlines"])
data, objects, pages = document.data, document.objects, document.pages
value, page_of = document.value, document.page_of


def inherited(node, key, depth=0):
    node = value(node) or {}
    if key in node or depth > 32:
        return value(node.get(key))
    return inherited(node.get("/Parent"), key, depth + 1)


for i, page in enumerate(data["pages"]):
    print("page\t%d\tcontents\t%d" % (i + 1, len(page["contents"])))
    fonts = value((inherited(page["object"], "/Resources") or {}).get("/Font")) or {}
    for name in sorted(fonts):
        print("page\t%d\tfont\t%s\t%s" % (i + 1, name, (value(fonts[name]) or {}).get("/BaseFont")))
    for annotation in value(value(objects["obj:" + page["object"]]["value"]).get("/Annots", [])) or []:
        a = value(annotation) or {}
        print("page\t%d\tannotation\t%s\t%s" % (i + 1, a.get("/Subtype"), a.get("/T")))
for field in data["acroform"]["fields"]:
    print("field\t%s\t%s\t%d" % (field["fullname"], field["value"], field["pageposfrom1"]))


def outline(items, depth):
    for item in items:
        print("outline\t%d\t%s\t%d" % (depth, item["title"], page_of(item.get("dest"))))
        outline(item["kids"], depth + 1)


outline(data["outlines"], 0)


def names(node, seen):
    node = value(node)
    if not isinstance(node, dict):
        return
    for kid in node.get("/Kids", []):
        if kid not in seen:
            seen.add(kid)
            names(kid, seen)
    entries = value(node.get("/Names", []))
    for i in range(0, len(entries) - 1, 2):
        print("name\t%s\t%d" % (value(entries[i]), page_of(entries[i + 1])))


root = value(objects["trailer"]["value"]["/Root"])
names((value(root.get("/Names", {})) or {}).get("/Dests"), set())

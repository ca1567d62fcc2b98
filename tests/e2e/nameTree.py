# Prints the name trees of a PDF as qpdf reads its objects, one entry a line: category,
# key (as qpdf writes strings in its JSON; a key given as a reference is followed), and for Dests the 1-based page the entry
# leads to (0 for none). With --catalog-dests, the catalog's /Dests dictionary is listed
# too, as category Dests. Keys are listed in tree order.
import sys

from qpdfObjects import Document

args = [a for a in sys.argv[1:] if not a.startswith("--")]
with_catalog = "--catalog-dests" in sys.argv
document = Document(args[0])
objects, value, page_of = document.objects, document.value, document.page_of


def walk(node, category, seen):
    node = value(node)
    if not isinstance(node, dict):
        return
    for kid in node.get("/Kids", []):
        if kid not in seen:
            seen.add(kid)
            walk(kid, category, seen)
    names = value(node.get("/Names", []))
    for i in range(0, len(names) - 1, 2):
        extra = "\t%d" % page_of(names[i + 1]) if category == "Dests" else ""
        print("%s\t%s%s" % (category, value(names[i]), extra))


trailer = objects["trailer"]["value"]
root = value(trailer["/Root"])
tree = value(root.get("/Names", {})) or {}
for category in ["Dests", "AP", "JavaScript", "Pages", "Templates", "IDS", "URLS"]:
    if "/" + category in tree:
        walk(tree["/" + category], category, set())
if with_catalog:
    for key, dest in (value(root.get("/Dests", {})) or {}).items():
        print("Dests\tu:%s\t%d" % (key[1:], page_of(dest)))

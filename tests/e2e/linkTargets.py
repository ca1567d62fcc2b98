# Prints where the links of a PDF lead, as a reader finds them through qpdf's JSON, one
# line per annotation with a destination or a GoTo action: its 1-based page, its place in
# the page's /Annots, and the 1-based page it leads to (0: nowhere). A name is looked up
# in the catalog's /Dests, a string in the Dests name tree (the first of equal keys).
import sys

from qpdfObjects import Document

document = Document(sys.argv[1])
value, page_of = document.value, document.page_of
root = value(document.objects["trailer"]["value"]["/Root"])
catalog_dests = value(root.get("/Dests", {})) or {}
tree = {}


def walk(node, seen):
    node = value(node)
    if not isinstance(node, dict):
        return
    for kid in value(node.get("/Kids", [])) or []:
        if kid not in seen:
            seen.add(kid)
            walk(kid, seen)
    names = value(node.get("/Names", [])) or []
    for i in range(0, len(names) - 1, 2):
        tree.setdefault(value(names[i]), names[i + 1])


walk((value(root.get("/Names", {})) or {}).get("/Dests"), set())


def target(dest):
    dest = value(dest)
    if isinstance(dest, str) and dest.startswith("/"):
        return page_of(catalog_dests.get(dest[1:]))
    if isinstance(dest, str):
        return page_of(tree.get(dest))
    return page_of(dest)


for number, page in enumerate(document.data["pages"], 1):
    page_dict = value(page["object"])
    for index, annotation in enumerate(value(page_dict.get("/Annots", [])) or []):
        annotation = value(annotation)
        if not isinstance(annotation, dict):
            continue
        if "/Dest" in annotation:
            print("%d\t%d\t%d" % (number, index, target(annotation["/Dest"])))
            continue
        action = value(annotation.get("/A"))
        if isinstance(action, dict) and action.get("/S") == "/GoTo":
            print("%d\t%d\t%d" % (number, index, target(action.get("/D"))))
        elif "/A" not in annotation and annotation.get("/Subtype") == "/Link":
            # A link without an action: where it led is gone.
            print("%d\t%d\t0" % (number, index))

# Prints the outline of a PDF as pikepdf reads it, depth first, one item a line: the
# 1-based page its destination leads to (0 for none) and its title, separated by a tab.
# A string destination is looked up in the /Names /Dests tree, a name in the catalog's
# /Dests dictionary; GoTo actions are followed. Then each link annotation: "link", the
# 1-based page it is on and the page it leads to, tab-separated.
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
pages = {p.objgen: i + 1 for i, p in enumerate(pdf.pages)}
root = pdf.Root
tree = None
if "/Names" in root and "/Dests" in root.Names:
    tree = pikepdf.NameTree(root.Names.Dests)


def page_of(dest, depth=0):
    if depth > 8 or dest is None:
        return 0
    if isinstance(dest, pikepdf.Name):
        if "/Dests" in root and str(dest) in root.Dests:
            return page_of(root.Dests[str(dest)], depth + 1)
        return 0
    if isinstance(dest, pikepdf.String):
        key = bytes(dest).decode("latin-1")
        return page_of(tree[key], depth + 1) if tree is not None and key in tree else 0
    if isinstance(dest, pikepdf.Dictionary):
        return page_of(dest.get("/D"), depth + 1)
    if isinstance(dest, pikepdf.Array) and len(dest) > 0:
        return pages.get(dest[0].objgen, 0) if isinstance(dest[0], pikepdf.Dictionary) else 0
    return 0


def walk(item, seen):
    while item is not None and item.objgen not in seen:
        seen.add(item.objgen)
        dest = item.get("/Dest")
        action = item.get("/A")
        if dest is None and action is not None and action.get("/S") == "/GoTo":
            dest = action.get("/D")
        print("%d\t%s" % (page_of(dest), str(item.get("/Title", ""))))
        walk(item.get("/First"), seen)
        item = item.get("/Next")


if "/Outlines" in root:
    walk(root.Outlines.get("/First"), set())

for number, page in enumerate(pdf.pages, 1):
    for annot in page.obj.get("/Annots", []):
        if annot.get("/Subtype") != "/Link":
            continue
        dest = annot.get("/Dest")
        action = annot.get("/A")
        if dest is None and action is not None and action.get("/S") == "/GoTo":
            dest = action.get("/D")
        print("link\t%d\t%d" % (number, page_of(dest)))

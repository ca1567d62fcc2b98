# Prints what a reader finds of a PDF's structure tree, through pikepdf, one fact a line:
#   tagged 0|1        the catalog has a /StructTreeRoot and /MarkInfo /Marked true
#   unresolved N      pages' /StructParents and annotations' /StructParent that the
#                     parent tree does not hold
#   strays N          /Pg of elements and content items naming no page of the document,
#                     and page objects in the file that the page tree does not hold
#   cycles N          elements met twice on the walk down from the root
# With "elements FILE", one line per element of the tree instead, in the order of a walk
# down from the root: the standard role its /S maps to through the /RoleMap, the
# /Placement its class gives through the /ClassMap (- for none), whether the /IDTree
# leads from its /ID back to it (1, 0; - without an ID), and its page's number (0: none).
import sys

import pikepdf

listing = sys.argv[1] == "elements"
pdf = pikepdf.open(sys.argv[2] if listing else sys.argv[1])
root = pdf.Root
pages = {page.objgen for page in pdf.pages}
tree = root.get("/StructTreeRoot")
mark = root.get("/MarkInfo")


def elements():
    roles = tree.get("/RoleMap", {})
    classes = tree.get("/ClassMap", {})
    ids = {}

    def walk_names(node, seen):
        if not isinstance(node, pikepdf.Dictionary) or node.objgen in seen:
            return
        seen.add(node.objgen)
        for kid in node.get("/Kids", []):
            walk_names(kid, seen)
        names = node.get("/Names", [])
        for i in range(0, len(names) - 1, 2):
            ids.setdefault(bytes(names[i]), names[i + 1])

    walk_names(tree.get("/IDTree"), set())
    numbers = {page.objgen: i for i, page in enumerate(pdf.pages, 1)}
    seen = set()
    kids = tree.get("/K", [])
    pending = list(reversed(list(kids))) if isinstance(kids, pikepdf.Array) else [kids]
    while pending:
        item = pending.pop()
        if not isinstance(item, pikepdf.Dictionary) or "/S" not in item or item.objgen in seen:
            continue
        seen.add(item.objgen)
        role = str(item.S)
        for _ in range(10):
            if role not in roles:
                break
            role = str(roles[role])
        placement = "-"
        if "/C" in item:
            names = item.C if isinstance(item.C, pikepdf.Array) else [item.C]
            for name in names:
                attributes = classes.get(str(name)) if isinstance(name, pikepdf.Name) else None
                if isinstance(attributes, pikepdf.Dictionary) and "/Placement" in attributes:
                    placement = str(attributes.Placement)[1:]
        found = "-"
        if "/ID" in item:
            target = ids.get(bytes(item.ID))
            found = "1" if target is not None and target.objgen == item.objgen else "0"
        page = item.get("/Pg")
        number = numbers.get(page.objgen, 0) if isinstance(page, pikepdf.Dictionary) else 0
        print("%s %s %s %d" % (role[1:], placement, found, number))
        below = item.get("/K")
        if isinstance(below, pikepdf.Array):
            pending.extend(reversed(list(below)))
        elif below is not None:
            pending.append(below)


if listing:
    if tree is not None:
        elements()
    sys.exit(0)

tagged = tree is not None and mark is not None and bool(mark.get("/Marked", False))
print("tagged %d" % (1 if tagged else 0))

keys = set()


def walk_numbers(node, seen):
    if not isinstance(node, pikepdf.Dictionary) or node.objgen in seen:
        return
    if node.is_indirect:
        seen.add(node.objgen)
    for kid in node.get("/Kids", []):
        walk_numbers(kid, seen)
    nums = node.get("/Nums", [])
    for i in range(0, len(nums) - 1, 2):
        keys.add(int(nums[i]))


if tree is not None:
    walk_numbers(tree.get("/ParentTree"), set())

unresolved = 0
for page in pdf.pages:
    if "/StructParents" in page.obj and int(page.obj.StructParents) not in keys:
        unresolved += 1
    for annotation in page.obj.get("/Annots", []):
        if isinstance(annotation, pikepdf.Dictionary) and "/StructParent" in annotation:
            if int(annotation.StructParent) not in keys:
                unresolved += 1
print("unresolved %d" % unresolved)

strays = 0
cycles = 0


def named_page_is_stray(item):
    page = item.get("/Pg")
    return page is not None and (not isinstance(page, pikepdf.Dictionary) or
                                 page.objgen not in pages)


if tree is not None:
    seen = set()
    pending = list(tree.get("/K", [])) if isinstance(tree.get("/K"), pikepdf.Array) else [
        tree.get("/K")]
    while pending:
        item = pending.pop()
        if not isinstance(item, pikepdf.Dictionary):
            continue
        if item.is_indirect:
            if item.objgen in seen:
                cycles += 1
                continue
            seen.add(item.objgen)
        if named_page_is_stray(item):
            strays += 1
        kids = item.get("/K")
        if isinstance(kids, pikepdf.Array):
            pending.extend(kids)
        elif kids is not None:
            pending.append(kids)
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/Page":
        if obj.objgen not in pages:
            strays += 1
print("strays %d" % strays)
print("cycles %d" % cycles)

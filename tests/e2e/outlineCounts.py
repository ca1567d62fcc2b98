# Checks every /Count of a PDF's outline as pikepdf reads it: an item with children counts,
# open (positive) or closed (negative), the items it shows when open (its children and
# what each open child shows); an item without children has none; the root counts what
# it shows. Prints a line per count that is wrong ("count", title, found, right; "root",
# found, right), then "top" and each top-level item's title bytes in hexadecimal.
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
seen = set()


def children(item):
    kids = []
    kid = item.get("/First")
    while kid is not None and kid.objgen not in seen:
        seen.add(kid.objgen)
        kids.append(kid)
        kid = kid.get("/Next")
    return kids


def shown_when_open(item):
    total = 0
    for kid in children(item):
        below = shown_when_open(kid)
        count = int(kid.get("/Count", 0))
        has_kids = "/First" in kid
        if (count != 0 or has_kids) and abs(count) != below:
            print("count\t%s\t%d\t%d" % (str(kid.get("/Title", "")), count, below))
        total += 1 + (below if count > 0 else 0)
    return total


if "/Outlines" in pdf.Root:
    outlines = pdf.Root.Outlines
    total = shown_when_open(outlines)
    if int(outlines.get("/Count", 0)) != total:
        print("root\t%d\t%d" % (int(outlines.get("/Count", 0)), total))
    seen.clear()
    for item in children(outlines):
        print("top\t%s" % bytes(item.get("/Title", pikepdf.String(b""))).hex())

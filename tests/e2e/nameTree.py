# Prints the name trees of a PDF as qpdf reads its objects, one entry a line: category,
# key (as qpdf writes strings in its JSON; a key given as a reference is followed), and for Dests the 1-based page the entry
# leads to (0 for none). With --catalog-dests, the catalog's /Dests dictionary is listed
# too, as category Dests. Keys are listed in tree order.
import json
import subprocess
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
with_catalog = "--catalog-dests" in sys.argv
result = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", args[0]],
                        capture_output=True, text=True)
data = json.loads(result.stdout)
objects = data["qpdf"][1]
pages = {p["object"]: i + 1 for i, p in enumerate(data["pages"])}


def value(v):
    if isinstance(v, str) and v.endswith(" R"):
        entry = objects.get("obj:" + v, {})
        return entry.get("value", entry.get("stream", {}).get("dict"))
    return v


def page_of(dest, depth=0):
    dest = value(dest)
    if isinstance(dest, dict) and depth < 4:
        return page_of(dest.get("/D"), depth + 1)
    if isinstance(dest, list) and dest and isinstance(dest[0], str):
        return pages.get(dest[0], 0)
    return 0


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

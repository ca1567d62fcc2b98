# Prints the outline of a PDF as qpdf reads it, one item a line:
# depth, open (1 or 0), destination page (0 for none) and title, separated by tabs.
# The page comes from the destination qpdf resolves (names and GoTo actions included).
import json
import subprocess
import sys

result = subprocess.run(["qpdf", "--json", "--json-key=outlines", "--json-key=pages", sys.argv[1]],
                        capture_output=True, text=True)
data = json.loads(result.stdout)
pages = {p["object"]: i + 1 for i, p in enumerate(data["pages"])}


def page_of(dest):
    if isinstance(dest, dict):
        dest = dest.get("/D")
    if isinstance(dest, list) and dest and isinstance(dest[0], str):
        return pages.get(dest[0], 0)
    return 0


def walk(items, depth):
    for item in items:
        title = item["title"].replace("\t", " ").replace("\n", " ").replace("\r", " ")
        print("%d\t%d\t%d\t%s" % (depth, 1 if item["open"] else 0, page_of(item.get("dest")), title))
        walk(item["kids"], depth + 1)


walk(data["outlines"], 0)

# Judges a JSON listing (-gJ) of a folder: every line must be strict UTF-8 and parse as
# one JSON object; the objects rebuilt into the column listing (-gFNAKSTCO) must give
# that listing byte for byte; and where qpdf reads a file without errors its security
# facts, and its pages where they are not damaged, must be qpdf's. Prints one line per disagreement.
#   jsonListing.py FOLDER JSON-LISTING COLUMN-LISTING MANIFEST
import itertools
import json
import subprocess
import sys

folder, json_path, columns_path, manifest_path = sys.argv[1:5]


def column_title(text):
    return "".join(" " if ord(c) < 32 else c for c in text)


def outline_lines(items, parent, counter, out):
    for position, item in enumerate(items, 1):
        counter[0] += 1
        number = counter[0]
        page = item["page"] if item["page"] is not None else 0
        out.append("%d %d %d %d %s\r\n" % (number, parent, position, page, column_title(item["title"])))
        outline_lines(item["children"], number, counter, out)


def column_line(o):
    if "error" in o:
        return o["file"] + ";0;;;;;;0;0;;\r\n"
    line = [o["file"], str(o["pages"])]
    line += [o[k] or "" for k in ("author", "keywords", "subject", "title")]
    line += [o["handler"] or "", str(o["keyLength"]), "1" if o["passwordNeeded"] else "0"]
    outline = []
    outline_lines(o["outline"] or [], 0, [0], outline)
    return ";".join(line) + ";" + "".join(outline) + ";\r\n"


def qpdf(arguments, password):
    command = ["qpdf"] + (["--password=" + password] if password else []) + arguments
    return subprocess.run(command, capture_output=True, text=True)


def qpdf_facts(path, password):
    pages = int(qpdf(["--show-npages", path], password).stdout)
    report = json.loads(qpdf(["--json", "--json-key=qpdf", "--json-key=encrypt", path], password).stdout)
    encrypt = report["encrypt"]
    if not encrypt["encrypted"]:
        return pages, None, 0, False
    objects = report["qpdf"][1]
    reference = objects["trailer"]["value"]["/Encrypt"]
    dictionary = objects["obj:" + reference]["value"] if isinstance(reference, str) else reference
    # Exit value 0 of --requires-password: the empty password does not open the file.
    needed = subprocess.run(["qpdf", "--requires-password", path], capture_output=True).returncode == 0
    return pages, dictionary.get("/Filter"), encrypt["parameters"]["bits"], needed


manifest = {}
with open(manifest_path, encoding="utf-8") as f:
    header = f.readline().rstrip("\n").split("\t")
    for row in f:
        fields = dict(zip(header, row.rstrip("\n").split("\t")))
        manifest[fields["file"]] = fields

objects = []
with open(json_path, "rb") as f:
    for number, raw in enumerate(f, 1):
        try:
            text = raw.decode("utf-8")
            if not text.endswith("\n") or text.endswith("\r\n"):
                print("line %d does not end with a line feed alone" % number)
            o = json.loads(text)
        except ValueError as e:
            print("line %d: %s" % (number, e))
            continue
        if not isinstance(o, dict):
            print("line %d is no object" % number)
            continue
        objects.append(o)

with open(columns_path, "rb") as f:
    columns = f.read().decode("utf-8", "surrogateescape")
rebuilt = "".join(column_line(o) for o in objects)
if rebuilt != columns:
    # A line missing on either side shows as None.
    for a, b in itertools.zip_longest(rebuilt.split("\r\n"), columns.split("\r\n")):
        if a != b:
            print("column listing %r, rebuilt from JSON %r" % (b, a))
            break

for o in objects:
    name = o["file"][2:]
    facts = manifest.get(name)
    if facts is None or facts["qpdf-check"] == "errors":
        continue
    pages, handler, bits, needed = qpdf_facts(folder + "/" + name, facts["password"])
    mine = (o["pages"], o["handler"], o["keyLength"], o["passwordNeeded"])
    # A damaged page tree is counted as each reader repairs it; without the password the
    # page tree of a file that needs one may be ciphertext.
    if facts["pages"] == "damaged" or (o["passwordNeeded"] and o["pages"] == 0):
        mine = (pages,) + mine[1:]
    if mine != (pages, handler, bits, needed):
        print("%s: listed %r, qpdf %r" % (name, mine, (pages, handler, bits, needed)))

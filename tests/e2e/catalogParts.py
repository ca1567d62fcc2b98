# Prints what a PDF's catalog says about optional content and its document-wide values,
# read by pikepdf: catalogParts.py FILE PASSWORD KEY... prints one line of JSON per key
# ("D.OFF", "xmp.dc:title", "Lang" ...), "absent" where there is none. Groups are shown by their
# /Name; "dangling" counts references in the configurations to anything but a listed group.
# The XMP properties are read from the packet with Python's own XML parser.
import json
import sys
import xml.etree.ElementTree as ET

import pikepdf

pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])
root = pdf.Root
facts = {}


def text(v):
    return str(v) if v is not None else None


oc = root.get("/OCProperties")
if oc is not None:
    groups = list(oc.get("/OCGs", []))
    ids = {g.objgen for g in groups}
    facts["groups"] = [text(g.get("/Name")) for g in groups]
    facts["groupsResolve"] = all(g.get("/Type") == "/OCG" for g in groups)
    dangling = 0

    def names(array):
        global dangling
        out = []
        for item in array if array is not None else []:
            if isinstance(item, pikepdf.Array):
                out.append(names(item))
            elif isinstance(item, pikepdf.Dictionary):
                if item.objgen not in ids:
                    dangling += 1
                out.append(text(item.get("/Name")))
            else:
                out.append(text(item))
        return out

    def config(d):
        c = {"base": text(d.get("/BaseState", pikepdf.Name("/ON")))}
        for key in ("/ON", "/OFF", "/Order", "/RBGroups", "/Locked"):
            if key in d:
                c[key[1:]] = names(d[key])
        if "/AS" in d:
            c["AS"] = [[text(a.get("/Event")), names(a.get("/OCGs"))] for a in d["/AS"]]
        return c

    facts["D"] = config(oc.get("/D", pikepdf.Dictionary()))
    facts["Configs"] = [config(c) for c in oc.get("/Configs", [])]
    facts["dangling"] = dangling

for key in ("/Lang", "/PageLayout"):
    if key in root:
        facts[key[1:]] = text(root[key])
if "/ViewerPreferences" in root:
    facts["ViewerPreferences"] = sorted(str(k) for k in root.ViewerPreferences.keys())
if "/OutputIntents" in root:
    facts["OutputIntents"] = [
        [text(i.get("/S")), len(i.DestOutputProfile.read_bytes()) if "/DestOutputProfile" in i else 0]
        for i in root.OutputIntents
    ]

facts["info"] = {str(k): str(v) for k, v in pdf.docinfo.items()} if "/Info" in pdf.trailer else {}

if "/Metadata" in root:
    data = root.Metadata.read_bytes()
    facts["metadataFilter"] = text(root.Metadata.get("/Filter"))
    ns = {
        "dc": "http://purl.org/dc/elements/1.1/",
        "pdf": "http://ns.adobe.com/pdf/1.3/",
        "xmp": "http://ns.adobe.com/xap/1.0/",
    }
    rdf = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"
    xmp = {}
    tree = ET.fromstring(data.strip().rstrip(b"\x00"))
    for prefix, local in (("dc", "title"), ("dc", "creator"), ("dc", "description"),
                          ("pdf", "Keywords"), ("pdf", "Producer"), ("xmp", "CreatorTool"),
                          ("xmp", "CreateDate"), ("xmp", "ModifyDate")):
        tag = "{" + ns[prefix] + "}" + local
        values = []
        for element in tree.iter(tag):
            items = [li.text or "" for li in element.iter(rdf + "li")]
            values.append("; ".join(items) if items else (element.text or ""))
        for description in tree.iter(rdf + "Description"):
            if tag in description.attrib:
                values.append(description.attrib[tag])
        if values:
            xmp[prefix + ":" + local] = values
    facts["xmp"] = xmp

for key in sys.argv[3:]:
    v = facts
    for part in key.split(".", 1) if not key.startswith("info.") else ["info", key[5:]]:
        v = v.get(part) if isinstance(v, dict) else None
    print("absent" if v is None else json.dumps(v, separators=(",", ":"), sort_keys=True))

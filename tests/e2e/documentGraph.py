# What a document means, whatever its object numbers: every page and the catalog written
# out with their references followed (a page reached from elsewhere, as by a link's
# destination or an annotation's /P, by its position; a stream by its dictionary and the
# digest of its decoded data; a reference back into the path followed as "cycle"). Two
# documents whose objects differ only in how they are numbered, shared or stored print
# the same lines.
#
# With a second file, each page's resources are first cut to the names that the same
# page of that file keeps, so that a document whose pages keep only the resources they
# use prints the lines of the full one exactly when what it kept is the same.
#
#   documentGraph.py FILE [PASSWORD [TRIMMED-LIKE]]
import hashlib
import json
import sys

import pikepdf


def main():
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    pdf = pikepdf.open(sys.argv[1], password=password)
    pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
    kept = None
    if len(sys.argv) > 3:
        other = pikepdf.open(sys.argv[3], password=password)
        kept = []
        for page in other.pages:
            resources = page.obj.get("/Resources")
            names = {}
            if isinstance(resources, pikepdf.Dictionary):
                for category in resources.keys():
                    value = resources[category]
                    if isinstance(value, pikepdf.Dictionary):
                        names[category] = set(value.keys())
            kept.append(names)
    streams = {}

    def canon(o, path):
        if isinstance(o, pikepdf.Object) and o.is_indirect:
            key = o.objgen
            if key in pages and path:
                return "page %d" % pages[key]
            if key in path:
                return "cycle"
            path = path | {key}
        if isinstance(o, pikepdf.Stream):
            key = o.objgen
            if key not in streams:
                try:
                    data = o.read_bytes()
                except pikepdf.PdfError:
                    data = o.read_raw_bytes()
                streams[key] = hashlib.sha256(data).hexdigest()
            d = {k: canon(o.stream_dict[k], path) for k in sorted(o.stream_dict.keys())
                 if k not in ("/Length", "/Filter", "/DecodeParms")}
            return {"stream": d, "data": streams[key]}
        if isinstance(o, pikepdf.Dictionary):
            return {k: canon(o[k], path) for k in sorted(o.keys()) if k != "/Parent" or not path}
        if isinstance(o, pikepdf.Array):
            return [canon(v, path) for v in o]
        if isinstance(o, pikepdf.String):
            return "(" + bytes(o).hex() + ")"
        if isinstance(o, pikepdf.Name):
            return str(o)
        return repr(o)

    def trimmed(i, page):
        meaning = canon(page.obj, frozenset())
        resources = meaning.get("/Resources") if isinstance(meaning, dict) else None
        if kept is not None and i < len(kept) and isinstance(resources, dict):
            for category, value in resources.items():
                if isinstance(value, dict) and category in kept[i]:
                    resources[category] = {k: v for k, v in value.items() if k in kept[i][category]}
        return meaning

    for i, page in enumerate(pdf.pages):
        text = json.dumps(trimmed(i, page), sort_keys=True)
        print("page %d %s" % (i + 1, hashlib.sha256(text.encode()).hexdigest()))
    root = {k: pdf.Root[k] for k in pdf.Root.keys() if k != "/Pages"}
    for k in sorted(root):
        text = json.dumps(canon(root[k], frozenset()), sort_keys=True)
        print("catalog %s %s" % (k, hashlib.sha256(text.encode()).hexdigest()))


main()

# What a document means, whatever its object numbers: every page and the catalog written
# out with their references followed (a page reached from elsewhere, as by a link's
# destination or an annotation's /P, by its position; a stream by its dictionary and the
# digest of its decoded data; a reference back into the path followed as "cycle"). Two
# documents whose objects differ only in how they are numbered, shared or stored print
# the same lines.
#
#   documentGraph.py FILE [PASSWORD]
import hashlib
import json
import sys

import pikepdf


def main():
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    pdf = pikepdf.open(sys.argv[1], password=password)
    pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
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

    for i, page in enumerate(pdf.pages):
        text = json.dumps(canon(page.obj, frozenset()), sort_keys=True)
        print("page %d %s" % (i + 1, hashlib.sha256(text.encode()).hexdigest()))
    root = {k: pdf.Root[k] for k in pdf.Root.keys() if k != "/Pages"}
    for k in sorted(root):
        text = json.dumps(canon(root[k], frozenset()), sort_keys=True)
        print("catalog %s %s" % (k, hashlib.sha256(text.encode()).hexdigest()))


main()

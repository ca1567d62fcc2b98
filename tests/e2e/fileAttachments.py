# Prints what a PDF holds of embedded files besides its /EmbeddedFiles tree, one a line:
# "af <file name> <md5 of the file's bytes>" for each entry of the catalog's /AF, and
# "annot <page> <file name> <md5>" for each file attachment annotation, as pikepdf reads them.
import hashlib
import sys

import pikepdf


def describe(spec):
    spec = spec if isinstance(spec, pikepdf.Dictionary) else pikepdf.Dictionary()
    name = str(spec.get("/UF", spec.get("/F", "")))
    data = spec.EF.F.read_bytes() if "/EF" in spec else b""
    return "%s %s" % (name, hashlib.md5(data).hexdigest())


with pikepdf.open(sys.argv[1]) as pdf:
    for spec in pdf.Root.get("/AF", []):
        print("af " + describe(spec))
    for number, page in enumerate(pdf.pages, 1):
        for annot in page.obj.get("/Annots", []):
            if annot.get("/Subtype") == "/FileAttachment":
                print("annot %d %s" % (number, describe(annot.get("/FS"))))

# The form of a PDF as pikepdf reads it.
#   formFields.py list FILE: one line per terminal field reachable from /AcroForm
#     /Fields: its fully qualified name, its value and the 1-based pages of its widgets
#     (comma-separated), tab-separated; then, for every widget annotation of every page
#     that no field of /Fields reaches, "orphan" and the page.
#   formFields.py form FILE: the form dictionary's shared entries: "SigFlags" and its
#     value, "CO" and the names of the fields it orders, and "DR" with each category,
#     resource name and the /BaseFont of a font, one line each.
#   formFields.py fonts FILE: per widget of each terminal field, its name, the font
#     that its default appearance (its own /DA or the nearest inherited one) names and
#     that font's /BaseFont in the form's /DR, tab-separated.
#   formFields.py fill IN OUT TEXT: IN with every text field's value set to TEXT.
import re
import sys

import pikepdf


def terminal_fields(root):
    out = []
    seen = set()

    def walk(field, prefix, depth):
        if depth > 64 or field.objgen in seen:
            return
        seen.add(field.objgen)
        name = prefix
        if "/T" in field:
            part = str(field.T)
            name = part if not prefix else prefix + "." + part
        kids = field.get("/Kids")
        named_kids = [k for k in kids if "/T" in k] if kids is not None else []
        if named_kids:
            for kid in named_kids:
                walk(kid, name, depth + 1)
        else:
            out.append((name, field))
            for kid in kids if kids is not None else []:
                seen.add(kid.objgen)

    form = root.get("/AcroForm")
    if form is not None:
        for field in form.get("/Fields", []):
            walk(field, "", 0)
    return out, seen


def value_text(field):
    value = field.get("/V")
    if value is None:
        return ""
    if isinstance(value, pikepdf.String):
        return str(value)
    return str(value)


def main():
    pdf = pikepdf.open(sys.argv[2])
    if sys.argv[1] == "fill":
        fields, _ = terminal_fields(pdf.Root)
        for _, field in fields:
            if field.get("/FT") == "/Tx":
                field.V = pikepdf.String(sys.argv[4])
        pdf.save(sys.argv[3])
        return
    if sys.argv[1] == "form":
        form = pdf.Root.get("/AcroForm", pikepdf.Dictionary())
        print("SigFlags\t%s" % form.get("/SigFlags", 0))
        names = {field.objgen: name for name, field in terminal_fields(pdf.Root)[0]}
        print("CO\t%s" % ",".join(names.get(f.objgen, "?") for f in form.get("/CO", [])))
        resources = form.get("/DR", pikepdf.Dictionary())
        for category in sorted(resources.keys()):
            value = resources[category]
            if isinstance(value, pikepdf.Dictionary):
                for name in sorted(value.keys()):
                    print("DR\t%s\t%s\t%s" % (category, name, value[name].get("/BaseFont", "")))
        return
    if sys.argv[1] == "fonts":
        # Each widget's default appearance font as a reader finds it: the /DA of the
        # widget or of the nearest field above it, else the form's, named in its /DR.
        form = pdf.Root.get("/AcroForm", pikepdf.Dictionary())
        fonts = form.get("/DR", pikepdf.Dictionary()).get("/Font", pikepdf.Dictionary())
        for name, field in terminal_fields(pdf.Root)[0]:
            widgets = list(field.get("/Kids", [])) or [field]
            for widget in widgets:
                node, appearance = widget, None
                while node is not None and appearance is None:
                    appearance = node.get("/DA")
                    node = node.get("/Parent")
                if appearance is None:
                    appearance = form.get("/DA", pikepdf.String(""))
                tokens = re.findall(rb"/[^\s/()<>\[\]{}%]*|[^\s/()<>\[\]{}%]+",
                                    bytes(appearance))
                font = ""
                for i, token in enumerate(tokens):
                    if token == b"Tf" and i >= 2:
                        font = tokens[i - 2].decode("latin-1")
                base = fonts.get(font)
                base = "" if base is None else str(base.get("/BaseFont", ""))
                print("%s\t%s\t%s" % (name, font, base))
        return
    fields, reached = terminal_fields(pdf.Root)
    page_of = {}
    for number, page in enumerate(pdf.pages, 1):
        for annot in page.obj.get("/Annots", []):
            page_of.setdefault(annot.objgen, []).append(number)
    for name, field in fields:
        widgets = [field] + list(field.get("/Kids", []))
        pages = sorted(set(p for w in widgets for p in page_of.get(w.objgen, [])))
        print("%s\t%s\t%s" % (name, value_text(field), ",".join(str(p) for p in pages)))
    for number, page in enumerate(pdf.pages, 1):
        for annot in page.obj.get("/Annots", []):
            if annot.get("/Subtype") == "/Widget" and annot.objgen not in reached:
                print("orphan\t%d" % number)


main()

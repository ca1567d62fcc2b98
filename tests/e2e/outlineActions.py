# Prints the action of every outline item of a PDF as pikepdf reads it, one item a line,
# depth first: the title, a tab, and the action with every reference resolved ("-" for
# none and for GoTo actions, which the assembler turns into destinations).
import sys

import pikepdf


def text(value, depth=0):
    if depth > 8:
        return "..."
    if isinstance(value, pikepdf.Dictionary):
        keys = sorted(k for k in value.keys() if k not in ("/Parent", "/P"))
        return "<<" + " ".join(k + " " + text(value[k], depth + 1) for k in keys) + ">>"
    if isinstance(value, pikepdf.Array):
        return "[" + " ".join(text(v, depth + 1) for v in value) + "]"
    if isinstance(value, pikepdf.String):
        return "(" + bytes(value).hex() + ")"
    if isinstance(value, pikepdf.Stream):
        return "stream"
    return str(value)


def action(item):
    a = item.get("/A")
    if a is None or (isinstance(a, pikepdf.Dictionary) and a.get("/S") == "/GoTo"):
        return "-"
    return text(a)


def title(item):
    t = item.get("/Title")
    t = str(t) if isinstance(t, pikepdf.String) else ""
    return t.replace("\t", " ").replace("\n", " ").replace("\r", " ")


# /First and /Next, each item once: a cycle ends where it comes back.
def walk(first, seen):
    item = first
    while isinstance(item, pikepdf.Dictionary) and item.objgen not in seen:
        seen.add(item.objgen)
        print(title(item) + "\t" + action(item))
        walk(item.get("/First"), seen)
        item = item.get("/Next")


with pikepdf.open(sys.argv[1]) as pdf:
    outlines = pdf.Root.get("/Outlines")
    if isinstance(outlines, pikepdf.Dictionary):
        walk(outlines.get("/First"), {outlines.objgen})

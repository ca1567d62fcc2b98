# Prints the label of every page of a PDF, one a line, as qpdf's library computes it
# (through pikepdf) from the /PageLabels number tree; the first line says whether the
# catalog has such a tree at all ("tree" or "none"). An optional password follows the file.
import sys

import pikepdf

password = sys.argv[2] if len(sys.argv) > 2 else ""
with pikepdf.open(sys.argv[1], password=password) as pdf:
    print("tree" if "/PageLabels" in pdf.Root else "none")
    for page in pdf.pages:
        print(page.label)

#!/usr/bin/env python3
"""Writes the hand-made seed documents of the document, script and selection targets:
small PDFs that each show one kind of damage, with correct offsets unless the damage
is the offset itself."""
import base64
import os
import re
import sys
import zlib

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


bodies = {}  # the objects of the seed being built, for the objects target


def build(objects, trailer, header=b"%PDF-1.4\n", xref_shift=0, startxref=None, tail=True):
    bodies[len(bodies)] = objects
    out = bytearray(header)
    size = max([n for n, _ in objects] + [0]) + 1
    offsets = {}
    for n, body in objects:
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n" % size
    for i in range(size):
        if i in offsets:
            out += b"%010d 00000 n\r\n" % (offsets[i] + xref_shift)
        else:
            out += b"0000000000 %05d f\r\n" % (65535 if i == 0 else 0)
    out += b"trailer\n<< /Size %d %s >>\n" % (size, trailer)
    if tail:
        out += b"startxref\n%d\n%%%%EOF\n" % (xref if startxref is None else startxref)
    return bytes(out)


def simple(pages, count=None, extra_page=b"", kids=None):
    objs = [(1, b"<< /Type /Catalog /Pages 2 0 R >>")]
    k = kids if kids is not None else b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(pages))
    objs.append((2, b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 200] "
                    b"/Resources << /Font << /F1 3 0 R >> >> >>" % (k, pages if count is None else count)))
    objs.append((3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"))
    for i in range(pages):
        c = b"BT /F1 48 Tf 50 80 Td (%d) Tj ET" % (i + 1)
        objs.append((4 + 2 * i, b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R %s>>" % (5 + 2 * i, extra_page)))
        objs.append((5 + 2 * i, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(c), c)))
    return objs


def packed(length=None, xref_length=None, extra=()):
    """One page whose dictionary lives in a compressed object stream (10) listed by a
    cross-reference stream (11); either stream's /Length can be given as any text. The
    objects target writes its own lengths, so it gets no seed of these."""
    bodies[len(bodies)] = None
    header = b"4 0 "
    data = zlib.compress(header + b"<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>")
    content = b"BT /F1 48 Tf 50 80 Td (P) Tj ET"
    objs = [(1, b"<< /Type /Catalog /Pages 3 0 R >>"),
            (3, b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 200 200] "
                b"/Resources << /Font << /F1 6 0 R >> >> >>"),
            (5, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)),
            (6, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
            (10, b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %s >>\nstream\n%s\nendstream"
                 % (len(header), length if length is not None else b"%d" % len(data), data))]
    objs += list(extra)
    out = bytearray(b"%PDF-1.5\n")
    offsets = {}
    for n, body in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    at = len(out)
    rows = bytearray()
    for n in range(12):
        if n == 4:
            rows += bytes([2]) + (10).to_bytes(4, "big") + (0).to_bytes(2, "big")
        elif n == 11:
            rows += bytes([1]) + at.to_bytes(4, "big") + b"\0\0"
        elif n in offsets:
            rows += bytes([1]) + offsets[n].to_bytes(4, "big") + b"\0\0"
        else:
            rows += bytes([0]) + b"\0\0\0\0" + (65535 if n == 0 else 0).to_bytes(2, "big")
    out += (b"11 0 obj\n<< /Type /XRef /Size 12 /W [1 4 2] /Root 1 0 R /Length %s >>\nstream\n"
            % (xref_length if xref_length is not None else b"%d" % len(rows)))
    out += rows + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % at
    return bytes(out)


def lzw(data):
    """LZW codes of 9 to 12 bits with the early change, a clear code first and whenever
    the table fills up."""
    out, bits, held, width = bytearray(), 0, 0, 9

    def emit(code):
        nonlocal bits, held
        bits, held = bits << width | code, held + width
        while held >= 8:
            out.append((bits >> (held - 8)) & 0xFF)
            held -= 8
        bits &= (1 << held) - 1

    table, nxt = {bytes([c]): c for c in range(256)}, 258
    emit(256)
    w = b""
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc], nxt = nxt, nxt + 1
        while width < 12 and nxt >= (1 << width):
            width += 1
        if nxt == 4096:
            emit(256)
            table, nxt, width = {bytes([c]): c for c in range(256)}, 258, 9
        w = bytes([c])
    if w:
        emit(table[w])
        while width < 12 and nxt + 1 >= (1 << width):
            width += 1
    emit(257)
    if held:
        out.append((bits << (8 - held)) & 0xFF)
    return bytes(out)


def hexed(data):
    return data.hex().encode() + b">"


def ascii85(data):
    return base64.a85encode(data) + b"~>"


def runs(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return bytes(out) + b"\x80"


def png_up(data, columns):
    out, prev = bytearray(), bytes(columns)
    for i in range(0, len(data), columns):
        row = data[i:i + columns]
        out += b"\2" + bytes((row[k] - prev[k]) & 0xFF for k in range(len(row)))
        prev = row
    return bytes(out)


def filtered_update(xref_keys, xref_encode, stream_keys, stream_encode, hybrid=False):
    """A one-page document updated with a page of another size, held in an object stream
    (8) listed by a cross-reference stream (7) with the given filters, or by a classic
    section whose /XRefStm names that stream."""
    out = bytearray(build(simple(1), b"/Root 1 0 R", header=b"%PDF-1.5\n"))
    bodies[len(bodies) - 1] = None
    previous = int(out[out.rindex(b"startxref") + 10:].split()[0])
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 400] /Contents 5 0 R >>"
    header = b"4 0 "
    data = stream_encode(header + page)
    objects = len(out)
    out += (b"8 0 obj\n<< /Type /ObjStm /N 1 /First %d %s /Length %d >>\nstream\n%s\nendstream\nendobj\n"
            % (len(header), stream_keys, len(data), data))
    xref = len(out)
    rows = bytes([2]) + (8).to_bytes(4, "big") + b"\0\0"
    if not hybrid:
        rows += bytes([1]) + xref.to_bytes(4, "big") + b"\0\0" + bytes([1]) + objects.to_bytes(4, "big") + b"\0\0"
    data = xref_encode(rows)
    index = b"[4 1]" if hybrid else b"[4 1 7 2]"
    trailer = b"" if hybrid else b"/Root 1 0 R /Prev %d " % previous
    out += (b"7 0 obj\n<< /Type /XRef /Size 9 /W [1 4 2] /Index %s %s%s /Length %d >>\nstream\n%s\nendstream\nendobj\n"
            % (index, trailer, xref_keys, len(data), data))
    start = xref
    if hybrid:
        start = len(out)
        out += b"xref\n7 2\n%010d 00000 n\r\n%010d 00000 n\r\n" % (xref, objects)
        out += b"trailer\n<< /Size 9 /Root 1 0 R /Prev %d /XRefStm %d >>\n" % (previous, xref)
    return bytes(out + b"startxref\n%d\n%%%%EOF\n" % start)


def streamSections(stream_eol):
    """Two pages in sections listed by uncompressed cross-reference streams, then an
    update replacing the second page; every line ends with CR, the keyword "stream" of
    the cross-reference streams with `stream_eol`."""
    bodies[len(bodies)] = None
    out = bytearray(b"%PDF-1.5\r")
    offsets = {}
    prev = [None]

    def obj(n, body):
        offsets[n] = len(out)
        out.extend(b"%d 0 obj\r" % n + body + b"\rendobj\r")

    def section(n):
        offsets[n] = len(out)
        rows = b""
        index = b""
        numbers = sorted(offsets)
        runs = []
        for k in numbers:
            if runs and runs[-1][0] + runs[-1][1] == k:
                runs[-1][1] += 1
            else:
                runs.append([k, 1])
        for first, count in runs:
            index += b"%d %d " % (first, count)
            for k in range(first, first + count):
                rows += b"\1" + offsets[k].to_bytes(4, "big") + b"\0\0"
        d = b"<< /Type /XRef /Size %d /W [1 4 2] /Index [%s] /Root 1 0 R" % (n + 1, index)
        if prev[0] is not None:
            d += b" /Prev %d" % prev[0]
        d += b" /Length %d >>" % len(rows)
        prev[0] = len(out)
        out.extend(b"%d 0 obj\r" % n + d + b"\rstream" + stream_eol + rows +
                   b"\rendstream\rendobj\rstartxref\r%d\r%%%%EOF\r" % prev[0])
        offsets.clear()

    def content(text):
        c = b"BT /F1 48 Tf 50 80 Td (%s) Tj ET" % text
        return b"<< /Length %d >>\rstream\r\n%s\rendstream" % (len(c), c)

    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 200] "
           b"/Resources << /Font << /F1 3 0 R >> >> >>")
    obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    obj(4, b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>")
    obj(5, content(b"1"))
    obj(6, b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>")
    obj(7, content(b"2"))
    section(8)
    obj(9, content(b"U"))
    obj(6, b"<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>")
    section(10)
    return bytes(out)


def seeds():
    s = {}
    s["simple-3.pdf"] = build(simple(3), b"/Root 1 0 R")
    s["count-lie-high.pdf"] = build(simple(2, count=2000000000), b"/Root 1 0 R")
    s["count-lie-negative.pdf"] = build(simple(2, count=-5), b"/Root 1 0 R")
    s["count-reference.pdf"] = build(simple(2, count=0)[:1] + [(2, b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 9 0 R >>"),
                                      (9, b"2")] + simple(2)[2:], b"/Root 1 0 R")
    # A page tree whose intermediate node lists itself and its parent.
    objs = [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
            (2, b"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 3 >>"),
            (3, b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 3 0 R 2 0 R] /Count 2 >>"),
            (4, b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>")]
    s["page-tree-cycle.pdf"] = build(objs, b"/Root 1 0 R")
    # Kids written inside /Kids, a node listed twice, leaves without a right /Type, no /Count.
    objs = simple(3, kids=b"4 0 R << /Type /Page /Contents 7 0 R >> 30 0 R 30 0 R "
                          b"<< /Kids [6 0 R << /Contents 5 0 R >>] >>")
    objs[1] = (2, objs[1][1].replace(b" /Count 3", b""))
    objs[4] = (6, objs[4][1].replace(b"/Type /Page ", b"/Type /Template "))
    objs += [(30, b"<< /Parent 2 0 R /Kids [8 0 R] /Rotate 90 >>"),
             (8, b"<< /Type /Paeg /Parent 30 0 R /MediaBox [0 0 50 50] /Contents 9 0 R >>")]
    s["page-tree-lenient.pdf"] = build(objs, b"/Root 1 0 R")
    # Cut before its page tree: the pages come first, their nodes and the catalog last.
    objs = simple(2)
    objs = objs[2:] + [(2, objs[1][1].replace(b"/Kids [", b"/Kids [20 0 R ")),
                       (20, b"<< /Type /Pages /Parent 2 0 R /Kids [] /Rotate 90 >>"), objs[0]]
    objs[0:0] = [(10, b"<< /Type /Page /Parent 20 0 R /Contents 5 0 R >>")]
    text = build(objs, b"/Root 1 0 R")
    s["truncated-before-page-tree.pdf"] = text[:text.index(b"\n2 0 obj") + 1]
    # Objects that reference each other, and an annotation chain.
    objs = simple(1, extra_page=b"/Annots [20 0 R] ")
    objs += [(20, b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 4 0 R /Popup 21 0 R >>"),
             (21, b"<< /Type /Annot /Subtype /Popup /Parent 20 0 R /Rect [0 0 5 5] >>")]
    s["reference-cycle.pdf"] = build(objs, b"/Root 1 0 R")
    text = build(simple(2), b"/Root 1 0 R")
    s["missing-endobj.pdf"] = text.replace(b"endobj\n4 0 obj", b"\n4 0 obj", 1)
    s["xref-offsets-shifted.pdf"] = build(simple(2), b"/Root 1 0 R", xref_shift=7)
    s["startxref-wrong.pdf"] = build(simple(2), b"/Root 1 0 R", startxref=3)
    s["startxref-missing.pdf"] = build(simple(2), b"/Root 1 0 R", tail=False)
    s["gigantic-numbers.pdf"] = build(
        [(1, b"<< /Type /Catalog /Pages 2 0 R /Outlines 99999999999 0 R /AcroForm 4294967297 0 R >>"),
         (2, b"<< /Type /Pages /Kids [3 0 R 2147483647 0 R -1 0 R] /Count 99999999999999999999 >>"),
         (3, b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /MediaBox [0 0 1e308 -1e308] >>"),
         (5, b"<< /Length 99999999999999 >>\nstream\nq Q\nendstream")], b"/Root 1 0 R /Info 2147483647 0 R")
    deep = b"[" * 5000 + b"]" * 5000
    deepd = b"<< /A " * 3000 + b">> " * 3000
    s["deep-nesting.pdf"] = build(
        [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
         (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
         (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots 4 0 R /Resources " + deepd + b" >>"),
         (4, deep)], b"/Root 1 0 R")
    objs = simple(1)
    objs[0] = (1, b"<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /AcroForm << /Fields [40 0 R 41 0 R] /DA (/Helv 0 Tf) /DR 3 0 R >> /Names << /Dests 50 0 R >> >>")
    objs += [(30, b"<< /Type /Outlines /First 31 0 R /Last 32 0 R /Count 2 >>"),
             (31, b"<< /Title (One) /Parent 30 0 R /Next 32 0 R /Dest [4 0 R /Fit] >>"),
             (32, b"<< /Title <FEFF00540077006F> /Parent 30 0 R /Prev 31 0 R /Next 31 0 R /A << /S /GoTo /D [4 0 R /XYZ 0 0 0] >> >>"),
             (40, b"<< /FT /Tx /T (a) /Rect [0 0 10 10] /P 4 0 R >>"),
             (41, b"<< /FT /Btn /T (b) /Kids [40 0 R] >>"),
             (50, b"<< /Names [(x) [4 0 R /Fit] (y) 51 0 R] >>"),
             (51, b"<< /D [4 0 R /Fit] >>")]
    s["outlines-form-names.pdf"] = build(objs, b"/Root 1 0 R")
    # A form with a hierarchical field, fields that are their own widgets with UTF-16 and
    # hexadecimal names, a calculation order, signature flags and resources by reference.
    s["form-shared-entries.pdf"] = build(
        [(1, b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R 9 0 R] /CO [9 0 R 8 0 R] "
             b"/SigFlags 3 /DR 10 0 R /DA (/Helv 0 Tf 0 g) /NeedAppearances true >> >>"),
         (2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"),
         (3, b"<< /Type /Page /Parent 2 0 R /Annots [6 0 R 8 0 R] >>"),
         (4, b"<< /Type /Page /Parent 2 0 R /Annots [7 0 R 9 0 R] >>"),
         (5, b"<< /FT /Tx /T (p) /V (pv) /Kids [6 0 R 7 0 R] >>"),
         (6, b"<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 3 0 R >>"),
         (7, b"<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 20] /P 4 0 R >>"),
         (8, b"<< /Type /Annot /Subtype /Widget /FT /Tx /T <FEFF0078> /V (xv) /Rect [0 50 50 70] /P 3 0 R >>"),
         (9, b"<< /Type /Annot /Subtype /Widget /FT /Sig /T <7A> /Rect [0 50 50 70] /P 4 0 R >>"),
         (10, b"<< /Font << /Helv 11 0 R /ZaDb 12 0 R >> /ProcSet [/PDF /Text] >>"),
         (11, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
         (12, b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")], b"/Root 1 0 R")
    # The same document with its references laid out with line ends, tabs and comments.
    layouts = [b"\\1\n\\2\nR", b"\\1\r\n\\2\r\nR", b"\\1\t\\2  R", b"%c\n\\1 % g\r\\2 %r\nR"]
    laid = []
    for i, (n, body) in enumerate(objs):
        laid.append((n, re.sub(rb"(\d+) (\d+) R", layouts[i % len(layouts)], body)))
    s["references-any-white.pdf"] = build(laid, b"/Root 1\r\n0\r\nR")
    # Lengths that claim more than any file holds, directly or through a reference; the
    # reference "4294967298 0 R" names object 2 when narrowed to 32 bits.
    huge = b"99999999999999"
    s["objstm-length-huge.pdf"] = packed(length=huge)
    s["objstm-length-int64-max.pdf"] = packed(length=b"9223372036854775807")
    s["objstm-length-reference-huge.pdf"] = packed(length=b"2 0 R", extra=[(2, huge)])
    s["objstm-length-beyond-32-bits.pdf"] = packed(length=b"4294967298 0 R", extra=[(2, huge)])
    s["xrefstm-length-int64-max.pdf"] = packed(xref_length=b"9223372036854775807")
    s["xrefstm-length-beyond-32-bits.pdf"] = packed(xref_length=b"4294967298 0 R", extra=[(2, huge)])
    # Literal strings with escapes and nesting that hold keys, ">>" and references.
    objs = simple(1, extra_page=b"/Foo (x\\) /Annots [20 0 R]) /Bar/Baz(a(b\\)c) /Rotate 90) "
                                b"/Resources << /Font << /F1 3 0 R >> /X (>>) >> ")
    objs += [(20, b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (see 21 0 R \\) 21 0 R) >>"),
             (21, b"<< /Marker (upstream\nstream\n) >>")]
    s["escaped-strings.pdf"] = build(objs, b"/ID [(\\)/Root 21 0 R /Prev 9) <00>] /Root 1 0 R")
    s["encrypt-bogus.pdf"] = build(simple(1) + [(60, b"<< /Filter /Standard /V 1 /R 2 /O <00> /U (x) /P -4 >>")],
                                   b"/Root 1 0 R /Encrypt 60 0 R /ID [<01><02>]")
    # Updates whose cross-reference and object streams use the other filters.
    s["update-xrefstm-lzw.pdf"] = filtered_update(b"/Filter /LZWDecode", lzw, b"/Filter /ASCIIHexDecode", hexed)
    s["update-xrefstm-hex-flate-png.pdf"] = filtered_update(
        b"/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 7 >>]",
        lambda d: hexed(zlib.compress(png_up(d, 7))), b"/Filter [/ASCII85Decode /LZWDecode]",
        lambda d: ascii85(lzw(d)))
    s["update-hybrid-ascii85-runlength.pdf"] = filtered_update(
        b"/Filter /ASCII85Decode", ascii85, b"/Filter /RunLengthDecode", runs, hybrid=True)
    s["update-xrefstm-undecodable.pdf"] = filtered_update(b"/Filter /DCTDecode", lambda d: d,
                                                          b"/Filter /FlateDecode", zlib.compress)
    # Bytes before the header, and no header at all.
    mail = b"Received: from relay.example.org by mx.example.org\r\n" * 6
    s["header-after-mail.pdf"] = mail + build(simple(2), b"/Root 1 0 R")
    s["header-missing.pdf"] = build(simple(2), b"/Root 1 0 R", header=b"%comment\n")
    # A subsection of object numbers beyond 32 bits among sound ones.
    text = build(simple(2), b"/Root 1 0 R")
    table = text.rindex(b"xref\n0 8\n")
    entries = table + len(b"xref\n0 8\n")
    s["subsection-beyond-32-bits.pdf"] = (text[:table] + b"xref\n0 4\n" + text[entries:entries + 80] +
                                          b"4294967296 2\n" + b"0000000009 00000 n\r\n" * 2 +
                                          b"4 4\n" + text[entries + 80:])
    # The objects target writes its own header and table: these three give it nothing new.
    for k in range(len(bodies) - 3, len(bodies)):
        bodies[k] = None
    s["xrefstm-cr-line-ends.pdf"] = streamSections(b"\r")
    s["xrefstm-crlf-in-cr-file.pdf"] = streamSections(b"\r\n")
    # Image data holding the keywords that end objects, its /Length given by reference.
    data = bytes(range(256)) * 4
    data = data[:100] + b"\nendobj\n7 0 obj\n<< >>\nendobj\n" + data[130:]
    objs = simple(1, extra_page=b"/Resources << /XObject << /Im 20 0 R >> >> ")
    objs += [(20, b"<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /Length 21 0 R >>\nstream\n" + data + b"\nendstream"),
             (21, b"%d" % len(data))]
    s["stream-data-endobj.pdf"] = build(objs, b"/Root 1 0 R")
    # Stream data that hold "endobj" under a length object, and bytes between "endstream"
    # and "endobj": shapes the piecewise copy of stream data meets.
    c = b"BT /F1 48 Tf 50 80 Td (1) Tj ET\n% endobj\n"
    objs = simple(2)
    objs[4] = (5, b"<< /Length 30 0 R >>\nstream\n%s\nendstream" % c)
    objs[6] = (7, b"<< /Length 31 >>\nstream\nBT /F1 48 Tf 50 80 Td (2) Tj ET\nendstream\nstray")
    s["stream-pieces.pdf"] = build(objs + [(30, b"%d" % len(c))], b"/Root 1 0 R")
    # A structure tree that loops back up through /K and /P, lists an element twice, holds
    # content items of both kinds, a /K array object, an ID given twice and parent-tree
    # values written in place, as an array object and as one element.
    c = b"/P << /MCID 0 >> BDC BT /F1 48 Tf 50 80 Td (1) Tj ET EMC"
    objs = simple(2)
    objs[0] = (1, b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>")
    objs[3] = (4, b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /StructParents 0 /Annots [14 0 R] >>")
    objs[4] = (5, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(c), c))
    objs[5] = (6, b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R /StructParents 1 >>")
    objs += [(8, b"<< /Type /StructTreeRoot /K [9 0 R 9 0 R] /ParentTree 12 0 R /ParentTreeNextKey 3 "
                 b"/IDTree 13 0 R /RoleMap << /Para /P /Loop /Loop >> /ClassMap << /C1 << /O /Layout >> >> >>"),
             (9, b"<< /S /Document /P 10 0 R /K [10 0 R 11 0 R 9 0 R 15 0 R] >>"),
             (10, b"<< /S /Para /P 11 0 R /Pg 4 0 R /C [/C1 0] /ID (x) /K [0 << /Type /OBJR /Obj 14 0 R >> "
                  b"<< /Type /MCR /Pg 6 0 R /MCID 1 >>] >>"),
             (11, b"<< /S /Loop /P 9 0 R /Pg 6 0 R /ID (x) /K [0 9 0 R 10 0 R 17 0 R] >>"),
             (12, b"<< /Kids [16 0 R 12 0 R] >>"),
             (13, b"<< /Names [(x) 10 0 R (x) 11 0 R] >>"),
             (14, b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 4 0 R /StructParent 2 >>"),
             (15, b"[11 0 R 10 0 R]"),
             (16, b"<< /Limits [0 2] /Nums [0 [10 0 R] 1 15 0 R 2 10 0 R] >>"),
             (17, b"<< /Type /MCR /Pg 4 0 R /MCID 0 >>")]
    s["structure-tree-loops.pdf"] = build(objs, b"/Root 1 0 R")
    return s


def stream_text(start, data):
    """An object text from its dictionary's start on, given its stream data."""
    return start + b" /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(data), data)


def objectList(objects):
    """The bodies of objects 1, 2, ... separated as the objects target reads them; numbers
    without an object get null."""
    numbers = {n: body for n, body in objects}
    last = max(numbers)
    return b"\n%%\n".join(numbers.get(n, b"null") for n in range(1, last + 1))


def main():
    made = seeds()
    for name, data in made.items():
        for target in ("document", "xref"):
            d = os.path.join(root, "seeds", target)
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
    texts = {
        "pdfObject": {
            "objstm-length-huge.txt": b"10 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode "
                                      b"/Length 9223372036854775807 >>\nstream\n"
                                      + zlib.compress(b"4 0 << /Type /Page >>") + b"\nendstream\nendobj\n",
            "objstm-length-beyond-32-bits.txt": b"10 0 obj\n<< /Type /ObjStm /N 1 /First 4 "
                                                b"/Length 4294967298 0 R >>\nstream\n4 0 << /A 1 >>"
                                                b"\nendstream\nendobj\n",
            "predictor-columns-huge.txt": b"11 0 obj\n<< /Type /XRef /W [1 2 1] /Filter /FlateDecode "
                                          b"/DecodeParms << /Predictor 12 /Columns 16777216 /Colors 32 "
                                          b"/BitsPerComponent 16 >> /Length 12 >>\nstream\n"
                                          + zlib.compress(b"\2\0\1\0") + b"\nendstream\nendobj\n",
            "objstm-lzw-hex.txt": stream_text(b"10 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter [/AHx /LZW]",
                                              hexed(lzw(b"4 0 << /Type /Page >>"))),
            "xrefstm-ascii85-runlength.txt": stream_text(b"11 0 obj\n<< /Type /XRef /W [1 2 1] /Filter [/A85 /RL]",
                                                         ascii85(runs(b"\1\0\11\0\2\0\12\0"))),
            "escaped-strings.txt": b"1 0 obj\n<< /Foo (x\\) /Length 99) /T (a\nstream\n) /Length 3 >>"
                                   b"\nstream\nabc\nendstream\nendobj\n",
        },
        "tokens": {
            "references-any-white.txt": b"/Contents 4\n0\nR/Resources 12\r\n0 R /Kids [5\t0\tR 6 %c\n0 % d\rR"
                                        b" +1 0 R 1.0 0 R x2 0 R /3 0 R] /P %k\n7 0 R /Q 8 0 Rx (9 0 R) 10 0",
            "escaped-strings.txt": b"/Foo (x\\) /Annots [4 0 R]) /B (a(b\\)c) [(x\\]) 1] "
                                   b"<</A (>>) /B 1>> true (a>>b) /N(x) (\\\\) (\\",
        },
    }
    for target, files in texts.items():
        d = os.path.join(root, "seeds", target)
        os.makedirs(d, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
    d = os.path.join(root, "seeds", "objects")
    os.makedirs(d, exist_ok=True)
    for i, name in enumerate(made):
        if bodies.get(i) is None or max(n for n, _ in bodies[i]) > 200:
            continue
        for kind, prefix in (("classic", b"\0"), ("streams", b"\1")):
            with open(os.path.join(d, name[:-4] + "-" + kind + ".txt"), "wb") as f:
                f.write(prefix + objectList(bodies[i]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

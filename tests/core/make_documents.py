#!/usr/bin/env python3
"""Writes a small document of one kind, holding the given words, for the
viewer's converter tests.

  make_documents.py KIND PATH WORDS

KIND: doc (Word 97: a compound file with a WordDocument stream and a piece
table), xls (xlwt), docx, odt (zipfile), rtf, pdf, svg, wmf (placeable
Windows metafile with a rectangle).
"""
import struct
import sys
import zipfile


def compound_file(streams):
    """A compound file of 512-byte sectors; every stream is padded to 4096
    bytes, so that none lives in the mini stream."""
    ss = 512
    sectors, starts = [], []
    for name, data in streams:
        data = data.ljust(max(len(data), 4096), b"\0")
        count = (len(data) + ss - 1) // ss
        starts.append((len(sectors), len(data), count))
        data = data.ljust(count * ss, b"\0")
        sectors += [data[i * ss:(i + 1) * ss] for i in range(count)]

    def entry(name, kind, start, size, right=0xFFFFFFFF, child=0xFFFFFFFF):
        raw = (name + "\0").encode("utf-16-le")
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, right, child) + b"\0" * 36 + struct.pack("<IQ", start, size))

    entries = [entry("Root Entry", 5, 0xFFFFFFFE, 0, child=1)]
    for i, (name, _) in enumerate(streams):
        entries.append(entry(name, 2, starts[i][0], starts[i][1],
                             right=i + 2 if i + 1 < len(streams) else 0xFFFFFFFF))
    directory = b"".join(entries)
    directory = directory.ljust(-(-len(directory) // ss) * ss, b"\0")
    first_dir = len(sectors)
    dir_count = len(directory) // ss
    sectors += [directory[i * ss:(i + 1) * ss] for i in range(dir_count)]
    fat_sector = len(sectors)
    fat = []
    for start, _, count in starts:
        fat += [start + k + 1 if k + 1 < count else 0xFFFFFFFE for k in range(count)]
    fat += [first_dir + k + 1 if k + 1 < dir_count else 0xFFFFFFFE for k in range(dir_count)]
    fat.append(0xFFFFFFFD)
    fat += [0xFFFFFFFF] * (128 - len(fat))
    sectors.append(struct.pack("<128I", *fat))
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<9I", 0, 1, first_dir, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0) +
              struct.pack("<109I", fat_sector, *([0xFFFFFFFF] * 108)))
    return header + b"".join(sectors)


def word97(words):
    text = (words + "\r").encode("cp1252")
    fc_text = 0x800
    fib = bytearray(fc_text)
    struct.pack_into("<HHHHHH", fib, 0, 0xA5EC, 0xC1, 0, 0x0409, 0, 0x0200)  # text in 1Table
    struct.pack_into("<H", fib, 12, 0xBF)
    struct.pack_into("<II", fib, 0x18, fc_text, fc_text + len(text))
    struct.pack_into("<H", fib, 32, 14)
    struct.pack_into("<H", fib, 62, 22)
    struct.pack_into("<I", fib, 64, fc_text + len(text))
    struct.pack_into("<I", fib, 76, len(text))  # ccpText
    struct.pack_into("<H", fib, 152, 0x5D)
    # One piece of 8-bit text.
    plc = struct.pack("<II", 0, len(text)) + struct.pack("<HIH", 0, (fc_text * 2) | 0x40000000, 0)
    clx = b"\x02" + struct.pack("<I", len(plc)) + plc
    # A style sheet without styles: its header only.
    styles = struct.pack("<H", 18) + struct.pack("<HHHHHH3H", 0, 10, 1, 0, 0, 0, 0, 0, 0)
    struct.pack_into("<II", fib, 0xA2, len(clx), len(styles))
    struct.pack_into("<II", fib, 0x1A2, 0, len(clx))
    return compound_file([("WordDocument", bytes(fib) + text), ("1Table", clx + styles)])


def xls(path, words):
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    for column, word in enumerate(words.split()):
        sheet.write(0, column, word)
    book.save(path)


def docx(path, words):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override '
                   'PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'wordprocessingml.document.main+xml"/></Types>')
        z.writestr("word/document.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/'
                   'wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>' + words +
                   '</w:t></w:r></w:p></w:body></w:document>')


def odt(path, words):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("content.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:'
                   'opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                   'office:version="1.2"><office:body><office:text><text:p>' + words +
                   '</text:p></office:text></office:body></office:document-content>')
        z.writestr("META-INF/manifest.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:'
                   'opendocument:xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="/" '
                   'manifest:media-type="application/vnd.oasis.opendocument.text"/><manifest:file-entry '
                   'manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')


def pdf(words):
    stream = ("BT /F1 12 Tf 20 100 Td (%s) Tj ET" % words).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def wmf():
    def record(function, *params):
        return struct.pack("<IH", 3 + len(params), function) + struct.pack("<%dh" % len(params), *params)

    body = (record(0x020B, 0, 0) + record(0x020C, 100, 200) +       # window origin, extent
            record(0x02FC, 0, 0x00FF, 0, 0) +                        # solid red brush
            record(0x012D, 0) +                                      # select it
            record(0x041B, 90, 180, 10, 20) +                        # rectangle
            struct.pack("<IH", 3, 0))                                # end
    words = (18 + len(body)) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, words, 1, 8, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 200, 100, 1440, 0)
    checksum = 0
    for (value,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= value
    return placeable + struct.pack("<H", checksum) + header + body


def main():
    kind, path, words = sys.argv[1], sys.argv[2], sys.argv[3]
    if kind == "xls":
        return xls(path, words)
    if kind == "docx":
        return docx(path, words)
    if kind == "odt":
        return odt(path, words)
    data = {
        "doc": lambda: word97(words),
        "rtf": lambda: ("{\\rtf1\\ansi{\\b %s}\\par}" % words).encode(),
        "pdf": lambda: pdf(words),
        "svg": lambda: ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" '
                        'fill="red"/><text x="2" y="20">%s</text></svg>' % words).encode(),
        "wmf": wmf,
    }[kind]()
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

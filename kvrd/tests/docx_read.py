#!/usr/bin/python3
"""What python-docx sees in DOCX files, printed as one JSON object.

Usage: docx_read.py FILE.docx...
For each file: "paragraphs" as [style name, raw pStyle value, text] of the body
paragraphs, "tables" as rows of cell texts (each row's own cells, read from its
w:tc elements), "pictures" (inline shapes), "images" (image relationships) and
"title" (core properties). Run with Debian's /usr/bin/python3 and python3-docx.
"""
import json
import sys

import docx
from docx.table import _Cell


def paragraph(p):
    ppr = p._p.pPr
    raw = ppr.pStyle.val if ppr is not None and ppr.pStyle is not None else None
    style = p.style.name if p.style is not None else None
    return [style, raw, p.text]


def table(t):
    return [[_Cell(tc, t).text for tc in row._tr.tc_lst] for row in t.rows]


def read(path):
    document = docx.Document(path)
    images = [r for r in document.part.rels.values() if r.reltype.endswith('/image')]
    return {
        "paragraphs": [paragraph(p) for p in document.paragraphs],
        "tables": [table(t) for t in document.tables],
        "pictures": len(document.inline_shapes),
        "images": len(images),
        "title": document.core_properties.title,
    }


json.dump({path: read(path) for path in sys.argv[1:]}, sys.stdout, ensure_ascii=False)

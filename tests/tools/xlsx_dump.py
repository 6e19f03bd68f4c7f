#!/usr/bin/env python3
"""Prints a workbook as JSON: its sheet names, the active sheet, every row of the active sheet as
texts (null for an empty cell), whether every written cell is a text cell, and the widths set on
the columns A to E (null when unset).

With a path argument it reads that file. Without one it serves: it reads one path a line from its
standard input and answers each with one line of JSON (null when the file is no workbook), so that
a test process that opens many workbooks starts Python and openpyxl once."""
import json
import sys

import openpyxl


def dump(path):
    book = openpyxl.load_workbook(path)
    sheet = book.active
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    texts = all(cell.data_type == "s" for row in sheet.iter_rows() for cell in row if cell.value is not None)
    widths = {}
    for letter in "ABCDE":
        dim = sheet.column_dimensions.get(letter)
        widths[letter] = dim.width if dim is not None and dim.customWidth else None
    return {"sheets": book.sheetnames, "active": sheet.title, "rows": rows, "texts": texts, "widths": widths}


if len(sys.argv) > 1:
    print(json.dumps(dump(sys.argv[1])))
else:
    for line in iter(sys.stdin.readline, ""):
        try:
            answer = json.dumps(dump(line.rstrip("\n")))
        except Exception:  # a file that is no workbook, or a value JSON cannot hold: the caller sees null
            answer = "null"
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()

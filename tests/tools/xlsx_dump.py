#!/usr/bin/env python3
"""Prints a workbook as JSON: its sheet names, the active sheet, every row of the active sheet as
texts (null for an empty cell), whether every written cell is a text cell, and the widths set on
the columns A to E (null when unset)."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
texts = all(cell.data_type == "s" for row in sheet.iter_rows() for cell in row if cell.value is not None)
widths = {}
for letter in "ABCDE":
    dim = sheet.column_dimensions.get(letter)
    widths[letter] = dim.width if dim is not None and dim.customWidth else None
print(json.dumps({"sheets": book.sheetnames, "active": sheet.title, "rows": rows, "texts": texts,
                  "widths": widths}))

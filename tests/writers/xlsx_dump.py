#!/usr/bin/python3
"""Prints a workbook as JSON for the workbook tests: per sheet its name, column widths and cells
(value, number format, bold, horizontal alignment)."""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in book.worksheets:
    widths = {}
    for key, dim in ws.column_dimensions.items():
        if dim.customWidth:
            for c in range(dim.min or 1, (dim.max or dim.min or 1) + 1):
                widths[get_column_letter(c)] = dim.width
    cells = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            if isinstance(value, datetime.datetime):
                value = value.date().isoformat()
            elif isinstance(value, datetime.date):
                value = value.isoformat()
            cells[cell.coordinate] = {
                "value": value,
                "type": "number" if isinstance(cell.value, (int, float)) else
                        "date" if isinstance(cell.value, (datetime.date, datetime.datetime)) else "text",
                "format": cell.number_format,
                "bold": bool(cell.font and cell.font.b),
                "align": cell.alignment.horizontal if cell.alignment else None,
            }
    out.append({"name": ws.title, "widths": widths, "cells": cells, "grid": ws.sheet_view.showGridLines})
json.dump(out, sys.stdout)

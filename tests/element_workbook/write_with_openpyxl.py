# Writes cells to an .xlsx workbook with openpyxl as a user's script would: Workbook(), the cells
# set one by one, save(). The cells come as JSON lines [sheet, row, column, value], 1-based, the
# value a number or a text (a formula when it starts with "="), sheets in order of appearance.
# Usage: /usr/bin/python3 write_with_openpyxl.py CELLS.jsonl OUT.xlsx
import json
import sys

from openpyxl import Workbook

workbook = Workbook()
workbook.remove(workbook.active)
sheets = {}
# Texts may hold carriage returns: lines end at line feeds only.
for line in open(sys.argv[1], encoding="utf-8", newline="\n"):
    name, row, column, value = json.loads(line, strict=False)
    if name not in sheets:
        sheets[name] = workbook.create_sheet(name)
    sheets[name].cell(row, column, value)
workbook.save(sys.argv[2])

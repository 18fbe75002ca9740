# The same workbooks read by openpyxl, for scale: load_workbook(read_only=True) and every row of
# every sheet with values_only=True, as a script that only wants the values reads them. Prints
# the best of five runs of each file. Usage: /usr/bin/python3 read_with_openpyxl.py BOOK.xlsx...
import sys
import time

from openpyxl import load_workbook

for path in sys.argv[1:]:
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        workbook = load_workbook(path, read_only=True)
        rows = sum(1 for sheet in workbook.worksheets for _ in sheet.iter_rows(values_only=True))
        workbook.close()
        best = min(best, time.perf_counter() - start)
    print(f"{path}: {rows} rows, {best * 1000:.1f} ms")

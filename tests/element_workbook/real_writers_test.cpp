// Workbooks of real size as three independent writers save them: openpyxl (inline strings,
// t="n", formulas with empty values), libxlsxwriter (shared strings, cached formula values) and
// LibreOffice (data descriptors, its own styles). Each holds one sheet of 10,000 rows or the five
// sheets of 2,000, and every answer is compared whole with the rows that were written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "workbook_files.h"

namespace velmo::element_workbook::testing {
namespace {

namespace fs = std::filesystem;

struct Shape {
  std::string name;
  std::vector<std::string> headers;
};

const Shape kShapes[] = {
    {"Columns", {"Column Type", "Length (mm)", "Width (mm)"}},
    {"Beams", {"Beam Type", "Width (mm)", "Depth (mm)"}},
    {"Floors", {"Floor Type", "Thickness (mm)"}},
    {"Walls", {"Wall Type", "Thickness (mm)"}},
    {"Ceilings", {"Ceiling Type", "Thickness (mm)"}},
};

// One cell as a writer is asked to store it.
struct Written {
  std::uint32_t row, column;  // 0-based
  enum Kind { Text, Number, Formula } kind;
  std::string text;  // Text and Formula
  double number = 0;
};

struct Sheet {
  std::string name;
  std::vector<Written> cells;
  std::string expected_rows;  // the answer's rows, as JSON
};

std::string decimal(double v) {
  const long whole = static_cast<long>(v);
  return std::to_string(whole) + (v == whole ? ".0" : ".5");
}

// `rows` data rows under the shape's headers. Of every twenty rows, six hold one fault a user
// makes, one is left empty, one has a name between blanks and a carriage return (libxlsxwriter
// stores it as _x000D_), and the rest are valid.
Sheet typed_rows(const Shape& shape, std::uint32_t rows) {
  Sheet sheet{shape.name, {}, {}};
  const std::uint32_t hc = static_cast<std::uint32_t>(shape.headers.size());
  for (std::uint32_t c = 0; c < hc; ++c)
    sheet.cells.push_back({0, c, Written::Text, shape.headers[c]});
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t r = i + 1;
    const std::uint32_t kind = i % 20;
    if (kind == 19) continue;
    std::string name = shape.name + " type " + std::to_string(i % 400);
    std::string issue;
    std::vector<std::string> dimensions;
    if (kind == 3) {
      sheet.cells.push_back({r, 0, Written::Text, "  " + name + "\r"});
    } else if (kind == 17) {
      name.clear();
      issue = "\"" + shape.headers[0] + ": enter a type name.\"";
    } else {
      sheet.cells.push_back({r, 0, Written::Text, name});
    }
    for (std::uint32_t c = 1; c < hc; ++c) {
      const double value = 10 + (i * 7 + c * 13) % 990 + (i % 3 == 1 ? 0.5 : 0);
      const std::string fault = "\"" + shape.headers[c] + ": enter a positive number.\"";
      if (c == 1 && kind == 5) {
        sheet.cells.push_back({r, c, Written::Number, {}, 0});
        issue = fault;
      } else if (c == 1 && kind == 8) {
        sheet.cells.push_back({r, c, Written::Number, {}, -value});
        issue = fault;
      } else if (c == 1 && kind == 11) {
        sheet.cells.push_back({r, c, Written::Text, "wide"});
        issue = fault;
      } else if (c == hc - 1 && kind == 7) {
        sheet.cells.push_back({r, c, Written::Formula, "=2*3"});
        issue = "\"" + shape.headers[c] + ": replace the formula with a value.\"";
      } else {
        sheet.cells.push_back({r, c, Written::Number, {}, value});
        dimensions.push_back(decimal(value));
        continue;
      }
      dimensions.push_back("null");
    }
    if (kind == 13) {
      sheet.cells.push_back({r, hc, Written::Text, "note"});
      issue = "\"Unexpected data in column " + std::to_string(hc + 1) + ".\"";
    }
    std::string joined;
    for (const std::string& d : dimensions) joined += (joined.empty() ? "" : ",") + d;
    if (!sheet.expected_rows.empty()) sheet.expected_rows += ',';
    sheet.expected_rows += row_json(static_cast<int>(r + 1), name, joined, issue);
  }
  return sheet;
}

// The one-sheet book of 10,000 rows and the five-sheet book of 2,000 rows a sheet.
struct Book {
  std::string file;
  std::vector<Sheet> sheets;
};

std::vector<Book> real_size_books() {
  std::vector<Book> books{{"one_sheet.xlsx", {typed_rows(kShapes[0], 10000)}},
                          {"five_sheets.xlsx", {}}};
  for (const Shape& shape : kShapes) books[1].sheets.push_back(typed_rows(shape, 2000));
  return books;
}

std::string expected_answer(const Book& book) {
  std::string sheets;
  for (const Sheet& sheet : book.sheets)
    sheets += (sheets.empty() ? "" : ",") + sheet_json(sheet.name, sheet.expected_rows);
  return "{\"sheets\":[" + sheets + "]}";
}

void write_with_libxlsxwriter(const fs::path& path, const Book& book) {
  write_xlsx(path, [&](lxw_workbook* wb) {
    for (const Sheet& sheet : book.sheets) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
      for (const Written& cell : sheet.cells) {
        const auto row = static_cast<lxw_row_t>(cell.row);
        const auto col = static_cast<lxw_col_t>(cell.column);
        if (cell.kind == Written::Text)
          worksheet_write_string(ws, row, col, cell.text.c_str(), nullptr);
        else if (cell.kind == Written::Number)
          worksheet_write_number(ws, row, col, cell.number, nullptr);
        else
          worksheet_write_formula(ws, row, col, cell.text.c_str(), nullptr);
      }
    }
  });
}

// The cells go to openpyxl as JSON lines: sheet, row, column, and a number or a text.
void write_with_openpyxl(const fs::path& dir, const fs::path& path, const Book& book) {
  std::ofstream cells(dir / "cells.jsonl");
  for (const Sheet& sheet : book.sheets)
    for (const Written& cell : sheet.cells)
      cells << "[" << json_string(sheet.name) << "," << cell.row + 1 << "," << cell.column + 1
            << "," << (cell.kind == Written::Number ? decimal(cell.number) : json_string(cell.text))
            << "]\n";
  cells.close();
  const std::string command = "/usr/bin/python3 '" VELMO_SOURCE_DIR
                              "/tests/element_workbook/write_with_openpyxl.py' '" +
                              (dir / "cells.jsonl").string() + "' '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0)
      << "openpyxl wrote no workbook (scripts/install-deps.sh installs python3-openpyxl)";
}

TEST(RealWriters, Openpyxl) {
  SKIP_WITHOUT_BUILD_MACHINE_TOOL("python3");
  TempDir dir;
  for (const Book& book : real_size_books()) {
    ASSERT_NO_FATAL_FAILURE(write_with_openpyxl(dir.path(), dir / book.file, book));
    expect_same_text(import_workbook(dir / book.file), expected_answer(book), book.file);
  }
}

TEST(RealWriters, Libxlsxwriter) {
  TempDir dir;
  for (const Book& book : real_size_books()) {
    write_with_libxlsxwriter(dir / book.file, book);
    expect_same_text(import_workbook(dir / book.file), expected_answer(book), book.file);
  }
}

// LibreOffice opens the libxlsxwriter books and saves them as its own.
TEST(RealWriters, LibreOffice) {
  SKIP_WITHOUT_BUILD_MACHINE_TOOL("LibreOffice");
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  TempDir dir;
  const std::vector<Book> books = real_size_books();
  std::string files;
  for (const Book& book : books) {
    write_with_libxlsxwriter(dir / book.file, book);
    files += " " + book.file;
  }
  const std::string command = "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() +
                              "' soffice --headless --norestore --convert-to xlsx --outdir saved" +
                              files + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const Book& book : books)
    expect_same_text(import_workbook(dir / "saved" / book.file), expected_answer(book), book.file);
}

}  // namespace
}  // namespace velmo::element_workbook::testing

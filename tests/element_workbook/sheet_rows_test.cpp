// Header rules, row values and issues, and the row budget shared by the sheets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook_files.h"

namespace velmo::element_workbook::testing {
namespace {

// The sheet error expected when row 1 of "Walls" does not match. It has no quotation marks of its
// own, since sheet_json adds them around an error.
const std::string kWallHeaders = "Use these headers in row 1: Wall Type, Thickness (mm).";
// This issue carries its JSON quotation marks, since row_json pastes issues into the array as they
// are. Several issues for one row are joined with commas by the test.
const std::string kPositive = "\"Thickness (mm): enter a positive number.\"";

// Wraps ready-made sheet objects in the answer's outer object. Two or more sheets must already be
// joined with commas. The tests compare whole texts, so member order and spacing count.
std::string sheets_json(const std::string& sheets) { return "{\"sheets\":[" + sheets + "]}"; }

// Leaving `shared` or `styles` empty leaves those parts out of the archive. The import goes
// through import_workbook, so each hand-made sheet is also parsed in the small chunk sizes.
std::string import_sheets(const std::vector<SheetXml>& sheets, const std::string& shared = "",
                          const std::string& styles = "") {
  TempDir dir;
  write_zip(dir / "book.xlsx", workbook_parts(sheets, shared, styles));
  return import_workbook(dir / "book.xlsx");
}

// Every case puts a different row 1 over the same data row, so the header alone decides between
// one imported row and the sheet error.
TEST(ElementWorkbookSheet, HeaderRules) {
  struct Case {
    const char* name;
    // Fills row 1 only; it runs after the data row has been written.
    std::function<void(lxw_worksheet*)> header;
    bool valid;
  };
  // The returned function holds its own copy of the texts, so it can be called after `strings` has
  // returned. libxlsxwriter writes no cell for an empty string without a format, so "" leaves a
  // gap: {"Wall Type", "", "Thickness (mm)"} fills A1 and C1 and nothing in B1.
  const auto strings = [](std::vector<const char*> texts) {
    return [texts](lxw_worksheet* ws) {
      for (std::size_t c = 0; c < texts.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), texts[c], nullptr);
    };
  };
  // A cell of nothing but white space counts as no cell at all, while a blank inside a header text
  // counts in the comparison. That is why " \t" in C1 passes and " Wall Type" in A1 fails.
  const Case cases[] = {
      {"exact headers", strings({"Wall Type", "Thickness (mm)"}), true},
      {"white-space cells beside them are skipped", strings({"Wall Type", "Thickness (mm)", " \t"}),
       true},
      {"leading blank", strings({" Wall Type", "Thickness (mm)"}), false},
      {"lower case", strings({"wall type", "Thickness (mm)"}), false},
      {"header right of the last column", strings({"Wall Type", "Thickness (mm)", "Notes"}), false},
      {"missing header", strings({"Wall Type"}), false},
      {"white-space header counts as missing", strings({"Wall Type", "  "}), false},
      {"header in the wrong column", strings({"Wall Type", "", "Thickness (mm)"}), false},
      {"number as header",
       [](lxw_worksheet* ws) {
         worksheet_write_string(ws, 0, 0, "Wall Type", nullptr);
         // B1 is present but holds a number, which is no header text.
         worksheet_write_number(ws, 0, 1, 5, nullptr);
       },
       false},
      {"formula whose value is the header",
       [](lxw_worksheet* ws) {
         worksheet_write_string(ws, 0, 0, "Wall Type", nullptr);
         // The cached value equals the header exactly, so only the presence of a formula can make
         // this case fail.
         worksheet_write_formula_str(ws, 0, 1, "=\"Thickness (mm)\"", nullptr, "Thickness (mm)");
       },
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_xlsx(dir / "book.xlsx", [&](lxw_workbook* wb) {
      // The empty first entry leaves row 1 to `c.header`. "Brick" lands in row 2, which is the
      // number expected below.
      lxw_worksheet* ws = add_sheet(wb, "Walls", {{}, {"Brick", 200.0}});
      c.header(ws);
    });
    // With a wrong header the rows array is empty although row 2 is sound: the data of a sheet
    // with a header error is not reported.
    const std::string expected = c.valid ? sheet_json("Walls", row_json(2, "Brick", "200.0"))
                                         : sheet_json("Walls", "", kWallHeaders);
    EXPECT_EQ(import_workbook(dir / "book.xlsx"), sheets_json(expected)) << c.name;
  }
}

// The thickness cell of a "Walls" row, in every kind a cell can hold.
TEST(ElementWorkbookSheet, DimensionValues) {
  // One shared string, "200", at index 0. In the shared text case the cell's <v>0</v> is that
  // index and not the number zero, so the case tests text that would read as a valid thickness.
  const std::string shared = "<sst><si><t>200</t></si></sst>";
  // A cell's `s` counts from 0 in cellXfs: 1 is the built-in date format 14, 2 the custom "[h]:mm"
  // and 3 the plain number format 2. The xf in cellStyleXfs is there to catch a reader that counts
  // it too: every index would shift by one, s="3" would land on format 164, and the number 25
  // would be refused as a time.
  const std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/></numFmts>"
      "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"2\"/></cellXfs></styleSheet>";
  struct Case {
    const char* name;
    std::string cell;
    // `dimension` is the JSON number, or null whenever the cell raises an issue. `issues` is the
    // content of the issues array, empty for a valid cell.
    std::string dimension, issues;
  };
  // A dimension must be a plain number above zero, however small: the smallest positive double
  // passes and prints in its shortest form, 5e-324. Whole numbers print with ".0". A formula gets
  // its own message even when its cached value, such as 200, would have been valid, and the kind
  // of the cached value makes no difference.
  const Case cases[] = {
      {"integer", "<c r=\"B2\"><v>200</v></c>", "200.0", ""},
      {"fraction", "<c r=\"B2\"><v>0.5</v></c>", "0.5", ""},
      {"positive subnormal", "<c r=\"B2\"><v>4.9406564584124654E-324</v></c>", "5e-324", ""},
      {"number format that is no date", "<c r=\"B2\" s=\"3\"><v>25</v></c>", "25.0", ""},
      {"zero", "<c r=\"B2\"><v>0</v></c>", "null", kPositive},
      {"negative", "<c r=\"B2\"><v>-5</v></c>", "null", kPositive},
      {"text that reads as a number", text_cell("B2", "200"), "null", kPositive},
      {"shared text that reads as a number", "<c r=\"B2\" t=\"s\"><v>0</v></c>", "null", kPositive},
      {"boolean", "<c r=\"B2\" t=\"b\"><v>1</v></c>", "null", kPositive},
      {"error value", "<c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c>", "null", kPositive},
      {"built-in date format", "<c r=\"B2\" s=\"1\"><v>45000</v></c>", "null", kPositive},
      {"elapsed-time format", "<c r=\"B2\" s=\"2\"><v>1.5</v></c>", "null", kPositive},
      {"ISO date cell", "<c r=\"B2\" t=\"d\"><v>2024-01-01</v></c>", "null", kPositive},
      {"formula with a valid cached value", "<c r=\"B2\"><f>100*2</f><v>200</v></c>", "null",
       "\"Thickness (mm): replace the formula with a value.\""},
      {"formula without a cached value", "<c r=\"B2\"><f>A1</f></c>", "null",
       "\"Thickness (mm): replace the formula with a value.\""},
      {"formula with an empty cached value", "<c r=\"B2\"><f>A1</f><v></v></c>", "null",
       "\"Thickness (mm): replace the formula with a value.\""},
      {"text formula with an empty cached value", "<c r=\"B2\" t=\"str\"><f>A1</f><v/></c>",
       "null", "\"Thickness (mm): replace the formula with a value.\""},
      {"empty number", "<c r=\"B2\" t=\"n\"><v></v></c>", "null", kPositive},
      {"missing at the end", "", "null", kPositive},
  };
  for (const Case& c : cases) {
    // The thickness cell follows A2 in the same row. For "missing at the end" it is an empty
    // string, so row 2 holds only its name and the missing thickness has to be noticed once the
    // row is complete.
    const SheetXml sheet{"Walls",
                         rows_xml({text_cell("A1", "Wall Type") + text_cell("B1", "Thickness (mm)"),
                                   text_cell("A2", "Brick") + c.cell})};
    EXPECT_EQ(import_sheets({sheet}, shared, styles),
              sheets_json(sheet_json("Walls", row_json(2, "Brick", c.dimension, c.issues))))
        << c.name;
  }
}

// Writers that do not calculate, openpyxl among them, store every formula with an empty value.
TEST(ElementWorkbookSheet, FormulasWithEmptyValuesAreFormulas) {
  // Sound versions of the header row and the data row, so that each case has one formula in it and
  // nothing else wrong.
  const std::string walls_header = text_cell("A1", "Wall Type") + text_cell("B1", "Thickness (mm)");
  const std::string brick = text_cell("A2", "Brick") + number_cell("B2", "200");
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::string expected;
  };
  // Where the formula stands decides how far the damage goes. In row 1 it fails the sheet, since
  // the headers cannot be matched. In A2 it costs only the name: the row stays, with an issue and
  // its thickness of 200.0.
  const Case cases[] = {
      {"header formula",
       {text_cell("A1", "Wall Type") + "<c r=\"B1\"><f>\"Thickness (mm)\"</f><v></v></c>", brick},
       sheet_json("Walls", "", kWallHeaders)},
      {"header text formula",
       {"<c r=\"A1\" t=\"str\"><f>\"Wall Type\"</f><v/></c>" + text_cell("B1", "Thickness (mm)"),
        brick},
       sheet_json("Walls", "", kWallHeaders)},
      {"type-name formula",
       {walls_header, "<c r=\"A2\"><f>\"Brick\"</f><v></v></c>" + number_cell("B2", "200")},
       sheet_json("Walls",
                  row_json(2, "", "200.0", "\"Wall Type: replace the formula with a value.\""))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_sheets({{"Walls", rows_xml(c.rows)}}), sheets_json(c.expected)) << c.name;
}

// Escapes are decoded before names are trimmed and headers compared, in inline and shared text.
TEST(ElementWorkbookSheet, EscapedTextInHeadersAndNames) {
  // The second string splits its text over two runs. "Block_x005F_" gives "Block_", and "x0031_"
  // after it stays as it is, so the name is "Block_x0031_". Decoding the joined result a second
  // time would find "_x0031_" in it and give "Block1".
  const std::string shared =
      "<sst><si><t>Thickness_x0020_(mm)</t></si><si><r><t>Block_x005F_</t></r>"
      "<r><t>x0031_</t></r></si></sst>";
  // A cell holding a zero-based index into the shared strings above.
  const auto shared_cell = [](const std::string& ref, int index) {
    return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
  };
  // A2 decodes to a tab, "Brick" and a line break, and is trimmed to "Brick". A4 holds a surrogate
  // pair that must become one character, U+1F9F1. A5 decodes to a no-break space, which trims to
  // nothing and so counts as a missing name. A6 has two hexadecimal digits instead of four, so it
  // is no escape and stays as written.
  const SheetXml sheet{
      "Walls",
      rows_xml({text_cell("A1", "Wall_x0020_Type") + shared_cell("B1", 0),
                text_cell("A2", "_x0009_Brick_x000D__x000A_") + number_cell("B2", "1"),
                shared_cell("A3", 1) + number_cell("B3", "2"),
                text_cell("A4", "_xD83E__xDDF1_ w_x00e9_ll") + number_cell("B4", "3"),
                text_cell("A5", "_x00A0_") + number_cell("B5", "4"),
                text_cell("A6", "_x00_") + number_cell("B6", "5")})};
  EXPECT_EQ(import_sheets({sheet}, shared),
            sheets_json(sheet_json(
                "Walls", row_json(2, "Brick", "1.0") + "," + row_json(3, "Block_x0031_", "2.0") +
                             "," + row_json(4, "\xf0\x9f\xa7\xb1 w\xc3\xa9ll", "3.0") + "," +
                             row_json(5, "", "4.0", "\"Wall Type: enter a type name.\"") + "," +
                             row_json(6, "_x00_", "5.0"))));

  // A decoded blank counts in a header, which is compared untrimmed.
  const SheetXml blank{"Walls", rows_xml({text_cell("A1", "Wall Type_x0020_") +
                                              text_cell("B1", "Thickness (mm)"),
                                          text_cell("A2", "Brick") + number_cell("B2", "1")})};
  EXPECT_EQ(import_sheets({blank}), sheets_json(sheet_json("Walls", "", kWallHeaders)));
}

// Row numbers in the answer are those of the sheet, not a count of the rows reported: the blank
// row 2 and the unused rows 7 to 9 are left out without moving the numbers after them.
TEST(ElementWorkbookSheet, TypeNamesAndRowNumbers) {
  TempDir dir;
  write_xlsx(dir / "book.xlsx", [](lxw_workbook* wb) {
    lxw_worksheet* ws = add_sheet(wb, "Walls",
                                  {{"Wall Type", "Thickness (mm)"},
                                   {"  \xc2\xa0", std::monostate{}},  // row 2 does not exist
                                   {" Brick\xe3\x80\x80", 200.0},     // trimmed name
                                   {" ", 100.0},                      // no name
                                   {42.0, std::monostate{}}});        // name not text
    // libxlsxwriter counts rows and columns from 0, so index 5 is row 6 and index 9 below is row
    // 10.
    worksheet_write_boolean(ws, 5, 0, 1, nullptr);
    worksheet_write_number(ws, 5, 1, -1, nullptr);       // two cell issues, no end issues
    worksheet_write_string(ws, 9, 0, "Block", nullptr);  // gaps stay gaps
    worksheet_write_number(ws, 9, 1, 150, nullptr);
  });
  // Checks for missing cells add to a row only if none of its cells raised an issue. Row 5 has a
  // number for a name and no thickness, yet reports just the name. Row 4 has a blank name and a
  // valid thickness, so the missing name is reported.
  EXPECT_EQ(
      import_workbook(dir / "book.xlsx"),
      sheets_json(sheet_json(
          "Walls",
          row_json(3, "Brick", "200.0") + "," +
              row_json(4, "", "100.0", "\"Wall Type: enter a type name.\"") + "," +
              row_json(5, "", "null", "\"Wall Type: enter the type name as text.\"") + "," +
              row_json(6, "", "null", "\"Wall Type: enter the type name as text.\"," + kPositive) +
              "," + row_json(10, "Block", "150.0"))));
}

TEST(ElementWorkbookSheet, IssuesFromCellsAreCappedAtHeaderCountPlusOne) {
  TempDir dir;
  write_xlsx(dir / "book.xlsx", [](lxw_workbook* wb) {
    // Three headers allow four issues. "wide" and -1 use two, and the values in columns 4 and 5
    // use the rest, so columns 6 to 8 go unmentioned.
    add_sheet(wb, "Columns",
              {{"Column Type", "Length (mm)", "Width (mm)"},
               {"C1", "wide", -1.0, 1.0, 2.0, 3.0, 4.0, 5.0}});
  });
  EXPECT_EQ(import_workbook(dir / "book.xlsx"),
            sheets_json(sheet_json(
                "Columns",
                row_json(2, "C1", "null,null",
                         "\"Length (mm): enter a positive number.\","
                         "\"Width (mm): enter a positive number.\","
                         "\"Unexpected data in column 4.\",\"Unexpected data in column 5.\""))));
}

// Row 7 comes before the header row, so rows cannot be judged until the whole sheet is read. B7
// appears twice, first as empty text and then as 30: the empty one counts as blank, raises no
// issue and does not stand in the way of the number.
TEST(ElementWorkbookSheet, RowsComeOutInRowOrderWhateverTheCellOrder) {
  const SheetXml sheet{"Floors", "<row r=\"7\">" + text_cell("B7", "") + number_cell("B7", "30") +
                                     text_cell("A7", "Slab") + "</row><row r=\"1\">" +
                                     text_cell("B1", "Thickness (mm)") +
                                     text_cell("A1", "Floor Type") + "</row><row r=\"3\">" +
                                     text_cell("A3", "Deck") + number_cell("B3", "12") + "</row>"};
  EXPECT_EQ(import_sheets({sheet}),
            sheets_json(sheet_json(
                "Floors", row_json(3, "Deck", "12.0") + "," + row_json(7, "Slab", "30.0"))));
}

// A sheet of `rows` data rows under `headers`, each row "T<n>" and 1 per dimension column.
SheetXml sheet_with_rows(const std::string& name, const std::vector<std::string>& headers,
                         int rows) {
  std::string header;
  // Column letters are counted up from 'A', so this holds for at most 26 headers.
  for (std::size_t c = 0; c < headers.size(); ++c)
    header += text_cell(std::string(1, static_cast<char>('A' + c)) + "1", headers[c]);
  // The header has to be the first entry, because rows_xml writes rows without numbers and their
  // order places them.
  std::vector<std::string> xml{header};
  // `r` is the sheet's row number, so `rows` = 1 gives the single row "T2" and `rows` = 10000 ends
  // at row 10001.
  for (int r = 2; r < rows + 2; ++r) {
    std::string cells = text_cell("A" + std::to_string(r), "T" + std::to_string(r));
    for (std::size_t c = 1; c < headers.size(); ++c)
      cells += number_cell(std::string(1, static_cast<char>('A' + c)) + std::to_string(r), "1");
    xml.push_back(cells);
  }
  return {name, rows_xml(xml)};
}

// Each row object has one "number" member, so counting that key counts rows. It relies on no name
// containing the same text, which holds for the "T<n>" names used here.
std::size_t count_rows(const std::string& json) {
  std::size_t n = 0;
  for (auto at = json.find("\"number\":"); at != std::string::npos;
       at = json.find("\"number\":", at + 1))
    ++n;
  return n;
}

// The budget of 10000 counts data rows without the header row. It is handed out sheet by sheet,
// and a sheet gets all of its rows or none.
TEST(ElementWorkbookSheet, RowBudgetIsSharedAcrossSheetsInSpecOrder) {
  const std::vector<std::string> columns{"Column Type", "Length (mm)", "Width (mm)"};
  const std::vector<std::string> beams{"Beam Type", "Width (mm)", "Depth (mm)"};
  const std::vector<std::string> walls{"Wall Type", "Thickness (mm)"};
  const std::string budget = "A workbook can contain up to 10000 input rows.";
  const std::string columns_ok = "{\"sheets\":[{\"error\":null,\"name\":\"Columns\",\"rows\":[";
  struct Case {
    const char* name;
    std::vector<SheetXml> sheets;
    // With up to 10000 rows in an answer, only its start and end are compared. Either may be empty
    // when the other covers what matters.
    std::string prefix, suffix;
    std::size_t rows;
  };
  // In the second case 10001 rows fail and "Beams" still gets its one row, so nothing was charged
  // for the failed sheet. In the third, "Columns" has the wrong headers over 5 rows; had those
  // been charged, 9995 would remain and the 10000 rows of "Beams" would fail.
  const Case cases[] = {
      {"a later sheet finds the budget spent",
       {sheet_with_rows("Columns", columns, 10000), sheet_with_rows("Beams", beams, 1)},
       columns_ok,
       sheet_json("Beams", "", budget) + "]}",
       10000},
      {"a sheet over the budget fails whole and leaves it to the next",
       {sheet_with_rows("Columns", columns, 10001), sheet_with_rows("Beams", beams, 1)},
       "{\"sheets\":[" + sheet_json("Columns", "", budget) + "," +
           sheet_json("Beams", row_json(2, "T2", "1.0,1.0")) + "]}",
       "",
       1},
      {"a sheet with a header error takes nothing",
       {sheet_with_rows("Columns", beams, 5), sheet_with_rows("Beams", beams, 10000)},
       "{\"sheets\":[" +
           sheet_json("Columns", "",
                      "Use these headers in row 1: Column Type, Length (mm), Width (mm).") +
           ",{\"error\":null,\"name\":\"Beams\",\"rows\":[",
       "]}]}",
       10000},
      {"sheets are read in their fixed order, not workbook order",
       {sheet_with_rows("Walls", walls, 1), sheet_with_rows("Columns", columns, 10000)},
       columns_ok,
       sheet_json("Walls", "", budget) + "]}",
       10000},
  };
  for (const Case& c : cases) {
    const std::string result = import_sheets(c.sheets);
    EXPECT_EQ(result.substr(0, c.prefix.size()), c.prefix) << c.name;
    EXPECT_TRUE(result.ends_with(c.suffix)) << c.name << ": " << result.substr(result.size() - 200);
    // The count catches rows lost or repeated in the middle, which the start and end comparisons
    // cannot see.
    EXPECT_EQ(count_rows(result), c.rows) << c.name;
  }
}

}  // namespace
}  // namespace velmo::element_workbook::testing

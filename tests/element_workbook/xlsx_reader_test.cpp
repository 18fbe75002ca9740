// The xlsx layer under the import: cells as real files store them, damaged parts, trimming and
// date formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "element_workbook/escaped_text.h"
#include "element_workbook/number_formats.h"
#include "element_workbook/white_space.h"
#include "element_workbook/workbook.h"
#include "workbook_files.h"

namespace velmo::element_workbook::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode matters on Windows, where text mode would alter line-end bytes inside the archive. A
// file that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The switch has no default, so a compiler can warn when a new kind is not handled. "?" is left
// for values outside the enumeration.
const char* kind_name(CellKind k) {
  switch (k) {
    case CellKind::Empty:
      return "empty";
    case CellKind::Text:
      return "text";
    case CellKind::SharedText:
      return "shared";
    case CellKind::Float:
      return "float";
    case CellKind::Integer:
      return "integer";
    case CellKind::Boolean:
      return "boolean";
    case CellKind::Error:
      return "error";
    case CellKind::DateTime:
      return "date";
  }
  return "?";
}

// Every cell of sheet `name` as "row,column kind value[ f]" lines, or "failure" at a failure.
std::string cells_in_chunks(std::span<const unsigned char> bytes, const std::string& name,
                            std::size_t chunk_bytes) {
  const auto workbook = open_workbook(bytes, 1 << 26, chunk_bytes);
  // Each stage that can fail gives its own text, so a failed comparison shows whether the
  // workbook, the sheet or a cell was the trouble.
  if (!workbook) return "no workbook";
  const auto reader = workbook->sheet_cell_reader(name);
  if (!reader) return "no sheet";
  std::ostringstream out;
  const Cell* cell = nullptr;
  for (;;) {
    const auto step = reader->next_cell_with_formula(cell);
    if (step == SheetCellReader::Step::End) break;
    // Lines already written are kept in front of "failure", so tests for damage look at the end of
    // the text.
    if (step == SheetCellReader::Step::Failure) return out.str() + "failure";
    out << cell->row << ',' << cell->column << ' ' << kind_name(cell->value.kind);
    // Numbers print with the stream's default of six significant digits. 45429.5 just fits; test
    // values with more digits would come out rounded.
    if (cell->value.kind == CellKind::Float || cell->value.kind == CellKind::DateTime)
      out << ' ' << cell->value.number;
    else if (cell->value.kind == CellKind::Boolean)
      out << ' ' << cell->value.boolean;
    else if (cell->value.kind != CellKind::Empty)
      out << ' ' << cell->value.text;
    // The formula mark is independent of the kind, so an empty cell with a formula prints as
    // "empty f".
    out << (cell->has_formula ? " f" : "") << '\n';
  }
  return out.str();
}

// The cells at the default chunk size, which every other chunk size must give too.
std::string cells_of(const fs::path& path, const std::string& name) {
  // The file is read once, and all chunk sizes work on the same bytes.
  const auto bytes = file_bytes(path);
  const std::string cells = cells_in_chunks(bytes, name, XML_CHUNK_BYTES);
  for (std::size_t chunk_bytes : kChunkSizes)
    EXPECT_EQ(cells_in_chunks(bytes, name, chunk_bytes), cells) << "chunks of " << chunk_bytes;
  return cells;
}

TEST(XlsxReader, CellsAsWritersStoreThem) {
  TempDir dir;
  // Item 1 joins its runs "ri" and "ch" to "rich" and leaves out the phonetic text "reading". Item
  // 2 has an escape in each run, "S" and then "h", and comes out as "Shared".
  const std::string shared =
      "<sst count=\"2\"><si><t>plain</t></si><si><r><rPr><b/></rPr><t>ri</t></r><r><t>ch</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>reading</t></rPh></si>"
      "<si><r><t>_x0053_</t></r><r><t>_x0068_ared</t></r></si></sst>";
  // A cell without a reference takes the column after the one before it: B1 follows A1, and E1
  // follows D1. A row without a number is likewise the next row. Row 7 holds an empty value of
  // nearly every type, then escapes in inline, shared, formula and error text. The last cell,
  // XFD1048576, is the bottom right corner of the grid.
  const std::string cells =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"  // no reference
      "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t xml:space=\"preserve\">line "
      "</t></r></is></c>"
      "<c t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c></row>"
      "<row><c><v>1.5</v></c><c r=\"C2\" t=\"b\"><v>0</v></c><c t=\"e\"><v>#N/A</v></c></row>"
      "<row r=\"5\"><c r=\"B5\"><f t=\"shared\" ref=\"B5:B6\" si=\"0\">A5*2</f><v>4</v></c></row>"
      "<row r=\"6\"><c r=\"B6\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"C6\" s=\"1\"/></row>"
      "<row r=\"7\"><c r=\"A7\" t=\"s\"><v/></c><c t=\"n\"><v></v></c><c t=\"b\"><v/></c>"
      "<c t=\"e\"><v/></c><c t=\"str\"><f>\"\"</f><v></v></c><c t=\"d\"><v/></c>"
      "<c t=\"inlineStr\"><is><t>_x0041__x005F_x0042_</t></is></c><c t=\"s\"><v>2</v></c>"
      "<c t=\"str\"><f>A1</f><v>_x0043_</v></c><c t=\"e\"><v>_x0044_</v></c></row>"
      "<row r=\"1048576\"><c r=\"XFD1048576\"><v>-0.25</v></c></row>";
  write_zip(dir / "book.xlsx", workbook_parts({{"S", cells}}, shared));
  // Rows and columns are counted from 0 here, so B5 is "4,1" and the last cell is "1048575,16383".
  // Both cells of the shared formula are marked "f", although B6 has no formula text of its own.
  // C6, which has only a style, is still listed, as empty. Escapes are decoded in text but not in
  // error values, so "_x0044_" stays.
  EXPECT_EQ(cells_of(dir / "book.xlsx", "S"),
            "0,0 shared plain\n0,1 shared rich\n0,3 text inline \n0,4 text ab f\n"
            "1,0 float 1.5\n1,2 boolean 0\n1,3 error #N/A\n"
            "4,1 float 4 f\n5,1 float 6 f\n5,2 empty\n"
            "6,0 empty\n6,1 empty\n6,2 empty\n6,3 empty\n6,4 empty f\n6,5 empty\n"
            "6,6 text A_x0042_\n6,7 shared Shared\n6,8 text C f\n6,9 error _x0044_\n"
            "1048575,16383 float -0.25\n");
}

// The workbook and the sheet open without trouble in each case, and the damage shows only once the
// cells are read.
TEST(XlsxReader, DamagedSheetsFailAsTheyAreRead) {
  struct Case {
    const char* name;
    std::string cells;
  };
  // Each case sits just past a limit where there is one. The shared table has a single string, so
  // index 1 is out of range; XFE is the column after the last, XFD; 1e999 is beyond the range of a
  // double; row numbers start at 1.
  const Case cases[] = {
      {"malformed XML", "<row><c r=\"A1\"><v>1</v></row>"},
      {"undefined entity", "<row><c r=\"A1\" t=\"inlineStr\"><is><t>&bad;</t></is></c></row>"},
      {"shared string out of range", "<row><c r=\"A1\" t=\"s\"><v>1</v></c></row>"},
      {"number that is a word", "<row><c r=\"A1\"><v>inf</v></c></row>"},
      {"number out of range", "<row><c r=\"A1\"><v>1e999</v></c></row>"},
      {"boolean that is no 0 or 1", "<row><c r=\"A1\" t=\"b\"><v>yes</v></c></row>"},
      {"unknown cell type", "<row><c r=\"A1\" t=\"q\"><v>1</v></c></row>"},
      {"reference beyond the grid", "<row><c r=\"XFE1\"><v>1</v></c></row>"},
      {"row zero", "<row r=\"0\"><c><v>1</v></c></row>"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_zip(dir / "book.xlsx", workbook_parts({{"S", c.cells}}, "<sst><si><t>x</t></si></sst>"));
    const std::string cells = cells_of(dir / "book.xlsx", "S");
    EXPECT_TRUE(cells.ends_with("failure")) << c.name << ": " << cells;
  }
}

// Damage to one sheet is reported on that sheet alone: "Floors" must come out complete each time.
TEST(ElementWorkbookSheet, UnreadableSheetsAreSheetErrors) {
  const std::string walls =
      rows_xml({text_cell("A1", "Wall Type") + text_cell("B1", "Thickness (mm)"),
                text_cell("A2", "Brick") + number_cell("B2", "200")});
  const std::string floors =
      rows_xml({text_cell("A1", "Floor Type") + text_cell("B1", "Thickness (mm)"),
                text_cell("A2", "Slab") + number_cell("B2", "250")});
  const std::string ok_floors = sheet_json("Floors", row_json(2, "Slab", "250.0"));
  struct Case {
    const char* name;
    // Changes the parts in memory, before they are written to the archive.
    std::function<void(std::vector<ZipPart>&)> damage;
    std::string walls;
  };
  // "Walls" is the second sheet given to workbook_parts below, hence sheet2. The stated return
  // type matters: without it the lambda would return a copy, and the damage would never reach
  // `parts`.
  const auto sheet2 = [](std::vector<ZipPart>& parts) -> ZipPart& {
    for (ZipPart& p : parts)
      if (p.name == "xl/worksheets/sheet2.xml") return p;
    throw std::logic_error("no sheet2");
  };
  // Expected with no rows even if some were read before the damage was met.
  const std::string cells_error =
      sheet_json("Walls", "", "Could not read the cells in this sheet.");
  // Cutting 5 bytes leaves the part ending in "</works", so its rows are whole but its root
  // element never closes. A recorded size that is off by one byte in either direction is also an
  // error, although the data itself is complete.
  const Case cases[] = {
      {"sheet part missing",
       [&](auto& parts) {
         // The workbook part and its relationships still name the sheet, so it is listed but has
         // nothing behind it. That gives a different message from a sheet whose cells cannot be
         // read.
         std::erase_if(parts,
                       [](const ZipPart& p) { return p.name == "xl/worksheets/sheet2.xml"; });
       },
       sheet_json("Walls", "", "Could not read this sheet.")},
      {"malformed sheet",
       [&](auto& parts) { sheet2(parts).data.resize(sheet2(parts).data.size() - 5); }, cells_error},
      {"recorded size too small",
       [&](auto& parts) { sheet2(parts).recorded_size = sheet2(parts).data.size() - 1; },
       cells_error},
      {"recorded size too large",
       [&](auto& parts) { sheet2(parts).recorded_size = sheet2(parts).data.size() + 1; },
       cells_error},
      {"document type in the sheet",
       [&](auto& parts) { sheet2(parts).data = "<!DOCTYPE worksheet>" + sheet2(parts).data; },
       cells_error},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<ZipPart> parts = workbook_parts({{"Floors", floors}, {"Walls", walls}});
    c.damage(parts);
    write_zip(dir / "book.xlsx", parts);
    EXPECT_EQ(import_workbook(dir / "book.xlsx"),
              "{\"sheets\":[" + ok_floors + "," + c.walls + "]}")
        << c.name;
  }
}

// A real workbook from an independent writer: shared strings, formulas with cached values,
// dates, booleans, with libxlsxwriter's own number formats.
TEST(XlsxReader, WorkbookWrittenByLibxlsxwriter) {
  TempDir dir;
  write_xlsx(dir / "book.xlsx", [](lxw_workbook* wb) {
    // A hidden sheet must still appear among the sheet names.
    lxw_worksheet* ws = add_sheet(wb, "Hidden", {{"x"}});
    worksheet_hide(ws);
    ws = add_sheet(wb, "S", {{"name", 2.5}});
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy hh:mm");
    lxw_format* money = workbook_add_format(wb);
    // The "mm" is quoted literal text here, not months, so the 7 in this format must stay a plain
    // number.
    format_set_num_format(money, "#,##0.00 \"mm\"");
    // 17 May 2024 is day 45429 in the spreadsheet's count, and noon adds half a day, which gives
    // the 45429.5 expected below.
    lxw_datetime when = {2024, 5, 17, 12, 0, 0};
    worksheet_write_datetime(ws, 1, 0, &when, date);
    worksheet_write_number(ws, 1, 1, 7, money);
    // libxlsxwriter does not calculate, so the cached value 14 is supplied by hand.
    worksheet_write_formula_num(ws, 1, 2, "=B2*2", nullptr, 14);
    worksheet_write_boolean(ws, 1, 3, 1, nullptr);
  });
  const auto bytes = file_bytes(dir / "book.xlsx");
  const auto workbook = open_workbook(bytes, 1 << 26);
  // Stops the test here on failure, since the next line dereferences the workbook.
  ASSERT_TRUE(workbook);
  EXPECT_EQ(workbook->sheet_names(), (std::vector<std::string>{"Hidden", "S"}));
  EXPECT_EQ(cells_of(dir / "book.xlsx", "S"),
            "0,0 shared name\n0,1 float 2.5\n1,0 date 45429.5\n1,1 float 7\n1,2 float 14 f\n"
            "1,3 boolean 1\n");
}

// LibreOffice sets flag bit 3 on every entry it saves.
TEST(XlsxReader, WorkbookSavedByLibreOffice) {
  SKIP_WITHOUT_BUILD_MACHINE_TOOL("LibreOffice");
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // soffice reads it. The sheet takes its name from the file, and the import looks for "Walls".
  std::ofstream(dir / "Walls.csv") << "Wall Type,Thickness (mm)\nBrick,200\nBlock,0.5\n";
  // With HOME in the test's own directory, soffice keeps its profile there and leaves the user's
  // alone.
  const std::string command = "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() +
                              "' soffice --headless --norestore --convert-to xlsx --outdir out "
                              "Walls.csv > /dev/null 2>&1";
  // Without a converted file there is nothing to import, so the test ends here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(
      import_workbook(dir / "out" / "Walls.xlsx"),
      "{\"sheets\":[" +
          sheet_json("Walls", row_json(2, "Brick", "200.0") + "," + row_json(3, "Block", "0.5")) +
          "]}");
}

TEST(XlsxReader, TrimWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  // White space goes by whole characters at the two ends, and blanks inside stay. Literals such as
  // "\xc2\xa0" are split before "Brick" because "B" is a hexadecimal digit and would be taken into
  // the escape. The last case has \xa0 without its lead byte: that is not a no-break space, so it
  // is kept.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  Brick  ", "Brick"},
      {"\xc2\xa0"
       "Brick\xe3\x80\x80",
       "Brick"},                                 // no-break and ideographic spaces
      {"\xe2\x80\x83 a b \xe2\x80\xa8", "a b"},  // em space, line separator
      {"\xc2\x85x\xe1\x9a\x80", "x"},            // next line, ogham space mark
      {"\xe2\x80\x8b"
       "x\xe2\x80\x8b",
       "\xe2\x80\x8b"
       "x\xe2\x80\x8b"},  // zero width: no White_Space
      {"\xc3\xa9", "\xc3\xa9"},
      {" \xa0", "\xa0"},  // a stray byte ends the trim
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(XlsxReader, UnescapeText) {
  struct Case {
    std::string in, out;
  };
  // An escape is "_x", four hexadecimal digits of either case, and "_"; near misses stay as
  // written. In "_x005F_x0041_" the first seven characters become "_", and reading resumes at
  // "x0041_", so that underscore cannot open another escape. A surrogate pair gives one character,
  // and half a pair gives U+FFFD.
  const Case cases[] = {
      {"", ""},
      {"T_1 _x", "T_1 _x"},
      {"_x0041_", "A"},
      {"a_x0041__x0042_c", "aABc"},
      {"__x0041_", "_A"},
      {"_x005F_x0041_", "_x0041_"},  // an escaped underscore starts no escape
      {"_x005f_", "_"},
      {"_x00e9__x20AC_", "\xc3\xa9\xe2\x82\xac"},
      {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},
      {"_xD83D_x", "\xef\xbf\xbdx"},  // lone surrogates
      {"_xDE00_", "\xef\xbf\xbd"},
      {"_x0000_", std::string(1, '\0')},
      {"_x0041", "_x0041"},
      {"_x004G_", "_x004G_"},
      {"_X0041_", "_X0041_"},
  };
  for (const Case& c : cases) {
    // The text is decoded in place, so each case works on a copy.
    std::string text = c.in;
    unescape_text(text, 0);
    EXPECT_EQ(text, c.out) << c.in;
  }
  // Decoding starts at byte 7, the length of "_x0041_", so the first escape is left alone. A
  // caller can thus append a piece of text and decode only that piece.
  std::string tail = "_x0041__x0042_";
  unescape_text(tail, 7);
  EXPECT_EQ(tail, "_x0041_B");
}

TEST(XlsxReader, DateFormats) {
  // These ids and the rejected ones below meet at the edges of the date ranges: 36 is a date and
  // 37 is not, 44 is not and 45 is, 58 is and 59 is not. 164 is a custom id, whose meaning lies in
  // its format code, so the id alone says nothing.
  for (std::uint32_t id : {14u, 17u, 22u, 27u, 36u, 45u, 46u, 47u, 50u, 58u})
    EXPECT_TRUE(is_date_format_id(id)) << id;
  for (std::uint32_t id : {0u, 1u, 2u, 10u, 13u, 23u, 37u, 44u, 48u, 49u, 59u, 164u})
    EXPECT_FALSE(is_date_format_id(id)) << id;
  // One date or time letter in effect is enough, in any section of the code. In brackets, "[h]",
  // "[mm]" and "[ss]" count as elapsed time, while a colour or locale is passed over and the
  // letters after it decide.
  for (const char* code : {"yyyy-mm-dd", "d/m/yy", "h:mm AM/PM", "[h]:mm:ss", "[mm]", "[Red]dd",
                           "[$-409]mmmm d", "0.00;[ss]", "General\\ d"})
    EXPECT_TRUE(is_date_format_code(code)) << code;
  // Letters here are present but not in effect: inside quotation marks, in a colour name such as
  // "[Red]", or right after "\", "_" or "*", which take the next character literally or as layout.
  // A quotation mark that is never closed covers the rest of the code.
  for (const char* code : {"General", "0.00", "#,##0 \"mm\"", "0.00E+00", "[Red]0.0", "\\d0", "_m0",
                           "*d0", "@", "[$-409]0", "\"unclosed"})
    EXPECT_FALSE(is_date_format_code(code)) << code;
}

}  // namespace
}  // namespace velmo::element_workbook::testing

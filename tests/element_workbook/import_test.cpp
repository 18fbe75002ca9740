// The import's answers for the request and for files that cannot be imported whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "workbook_files.h"

namespace velmo::element_workbook::testing {
namespace {

namespace fs = std::filesystem;

// Runs the import on malformed requests, unopenable files, broken or oversized archives and
// workbooks without types, and compares each answer whole with an exact JSON string. Most archive
// cases start from the parts of one small valid workbook, whose plain import gives kWallsResult,
// and change one thing, so the answer can be put down to that change. Cases on either side of a
// limit pin its exact value, and a case with two faults pins which check comes first. Messages go
// into the JSON unescaped, so they must hold no quotes or backslashes.
std::string error_json(const std::string& message) { return "{\"error\":\"" + message + "\"}"; }

const std::string kInvalidPath = error_json("Invalid workbook path.");
const std::string kNotOpened =
    error_json("The workbook could not be opened. Check the file and try again.");
const std::string kNotRead =
    error_json("The workbook could not be read. Check the file and try again.");
const std::string kTooLarge =
    error_json("The workbook is larger than 10 MB. Split it into smaller files.");
const std::string kInvalid = error_json("Open a valid .xlsx workbook.");
const std::string kExpands =
    error_json("The workbook expands beyond 64 MB. Split it into smaller files.");
const std::string kMacros = error_json("Save a macro-free .xlsx workbook and import it again.");
const std::string kNoSheet =
    error_json("The workbook needs a Columns, Beams, Floors, Walls, or Ceilings sheet.");
const std::string kNoType =
    error_json("Enter at least one type in the workbook and import it again.");

const SheetXml kWalls{"Walls",
                      rows_xml({text_cell("A1", "Wall Type") + text_cell("B1", "Thickness (mm)"),
                                text_cell("A2", "Brick") + number_cell("B2", "200")})};
// The 2 is the sheet's own row number, counted from 1 with the headers in row 1, and the stored
// 200 comes back as 200.0.
const std::string kWallsResult =
    "{\"sheets\":[" + sheet_json("Walls", row_json(2, "Brick", "200.0")) + "]}";

TEST(ElementWorkbookImport, RequestThatIsNotOneStringIsAnInvalidPath) {
  EXPECT_EQ(import_request(nullptr), kInvalidPath);
  // JSON white space is only space, tab, line feed and carriage return, so the form feed counts as
  // trailing text, and \q is no JSON escape.
  for (const char* request :
       {"", " ", "5", "null", "[\"a.xlsx\"]", "{\"path\":\"a.xlsx\"}", "\"a.xlsx\" x",
        "\"a.xlsx\"\f", "\"a.xlsx\" \"b.xlsx\"", "\"a\\q\"", "\"unterminated"})
    EXPECT_EQ(import_request(request), kInvalidPath) << request;
}

TEST(ElementWorkbookImport, FilesThatCannotBeOpenedOrRead) {
  TempDir dir;
  const std::string missing = json_string((dir / "missing.xlsx").string());
  std::string before_nul = json_string((dir / "a").string());
  // Drops the closing quote so that the NUL escape and the rest of the name can be added inside
  // the same JSON string.
  before_nul.pop_back();
  struct Case {
    std::string request, expected;
  };
  // An empty string is still one JSON string, so it passes the request check and fails only at
  // opening.
  const Case cases[] = {
      {missing, kNotOpened},
      {" " + missing + "\t\r\n ", kNotOpened},  // JSON white space around the string
      {"\"\"", kNotOpened},
      {before_nul + "\\u0000.xlsx\"", kNotOpened},  // NUL inside the path
#if defined(_WIN32)
      {json_string(dir.path().string()), kNotOpened},  // a directory is no file to open there
#else
      {json_string(dir.path().string()), kNotRead},  // a directory reads nothing
#endif
  };
  // If the path were cut at the NUL, this file would open and the answer would no longer be
  // kNotOpened.
  std::ofstream(dir / "a") << "x";  // the part before the NUL names a real file
  for (const Case& c : cases) EXPECT_EQ(import_request(c.request.c_str()), c.expected) << c.request;
}

TEST(ElementWorkbookImport, FileSizeLimitIsTenMebibytes) {
  TempDir dir;
  // A valid workbook grown to an exact size by a stored padding entry.
  const auto write_of_size = [&](const fs::path& path, std::uintmax_t size) {
    std::vector<ZipPart> parts = workbook_parts({kWalls});
    parts.push_back({"padding.bin", std::string(1000, 'p'), false, true});
    write_zip(path, parts);
    // The entry is stored uncompressed, so each padding byte adds one byte to the file. If the
    // first write gave 3,000 bytes, a target of 10,485,760 needs 1000 + 10,482,760 bytes of
    // padding.
    parts.back().data.resize(1000 + size - fs::file_size(path), 'p');
    write_zip(path, parts);
    // A failed ASSERT returns from this lambda only; the test goes on to its import.
    ASSERT_EQ(fs::file_size(path), size);
  };
  // 10 * 1024 * 1024 bytes is still accepted; one byte more is refused.
  write_of_size(dir / "limit.xlsx", 10'485'760);
  EXPECT_EQ(import_workbook(dir / "limit.xlsx"), kWallsResult);
  write_of_size(dir / "over.xlsx", 10'485'761);
  EXPECT_EQ(import_workbook(dir / "over.xlsx"), kTooLarge);
}

TEST(ElementWorkbookImport, ArchiveChecks) {
  struct Case {
    const char* name;
    std::vector<ZipPart> extra;
    std::string expected;
  };
  // The entry holds one byte but records any size asked for, so the limit can be tested without
  // writing 64 MiB.
  const auto padding = [](std::uint64_t recorded) {
    return ZipPart{"padding.bin", "p", false, false, recorded};
  };
  const std::uint64_t workbook_bytes = [] {
    std::uint64_t sum = 0;
    for (const ZipPart& part : workbook_parts({kWalls})) sum += part.data.size();
    return sum;
  }();
  // The limit covers all entries together, so the padding gets what the workbook's parts leave.
  // With parts of 2,000 bytes it records 67,106,864.
  const std::uint64_t to_limit = 67'108'864 - workbook_bytes;
  // In the wrapping case 2^64 - 1 plus 2 comes to 1 in 64 bits, so an unchecked sum would look
  // tiny and pass. In the non-ASCII name the two bytes of the accented letter replace "ec", which
  // keeps it at the macro part's 17 bytes, so a match on length or on a loose case fold would
  // show.
  const Case cases[] = {
      {"expands to exactly 64 MiB", {padding(to_limit)}, kWallsResult},
      {"expands one byte more", {padding(to_limit + 1)}, kExpands},
      {"sum that wraps 64 bits", {padding(~std::uint64_t{0}), padding(2)}, kExpands},
      {"expansion is tested before macros",
       {padding(to_limit + 1), {"xl/vbaProject.bin", "macro"}},
       kExpands},
      {"macro part", {{"xl/vbaProject.bin", "macro"}}, kMacros},
      {"macro part in capitals", {{"XL/VBAPROJECT.BIN", "macro"}}, kMacros},
      {"longer name is no macro part", {{"xl/vbaProject.bin.bak", "x"}}, kWallsResult},
      {"non-ASCII name of the same length", {{"xl/vbaproj\xc3\xa9t.bin", "x"}}, kWallsResult},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<ZipPart> parts = workbook_parts({kWalls});
    parts.insert(parts.end(), c.extra.begin(), c.extra.end());
    write_zip(dir / "book.xlsx", parts);
    EXPECT_EQ(import_workbook(dir / "book.xlsx"), c.expected) << c.name;
  }
}

// Streaming writers record every entry's sizes in a data descriptor after its data (flag bit
// 3); the central directory still holds them, so such a workbook imports like any other.
TEST(ElementWorkbookImport, EntriesWithDataDescriptorsAreCountedByTheirSizes) {
  TempDir dir;
  std::vector<ZipPart> parts = workbook_parts({kWalls});
  for (ZipPart& part : parts) part.data_descriptor = true;
  write_zip(dir / "book.xlsx", parts);
  EXPECT_EQ(import_workbook(dir / "book.xlsx"), kWallsResult);

  // The padding alone records exactly 64 MiB, which is allowed. The total passes the limit only if
  // the parts with descriptors are counted at their real sizes and not as zero.
  parts.push_back({"padding.bin", "p", true, false, 67'108'864});
  write_zip(dir / "big.xlsx", parts);
  EXPECT_EQ(import_workbook(dir / "big.xlsx"), kExpands);
}

TEST(ElementWorkbookImport, FilesThatAreNoWorkbook) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // import reads it.
  std::ofstream(dir / "text.xlsx") << "Wall Type,Thickness (mm)\nBrick,200\n";
  EXPECT_EQ(import_workbook(dir / "text.xlsx"), kInvalid);
  write_zip(dir / "empty.zip", {});
  EXPECT_EQ(import_workbook(dir / "empty.zip"), kInvalid);

  struct Case {
    const char* name;
    const char* drop;  // a part left out
    const char* part;  // or a part replaced
    std::string content;
  };
  // The entity would expand to a sheet name the import knows; kInvalid, not kNoSheet, shows that
  // the declaration itself is refused.
  const Case cases[] = {
      {"no workbook part", "xl/workbook.xml", nullptr, ""},
      {"no workbook relationships", "xl/_rels/workbook.xml.rels", nullptr, ""},
      {"malformed workbook part", nullptr, "xl/workbook.xml", "<workbook><sheets>"},
      {"document type declaration", nullptr, "xl/workbook.xml",
       "<!DOCTYPE workbook [<!ENTITY n \"Walls\">]><workbook><sheets>"
       "<sheet name=\"&n;\" r:id=\"rId1\"/></sheets></workbook>"},
      {"shared strings named but missing", nullptr, "xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/></Relationships>"},
  };
  for (const Case& c : cases) {
    std::vector<ZipPart> parts;
    // The parts are built anew for each case, so a replaced part does not carry over. The null
    // tests must come before the comparisons, since each case sets only one of drop and part.
    for (ZipPart& part : workbook_parts({kWalls})) {
      if (c.drop && part.name == c.drop) continue;
      if (c.part && part.name == c.part) part.data = c.content;
      parts.push_back(part);
    }
    write_zip(dir / "book.xlsx", parts);
    EXPECT_EQ(import_workbook(dir / "book.xlsx"), kInvalid) << c.name;
  }
}

TEST(ElementWorkbookImport, WorkbookWithoutTypes) {
  TempDir dir;
  write_xlsx(dir / "none.xlsx", [](lxw_workbook* wb) {
    // Wall headers do not make Sheet1 a Walls sheet, and "columns" in lower case does not match
    // Columns: sheets are found by exact name.
    add_sheet(wb, "Sheet1", {{"Wall Type", "Thickness (mm)"}, {"Brick", 200.0}});
    add_sheet(wb, "columns", {{"Column Type", "Length (mm)", "Width (mm)"}, {"C1", 1.0, 2.0}});
  });
  EXPECT_EQ(import_workbook(dir / "none.xlsx"), kNoSheet);

  write_xlsx(dir / "headers.xlsx", [](lxw_workbook* wb) {
    add_sheet(wb, "Walls", {{"Wall Type", "Thickness (mm)"}});
  });
  EXPECT_EQ(import_workbook(dir / "headers.xlsx"), kNoType);

  // A sheet error is an answer of its own: the sheets object, not the "no type" error.
  write_xlsx(dir / "error.xlsx", [](lxw_workbook* wb) {
    // Walls is written first but answered second, so the answer does not follow the order in the
    // file. Walls also stays listed with no rows and no error of its own.
    add_sheet(wb, "Walls", {{"Wall Type", "Thickness (mm)"}});
    add_sheet(wb, "Floors", {{"Floor Type", "Depth (mm)"}});
  });
  EXPECT_EQ(
      import_workbook(dir / "error.xlsx"),
      "{\"sheets\":[" +
          sheet_json("Floors", "", "Use these headers in row 1: Floor Type, Thickness (mm).") +
          "," + sheet_json("Walls", "") + "]}");
}

}  // namespace
}  // namespace velmo::element_workbook::testing

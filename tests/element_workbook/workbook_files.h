// Workbooks for the tests, written at test time: hand-made archives for what no spreadsheet
// writer produces, and the import called through its export.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "temp_dir.h"

namespace velmo::element_workbook::testing {

// Fixtures that a program of the build machine writes (python3 with openpyxl, LibreOffice) cannot
// be made by the Windows tests, which run under Wine: those tests skip there.
#if defined(_WIN32)
#define SKIP_WITHOUT_BUILD_MACHINE_TOOL(tool) \
  GTEST_SKIP() << tool << " runs on the build machine; the Windows tests run under Wine"
#else
#define SKIP_WITHOUT_BUILD_MACHINE_TOOL(tool) static_cast<void>(0)
#endif

struct ZipPart {
  ZipPart(std::string n, std::string d, bool descriptor = false, bool store = false,
          std::optional<std::uint64_t> recorded = {})
      : name(std::move(n)),
        data(std::move(d)),
        data_descriptor(descriptor),
        stored(store),
        recorded_size(recorded) {}
  std::string name;
  std::string data;
  bool data_descriptor = false;  // general-purpose flag bit 3, as streaming writers set it
  bool stored = false;           // no compression
  // A size to record in place of the data's own (the data is still written whole).
  std::optional<std::uint64_t> recorded_size;
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipPart>& parts);

struct SheetXml {
  std::string name;
  std::string cells;  // the content of <sheetData>
};

// The parts of a minimal workbook: content types, relationships, the workbook part and one
// worksheet part per sheet, and shared strings and styles when given.
std::vector<ZipPart> workbook_parts(const std::vector<SheetXml>& sheets,
                                    const std::string& shared_strings = "",
                                    const std::string& styles = "");

// "<c r=\"A2\" t=\"inlineStr\"><is><t>text</t></is></c>" and the like.
std::string text_cell(const std::string& ref, const std::string& text);
std::string number_cell(const std::string& ref, const std::string& number);
// A header row followed by the rows given, each as the cells of one <row>.
std::string rows_xml(const std::vector<std::string>& rows);

using velmo::test::TempDir;

// A workbook written by libxlsxwriter, an independent writer (shared strings, formulas with
// cached values, number formats). `fill` adds the sheets.
void write_xlsx(const std::filesystem::path& path, const std::function<void(lxw_workbook*)>& fill);

using CellInput = std::variant<std::monostate, std::string, double>;
// A sheet of strings and numbers, row by row from row 1; monostate leaves a cell out.
lxw_worksheet* add_sheet(lxw_workbook* workbook, const std::string& name,
                         const std::vector<std::vector<CellInput>>& rows);

// JSON of one result row and of one sheet, for expected results.
std::string row_json(int number, const std::string& name, const std::string& dimensions,
                     const std::string& issues = "");
std::string sheet_json(const std::string& name, const std::string& rows,
                       const std::string& error = "");

// The sizes of input chunks a workbook's parts are also parsed in, besides the default.
inline constexpr std::size_t kChunkSizes[] = {1, 2, 3, 7, 64};

// The export's result for the workbook at `path`; the same workbook parsed in each of
// `kChunkSizes` must give the same answer.
std::string import_workbook(const std::filesystem::path& path);
// Answers run to megabytes: a difference is reported by where the texts part.
void expect_same_text(const std::string& actual, const std::string& expected,
                      const std::string& what);

// `s` as a JSON string, quotation marks and reverse solidi escaped.
std::string json_string(const std::string& s);

// The export's result for the request text `request` ("(null)" for a null result).
std::string import_request(const char* request);

}  // namespace velmo::element_workbook::testing

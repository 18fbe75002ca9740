// The import of a full workbook (five sheets, 10,000 data rows with shared strings and some
// issues) beside the bare cost of inflating its parts and running expat over them with empty
// handlers.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "velmo_core.h"

namespace {

// Writes one workbook to the temporary directory and times two ways of reading it. The path comes
// from a shared function that creates the file on its first call, so both benchmarks read the same
// bytes. One sends the path through the library's export and frees the returned text; the other
// walks the package parts itself, streaming each through expat. Comparing the two times shows what
// the import spends beyond unzipping and tokenizing.
constexpr int kRowsPerSheet = 2000;

struct SheetShape {
  const char* name;
  std::vector<const char*> headers;
};

const SheetShape kSheets[] = {
    {"Columns", {"Column Type", "Length (mm)", "Width (mm)"}},
    {"Beams", {"Beam Type", "Width (mm)", "Depth (mm)"}},
    {"Floors", {"Floor Type", "Thickness (mm)"}},
    {"Walls", {"Wall Type", "Thickness (mm)"}},
    {"Ceilings", {"Ceiling Type", "Thickness (mm)"}},
};

const std::string& workbook_path() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "velmo-bench-workbook.xlsx").string();
    lxw_workbook* wb = workbook_new(p.c_str());
    for (const SheetShape& shape : kSheets) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, shape.name);
      for (std::size_t c = 0; c < shape.headers.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), shape.headers[c], nullptr);
      for (int r = 1; r <= kRowsPerSheet; ++r) {
        // Names repeat, as types of a family do, so the shared-string table is exercised.
        const std::string name = std::string(shape.name) + " type " + std::to_string(r % 400);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 0, name.c_str(), nullptr);
        for (std::size_t c = 1; c < shape.headers.size(); ++c) {
          // Every fiftieth row holds zeros; the others stay between 100.5 and 999.5. Row 1, column
          // 1 gives 100 + 8 % 900 + 0.5 = 108.5.
          const double value =
              r % 50 == 0 ? 0.0 : 100.0 + (r * 7 + static_cast<int>(c)) % 900 + 0.5;
          worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), value,
                                 nullptr);
        }
        // Column 5 lies past the last header of every sheet, so these 20 rows per sheet carry text
        // under no heading, after a gap of empty cells.
        if (r % 97 == 0) worksheet_write_string(ws, static_cast<lxw_row_t>(r), 5, "note", nullptr);
      }
    }
    // Closing assembles and writes the file and frees wb, so the path is usable only after this
    // call.
    workbook_close(wb);
    return p;
  }();
  return path;
}

void BM_ElementWorkbookImport(benchmark::State& state) {
  const std::string request = "\"" + workbook_path() + "\"";
  std::size_t bytes = 0;
  for (auto _ : state) {
    char* result = velmo_element_workbook(request.c_str());
    if (result == nullptr || result[2] != 's') state.SkipWithError("import failed");
    bytes = std::char_traits<char>::length(result);
    velmo_element_workbook_free(result);
  }
  state.counters["result_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ElementWorkbookImport)->Unit(benchmark::kMillisecond);

void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_text(void*, const XML_Char*, int) {}

// The floor under the import: the parts it reads, inflated and parsed, and nothing else.
void BM_InflateAndParseOnly(benchmark::State& state) {
  // The sheet parts are numbered in the order the worksheets were added, so this list must change
  // along with kSheets.
  const char* parts[] = {"_rels/.rels",
                         "xl/workbook.xml",
                         "xl/_rels/workbook.xml.rels",
                         "xl/sharedStrings.xml",
                         "xl/styles.xml",
                         "xl/worksheets/sheet1.xml",
                         "xl/worksheets/sheet2.xml",
                         "xl/worksheets/sheet3.xml",
                         "xl/worksheets/sheet4.xml",
                         "xl/worksheets/sheet5.xml"};
  std::vector<char> chunk(64 * 1024);
  for (auto _ : state) {
    unzFile zip = unzOpen64(workbook_path().c_str());
    for (const char* part : parts) {
      if (unzLocateFile(zip, part, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        state.SkipWithError(part);
        break;
      }
      // An expat parser handles one document, so each part gets its own.
      XML_Parser parser = XML_ParserCreate(nullptr);
      XML_SetElementHandler(parser, on_start, on_end);
      XML_SetCharacterDataHandler(parser, on_text);
      int n;
      // Zero marks the end of the part and a negative value an error; both end the loop.
      while ((n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        XML_Parse(parser, chunk.data(), n, 0);
      // The chunks above were all passed as non-final, so this empty call tells expat that the
      // document is complete.
      XML_Parse(parser, nullptr, 0, 1);
      XML_ParserFree(parser);
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
  }
}
BENCHMARK(BM_InflateAndParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

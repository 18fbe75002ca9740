// The import of real-size workbooks beside the bare cost of inflating the parts it reads and
// running expat over them with empty handlers. The books: five sheets of 2,000 rows and one sheet
// of 10,000 rows (the whole row budget), each as libxlsxwriter writes it (shared strings) and as
// openpyxl writes it (inline strings, t="n"). Every answer is first compared whole with the rows
// written. BM_ImportOverBare runs the two in turn for a ratio that holds on a loaded machine. The
// books stay in the temporary folder, so that read_with_openpyxl.py beside this file can time
// openpyxl on the same bytes for scale.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "velmo_core.h"

namespace {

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

constexpr int kNoteColumn = 5;

// Names repeat, as types of a family do, so a shared-string table is exercised; every 50th row
// has zero dimensions and every 97th a note beside the table.
std::string type_name(const SheetShape& shape, int r) {
  return std::string(shape.name) + " type " + std::to_string(r % 400);
}
// Whole numbers and a half, so the expected answer is written without a formatter.
int dimension_whole(int r, std::size_t c) {
  return r % 50 == 0 ? 0 : 100 + (r * 7 + static_cast<int>(c)) % 900;
}
bool has_note(int r) { return r % 97 == 0; }

enum class Writer { Libxlsxwriter, Openpyxl };
enum class Layout { FiveSheets, OneSheet };

int rows_per_sheet(Layout layout) { return layout == Layout::FiveSheets ? 2000 : 10000; }
std::size_t sheet_count(Layout layout) { return layout == Layout::FiveSheets ? 5 : 1; }

// The answer the import must give, built from the same pattern.
std::string expected_answer(Layout layout) {
  std::string out = "{\"sheets\":[";
  for (std::size_t s = 0; s < sheet_count(layout); ++s) {
    const SheetShape& shape = kSheets[s];
    if (s != 0) out += ',';
    out += "{\"error\":null,\"name\":\"";
    out += shape.name;
    out += "\",\"rows\":[";
    for (int r = 1; r <= rows_per_sheet(layout); ++r) {
      std::string dimensions, issues;
      const auto add_issue = [&](const std::string& issue) {
        if (!issues.empty()) issues += ',';
        issues += '"' + issue + '"';
      };
      for (std::size_t c = 1; c < shape.headers.size(); ++c) {
        const int whole = dimension_whole(r, c);
        if (c != 1) dimensions += ',';
        dimensions += whole == 0 ? "null" : std::to_string(whole) + ".5";
        if (whole == 0) add_issue(shape.headers[c] + std::string(": enter a positive number."));
      }
      if (has_note(r))
        add_issue("Unexpected data in column " + std::to_string(kNoteColumn + 1) + ".");
      if (r != 1) out += ',';
      out += "{\"dimensions\":[" + dimensions + "],\"issues\":[" + issues + "],\"name\":\"" +
             type_name(shape, r) + "\",\"number\":" + std::to_string(r + 1) + "}";
    }
    out += "]}";
  }
  return out + "]}";
}

void write_with_libxlsxwriter(const std::string& path, Layout layout) {
  lxw_workbook* wb = workbook_new(path.c_str());
  for (std::size_t s = 0; s < sheet_count(layout); ++s) {
    const SheetShape& shape = kSheets[s];
    lxw_worksheet* ws = workbook_add_worksheet(wb, shape.name);
    for (std::size_t c = 0; c < shape.headers.size(); ++c)
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), shape.headers[c], nullptr);
    for (int r = 1; r <= rows_per_sheet(layout); ++r) {
      const auto row = static_cast<lxw_row_t>(r);
      worksheet_write_string(ws, row, 0, type_name(shape, r).c_str(), nullptr);
      for (std::size_t c = 1; c < shape.headers.size(); ++c) {
        const int whole = dimension_whole(r, c);
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), whole == 0 ? 0 : whole + 0.5,
                               nullptr);
      }
      if (has_note(r)) worksheet_write_string(ws, row, kNoteColumn, "note", nullptr);
    }
  }
  workbook_close(wb);
}

// Through the fixture writer of the tests: cells as JSON lines [sheet, row, column, value].
bool write_with_openpyxl(const std::string& path, Layout layout) {
  const std::string cells_path = path + ".jsonl";
  {
    std::ofstream cells(cells_path);
    // Texts of the pattern need no JSON escapes.
    const auto cell = [&](const SheetShape& shape, int r, std::size_t c, std::string_view value,
                          bool text) {
      const char* quote = text ? "\"" : "";
      cells << "[\"" << shape.name << "\"," << r + 1 << "," << c + 1 << "," << quote << value
            << quote << "]\n";
    };
    for (std::size_t s = 0; s < sheet_count(layout); ++s) {
      const SheetShape& shape = kSheets[s];
      for (std::size_t c = 0; c < shape.headers.size(); ++c)
        cell(shape, 0, c, shape.headers[c], true);
      for (int r = 1; r <= rows_per_sheet(layout); ++r) {
        cell(shape, r, 0, type_name(shape, r), true);
        for (std::size_t c = 1; c < shape.headers.size(); ++c) {
          const int whole = dimension_whole(r, c);
          cell(shape, r, c, whole == 0 ? "0" : std::to_string(whole) + ".5", false);
        }
        if (has_note(r)) cell(shape, r, kNoteColumn, "note", true);
      }
    }
  }
  const std::string command = "/usr/bin/python3 '" VELMO_SOURCE_DIR
                              "/tests/element_workbook/write_with_openpyxl.py' '" +
                              cells_path + "' '" + path + "'";
  const bool written = std::system(command.c_str()) == 0;
  std::filesystem::remove(cells_path);
  return written;
}

// The book's file in the temporary folder, written once a run and left there; empty when it
// could not be written.
const std::string& book_path(Writer writer, Layout layout) {
  static std::string paths[2][2];
  std::string& path = paths[static_cast<int>(writer)][static_cast<int>(layout)];
  if (path.empty()) {
    const std::string name = std::string("velmo-bench-workbook-") +
                             (layout == Layout::FiveSheets ? "five-sheets-" : "one-sheet-") +
                             (writer == Writer::Libxlsxwriter ? "libxlsxwriter" : "openpyxl") +
                             ".xlsx";
    path = (std::filesystem::temp_directory_path() / name).string();
    // Written aside and renamed into place: another run reading the book meanwhile sees it whole.
    const std::string written = path + "." + std::to_string(getpid());
    if (writer == Writer::Libxlsxwriter)
      write_with_libxlsxwriter(written, layout);
    else if (!write_with_openpyxl(written, layout))
      path.clear();
    if (!path.empty()) std::filesystem::rename(written, path);
  }
  return path;
}

// The request for the book, once its answer has been checked; empty (and the benchmark skipped)
// when it cannot be had or is wrong.
std::string checked_request(benchmark::State& state, Writer writer, Layout layout) {
  const std::string& path = book_path(writer, layout);
  if (path.empty()) {
    state.SkipWithError("no workbook (is python3-openpyxl installed?)");
    return {};
  }
  const std::string request = "\"" + path + "\"";
  char* answer = velmo_element_workbook(request.c_str());
  const bool right = answer != nullptr && answer == expected_answer(layout);
  velmo_element_workbook_free(answer);
  if (!right) {
    state.SkipWithError("wrong answer");
    return {};
  }
  return request;
}

void BM_ElementWorkbookImport(benchmark::State& state, Writer writer, Layout layout) {
  const std::string request = checked_request(state, writer, layout);
  if (request.empty()) return;
  for (auto _ : state) velmo_element_workbook_free(velmo_element_workbook(request.c_str()));
}

void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_text(void*, const XML_Char*, int) {}

// The parts the import reads, whatever their writer numbers or names them.
bool is_read_part(std::string_view name) {
  return name == "_rels/.rels" || name == "xl/workbook.xml" ||
         name == "xl/_rels/workbook.xml.rels" || name == "xl/sharedStrings.xml" ||
         name == "xl/styles.xml" ||
         (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml"));
}

// The floor under the import: the parts it reads, inflated and parsed, and nothing else. Returns
// the number of parts.
std::size_t inflate_and_parse(const std::string& path, std::vector<char>& chunk) {
  std::size_t parts = 0;
  unzFile zip = unzOpen64(path.c_str());
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[256];
    unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    if (!is_read_part(name) || unzOpenCurrentFile(zip) != UNZ_OK) continue;
    ++parts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    int n;
    while ((n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
      XML_Parse(parser, chunk.data(), n, 0);
    XML_Parse(parser, nullptr, 0, 1);
    XML_ParserFree(parser);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return parts;
}

void BM_InflateAndParseOnly(benchmark::State& state, Writer writer, Layout layout) {
  const std::string& path = book_path(writer, layout);
  if (path.empty()) return state.SkipWithError("no workbook (is python3-openpyxl installed?)");
  std::vector<char> chunk(64 * 1024);
  std::size_t parts = 0;
  for (auto _ : state) parts = inflate_and_parse(path, chunk);
  state.counters["parts"] = static_cast<double>(parts);
}

// One import and one bare pass in turn, so that both meet the same load on a shared machine:
// the median of their ratios is the figure to compare.
void BM_ImportOverBare(benchmark::State& state, Writer writer, Layout layout) {
  const std::string request = checked_request(state, writer, layout);
  if (request.empty()) return;
  const std::string& path = book_path(writer, layout);
  std::vector<char> chunk(64 * 1024);
  std::vector<double> ratios;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    velmo_element_workbook_free(velmo_element_workbook(request.c_str()));
    const auto imported = Clock::now();
    inflate_and_parse(path, chunk);
    const std::chrono::duration<double> import = imported - start, bare = Clock::now() - imported;
    ratios.push_back(import / bare);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["import_over_bare"] = ratios[ratios.size() / 2];
}

#define WORKBOOK_BENCHMARKS(label, writer, layout)                                                 \
  BENCHMARK_CAPTURE(BM_ElementWorkbookImport, label, writer, layout)                               \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(BM_InflateAndParseOnly, label, writer, layout)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_ImportOverBare, label, writer, layout)->Unit(benchmark::kMillisecond)

WORKBOOK_BENCHMARKS(five_sheets_libxlsxwriter, Writer::Libxlsxwriter, Layout::FiveSheets);
WORKBOOK_BENCHMARKS(one_sheet_libxlsxwriter, Writer::Libxlsxwriter, Layout::OneSheet);
WORKBOOK_BENCHMARKS(five_sheets_openpyxl, Writer::Openpyxl, Layout::FiveSheets);
WORKBOOK_BENCHMARKS(one_sheet_openpyxl, Writer::Openpyxl, Layout::OneSheet);

}  // namespace

BENCHMARK_MAIN();

/*
 * Turns an .xlsx workbook, named by a request holding one JSON string, into one JSON answer: a
 * sheets object with rows and their issues, or a lone error. The path is parsed, the file read
 * under a size cap and its archive directory checked before a sheet is opened. Faults have three
 * levels: one of the file ends the import, one of a sheet leaves that sheet without rows, and one
 * of a cell becomes an issue on its row. The sheets share one row budget, so the order of
 * SHEET_LAYOUTS decides which sheet meets its end.
 */
#include "element_workbook/element_workbook.h"

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "element_workbook/white_space.h"
#include "element_workbook/zip_archive.h"
#include "platform/file_access.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::element_workbook {
namespace {

constexpr std::string_view INVALID_PATH = "Invalid workbook path.";
constexpr std::string_view NOT_OPENED =
    "The workbook could not be opened. Check the file and try again.";
constexpr std::string_view NOT_READ =
    "The workbook could not be read. Check the file and try again.";
constexpr std::string_view TOO_LARGE =
    "The workbook is larger than 10 MB. Split it into smaller files.";
constexpr std::string_view NOT_A_WORKBOOK = "Open a valid .xlsx workbook.";
constexpr std::string_view EXPANDS_TOO_FAR =
    "The workbook expands beyond 64 MB. Split it into smaller files.";
constexpr std::string_view HAS_MACROS = "Save a macro-free .xlsx workbook and import it again.";
constexpr std::string_view NO_SHEET =
    "The workbook needs a Columns, Beams, Floors, Walls, or Ceilings sheet.";
constexpr std::string_view NO_TYPE = "Enter at least one type in the workbook and import it again.";
constexpr std::string_view SHEET_UNREADABLE = "Could not read this sheet.";
constexpr std::string_view CELLS_UNREADABLE = "Could not read the cells in this sheet.";

// Kept in lower case, because is_macro_part folds only the entry's name before comparing.
constexpr std::string_view MACRO_PART = "xl/vbaproject.bin";

// The error object, which ends the import.
void write_error(json::Writer& out, std::string_view message) {
  json::Value v = json::Value::object();
  v.set("error", message);
  json::write_value(out, v);
}

std::string header_error(const SheetLayout& layout) {
  std::string message = "Use these headers in row 1: ";
  for (std::size_t i = 0; i < layout.header_count; ++i) {
    if (i != 0) message += ", ";
    message += layout.headers[i];
  }
  message += '.';
  return message;
}

std::string row_budget_error() {
  return "A workbook can contain up to " + std::to_string(MAX_INPUT_ROWS) + " input rows.";
}

bool is_text(const CellValue& v) {
  return v.kind == CellKind::Text || v.kind == CellKind::SharedText;
}

// Blank cells, white space included, count as absent: they create no row, use no budget and cannot
// upset the header check. A formula is kept even when its value is empty, so that it gets
// reported.
bool is_skipped(const Cell& cell) {
  if (cell.has_formula) return false;
  return cell_is_empty(cell.value) ||
         (is_text(cell.value) && trim_white_space(cell.value.text).empty());
}

bool is_macro_part(std::string_view name) {
  // Non-ASCII name bytes (however the name decodes) never equal the ASCII part name.
  if (name.size() != MACRO_PART.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != MACRO_PART[i]) return false;
  }
  return true;
}

// The archive checks, on the central directory alone; an empty view when they pass.
std::string_view check_archive(std::span<const unsigned char> bytes) {
  const auto archive = open_zip_archive(bytes, 0);
  if (!archive) return NOT_A_WORKBOOK;
  // Every entry counts by its central-directory size, also one whose sizes are repeated in a
  // data descriptor after its data: the archive reader bounds what is inflated anyway.
  std::uint64_t expanded = 0;
  for (const ZipEntry& entry : archive->entries()) {
    // Compared by subtraction because a sum of declared sizes could wrap. The total never passes
    // the limit, so the difference cannot: with a limit of 64 and 60 counted, an entry of 5
    // exceeds the 4 left.
    if (entry.uncompressed_size > MAX_EXPANDED_BYTES - expanded) return EXPANDS_TOO_FAR;
    expanded += entry.uncompressed_size;
  }
  for (const ZipEntry& entry : archive->entries())
    if (is_macro_part(entry.name)) return HAS_MACROS;
  return {};
}

}  // namespace

// Rows are gathered in a map by zero-based index, so they come out ascending even when cells are
// stored out of order. They move into the result only after the whole sheet has passed, so a sheet
// error discards every row gathered before it.
SheetRead read_workbook_sheet(Workbook& workbook, const SheetLayout& layout,
                              std::uint32_t remaining_rows) {
  SheetRead result;
  result.sheet.name = layout.name;
  // Moves the result out, so each call must be the operand of a return.
  const auto sheet_error = [&](std::string message) {
    result.sheet.error = std::move(message);
    return std::move(result);
  };
  const auto reader = workbook.sheet_cell_reader(layout.name);
  if (!reader) return sheet_error(std::string(SHEET_UNREADABLE));

  const std::size_t hc = layout.header_count;
  std::map<std::uint32_t, WorkbookRow> rows;
  auto found = rows.end();  // the row of the last counted cell
  // Indexed by any column below hc, so a layout may have at most three headers.
  std::array<bool, 3> seen_headers{};
  for (;;) {
    const Cell* cell = nullptr;
    const auto step = reader->next_cell_with_formula(cell);
    if (step == SheetCellReader::Step::End) break;
    if (step == SheetCellReader::Step::Failure) return sheet_error(std::string(CELLS_UNREADABLE));
    if (is_skipped(*cell)) continue;
    const std::uint32_t column = cell->column;
    const CellValue& value = cell->value;

    // A header must match its column's text exactly, without trimming. One filled cell to the
    // right of the headers also fails the sheet.
    if (cell->row == 0) {
      if (cell->has_formula || column >= hc || !is_text(value) ||
          value.text != layout.headers[column])
        return sheet_error(header_error(layout));
      seen_headers[column] = true;
      continue;
    }

    // Writers store cells row by row: most cells belong to the row of the cell before, and a
    // new row mostly comes after all others.
    if (found == rows.end() || found->first != cell->row) {
      // Either branch yields the row itself or the right insertion hint. With rows 1, 2 and 5
      // present, a cell in row 7 gives end, and one in row 3 gives the iterator at 5, before which
      // it is inserted.
      found = !rows.empty() && std::prev(rows.end())->first < cell->row
                  ? rows.end()
                  : rows.lower_bound(cell->row);
      if (found == rows.end() || found->first != cell->row) {
        // Only a new row is charged: with 2 rows remaining, more cells in those two still pass,
        // but a third row fails the whole sheet.
        if (rows.size() >= remaining_rows) return sheet_error(row_budget_error());
        WorkbookRow row;
        row.number = cell->row + 1;
        row.dimensions.resize(hc - 1);
        found = rows.emplace_hint(found, cell->row, std::move(row));
      }
    }
    WorkbookRow& row = found->second;
    // A row keeps at most hc + 1 issues from its cells.
    const bool room = row.issues.size() <= hc;
    // This test comes first because the later branches index layout.headers by column. A formula
    // out here is therefore reported as unexpected data.
    if (column >= hc) {
      if (room)
        row.issues.push_back("Unexpected data in column " + std::to_string(column + 1) + ".");
    } else if (cell->has_formula) {
      if (room)
        row.issues.push_back(std::string(layout.headers[column]) +
                             ": replace the formula with a value.");
    } else if (column == 0) {
      if (is_text(value))
        row.name = trim_white_space(value.text);
      else if (room)
        row.issues.push_back(std::string(layout.headers[0]) + ": enter the type name as text.");
    } else {
      // Zero, negative, infinite and NaN values leave the slot unset and add an issue.
      double number = 0;
      if (cell_as_f64(value, number) && std::isfinite(number) && number > 0)
        row.dimensions[column - 1] = number;
      else if (room)
        row.issues.push_back(std::string(layout.headers[column]) + ": enter a positive number.");
    }
  }
  // Checked after the loop, since header cells may be stored after data cells. A sheet with no
  // cells ends here too.
  for (std::size_t i = 0; i < hc; ++i)
    if (!seen_headers[i]) return sheet_error(header_error(layout));

  for (auto& [index, row] : rows) {
    // Missing values are looked for only in rows without cell issues; otherwise a rejected cell,
    // whose slot is still unset, would be reported twice.
    if (row.issues.empty()) {
      if (row.name.empty())
        row.issues.push_back(std::string(layout.headers[0]) + ": enter a type name.");
      for (std::size_t i = 0; i < row.dimensions.size(); ++i)
        if (!row.dimensions[i])
          row.issues.push_back(std::string(layout.headers[i + 1]) + ": enter a positive number.");
    }
    result.sheet.rows.push_back(std::move(row));
  }
  // The cast loses nothing, as the row count never exceeds remaining_rows; the caller's
  // subtraction from its budget relies on the same bound.
  result.rows_taken = static_cast<std::uint32_t>(result.sheet.rows.size());
  return result;
}

namespace {

// An empty object or array with room for `n` members, so that building it allocates once.
json::Value object_with_room(std::size_t n) {
  json::Object members;
  members.reserve(n);
  return json::Value(std::move(members));
}

json::Value array_with_room(std::size_t n) {
  json::Array elements;
  elements.reserve(n);
  return json::Value(std::move(elements));
}

}  // namespace

json::Value workbook_row_value(WorkbookRow&& row) {
  json::Value dimensions = array_with_room(row.dimensions.size());
  // An unset dimension becomes null rather than being dropped, so position i still belongs to
  // header i + 1.
  for (const auto& d : row.dimensions) dimensions.push_back(d ? json::Value(*d) : json::Value());
  json::Value issues = array_with_room(row.issues.size());
  for (std::string& issue : row.issues) issues.push_back(std::move(issue));
  json::Value v = object_with_room(4);
  v.set("dimensions", std::move(dimensions));
  v.set("issues", std::move(issues));
  v.set("name", std::move(row.name));
  v.set("number", static_cast<std::uint64_t>(row.number));
  return v;
}

void write_workbook_sheet(json::Writer& out, WorkbookSheet&& sheet) {
  // Keys in ascending order, as every dynamic object has them.
  out.begin_object();
  out.key("error");
  if (sheet.error)
    out.string(*sheet.error);
  else
    out.null();
  out.key("name");
  out.string(sheet.name);
  out.key("rows");
  out.begin_array();
  for (WorkbookRow& row : sheet.rows) json::write_value(out, workbook_row_value(std::move(row)));
  out.end_array();
  out.end_object();
}

void import_element_workbook(const char* request, json::Writer& out, std::size_t chunk_bytes) {
  std::string path;
  try {
    path = parse_json(request, json::DepthRule::EveryLevel,
                      [](json::Reader& r) { return std::string(r.string()); });
  } catch (const json::ReadError&) {
    return write_error(out, INVALID_PATH);
  }

  std::vector<unsigned char> bytes;
  {
    auto file = platform::open_file_read_only(path);
    if (!file) return write_error(out, NOT_OPENED);
    // The extra byte tells a file of exactly the limit, which passes, from a larger one, without
    // reading the rest of it.
    auto read = platform::read_to_end_limited(*file, MAX_WORKBOOK_BYTES + 1);
    file->close();  // before anything else: the user may be editing it
    if (!read) return write_error(out, NOT_READ);
    bytes = std::move(*read);
  }
  if (bytes.size() > MAX_WORKBOOK_BYTES) return write_error(out, TOO_LARGE);
  if (const std::string_view error = check_archive(bytes); !error.empty())
    return write_error(out, error);

  const auto workbook = open_workbook(bytes, MAX_EXPANDED_BYTES, chunk_bytes);
  if (!workbook) return write_error(out, NOT_A_WORKBOOK);
  const auto& names = workbook->sheet_names();
  std::uint32_t remaining = MAX_INPUT_ROWS;
  bool any_error = false;
  // Each sheet is written once the answer is known to be the sheets object (its one key needs
  // no ordering); until then only sheets without rows and errors are held.
  std::vector<WorkbookSheet> held;
  bool writing = false;
  for (const SheetLayout& layout : SHEET_LAYOUTS) {
    bool present = false;
    for (const std::string& name : names) present = present || name == layout.name;
    if (!present) continue;
    SheetRead read = read_workbook_sheet(*workbook, layout, remaining);
    remaining -= read.rows_taken;
    any_error = any_error || read.sheet.error.has_value();
    // A spent budget means some sheet had rows. If the first sheet is empty and the second has 3
    // rows, the first is held, then both are written in layout order. From here on no error object
    // may be written, as the output has begun.
    if (!writing && (remaining != MAX_INPUT_ROWS || any_error)) {
      writing = true;
      out.begin_object();
      out.key("sheets");
      out.begin_array();
      for (WorkbookSheet& h : held) write_workbook_sheet(out, std::move(h));
    }
    if (writing)
      write_workbook_sheet(out, std::move(read.sheet));
    else
      held.push_back(std::move(read.sheet));
  }
  // Reached when no sheet had a row or an error: nothing held means no known sheet name was
  // present, otherwise the sheets had headers only.
  if (!writing) return write_error(out, held.empty() ? NO_SHEET : NO_TYPE);
  out.end_array();
  out.end_object();
}

}  // namespace velmo::element_workbook

extern "C" VELMO_API char* velmo_element_workbook(const char* request_json) {
  using namespace velmo;
  // A null argument is answered like any request that is not one JSON string; the result is
  // written into a buffer that starts empty.
  return run_text_export(
      request_json != nullptr ? request_json : "",
      [](const char* text, json::Writer& out) {
        element_workbook::import_element_workbook(text, out);
      },
      0);
}

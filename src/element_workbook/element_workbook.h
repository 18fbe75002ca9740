// The element-workbook import: an .xlsx file of element types, validated sheet by sheet and row
// by row into rows and the issues a user has to fix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "element_workbook/workbook.h"
#include "text_export/json_value.h"

namespace velmo::element_workbook {

inline constexpr std::size_t MAX_WORKBOOK_BYTES = 10'485'760;
inline constexpr std::uint64_t MAX_EXPANDED_BYTES = 67'108'864;
inline constexpr std::uint32_t MAX_INPUT_ROWS = 10000;

struct SheetLayout {
  std::string_view name;
  std::array<std::string_view, 3> headers;  // the first `header_count` are used
  std::size_t header_count;
};

// In the order sheets are processed and listed in the result.
inline constexpr std::array<SheetLayout, 5> SHEET_LAYOUTS{{
    {"Columns", {"Column Type", "Length (mm)", "Width (mm)"}, 3},
    {"Beams", {"Beam Type", "Width (mm)", "Depth (mm)"}, 3},
    {"Floors", {"Floor Type", "Thickness (mm)"}, 2},
    {"Walls", {"Wall Type", "Thickness (mm)"}, 2},
    {"Ceilings", {"Ceiling Type", "Thickness (mm)"}, 2},
}};

struct WorkbookRow {
  std::uint32_t number = 0;                       // as the spreadsheet numbers it, from 1
  std::string name;                               // trimmed
  std::vector<std::optional<double>> dimensions;  // millimetres as typed, per dimension column
  std::vector<std::string> issues;
};

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookRow> rows;  // ascending number; empty when there is an error
  std::optional<std::string> error;
};

struct SheetRead {
  WorkbookSheet sheet;
  std::uint32_t rows_taken = 0;  // from the import's row budget
};

SheetRead read_workbook_sheet(Workbook& workbook, const SheetLayout& layout,
                              std::uint32_t remaining_rows);

// The row as a dynamic JSON value; its texts move into the value.
json::Value workbook_row_value(WorkbookRow&& row);
// Writes the sheet object, one row value at a time: a sheet of 10,000 rows never stands whole as
// one value tree, which would be built, written and freed far out of cache.
void write_workbook_sheet(json::Writer& out, WorkbookSheet&& sheet);

// Writes the answer to the request text `request`: the sheets object or an error object. The
// workbook's parts are parsed `chunk_bytes` at a time; the answer is the same for any size.
void import_element_workbook(const char* request, json::Writer& out,
                             std::size_t chunk_bytes = XML_CHUNK_BYTES);

}  // namespace velmo::element_workbook

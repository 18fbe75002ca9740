// An xlsx workbook read from memory: its sheet names in workbook order, its shared strings and
// cell formats, and the cells of one sheet streamed in stored order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_workbook/zip_archive.h"

namespace velmo::element_workbook {

// Inflated bytes handed to the XML parser at a time. Every part is read the same whatever the
// size; the tests shrink it to a byte to see that no state is lost between chunks.
inline constexpr std::size_t XML_CHUNK_BYTES = 64 * 1024;

// Shared strings as one text with end offsets: a part of many tiny strings stays compact.
class SharedStrings {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  std::string& text() { return text_; }
  // The text never passes the inflation limit, so 32-bit ends suffice.
  void end_string() { ends_.push_back(static_cast<std::uint32_t>(text_.size())); }

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

enum class CellKind { Empty, Text, SharedText, Float, Integer, Boolean, Error, DateTime };

struct CellValue {
  CellKind kind = CellKind::Empty;
  double number = 0;  // Float, Integer, and DateTime stored as a serial number
  bool boolean = false;
  std::string_view text;  // Text, SharedText, Error; valid until the next cell
};

inline bool cell_is_empty(const CellValue& v) { return v.kind == CellKind::Empty; }
// The number of an integer or float value.
inline bool cell_as_f64(const CellValue& v, double& out) {
  if (v.kind != CellKind::Float && v.kind != CellKind::Integer) return false;
  out = v.number;
  return true;
}

struct Cell {
  std::uint32_t row = 0;  // 0-based
  std::uint32_t column = 0;
  CellValue value;
  bool has_formula = false;  // its own formula or a share of one
};

class Workbook;

class SheetCellReader {
 public:
  enum class Step { Cell, End, Failure };
  ~SheetCellReader();
  // The next stored cell in `cell` (valid until the next call), the end, or a read failure.
  Step next_cell_with_formula(const Cell*& cell);

 private:
  friend class Workbook;
  struct Parse;
  explicit SheetCellReader(std::unique_ptr<Parse> parse);
  std::unique_ptr<Parse> parse_;
};

class Workbook {
 public:
  friend std::unique_ptr<Workbook> open_workbook(std::span<const unsigned char> bytes,
                                                 std::uint64_t inflate_limit,
                                                 std::size_t chunk_bytes);
  ~Workbook();

  // Every sheet the workbook lists, hidden ones included, in workbook order.
  const std::vector<std::string>& sheet_names() const { return sheet_names_; }
  // The cells of the first sheet named `name`, or null when its part cannot be opened. One
  // reader at a time: opening another ends the previous one.
  std::unique_ptr<SheetCellReader> sheet_cell_reader(std::string_view name);

 private:
  Workbook() = default;
  std::unique_ptr<ZipArchive> archive_;
  std::size_t chunk_bytes_ = XML_CHUNK_BYTES;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> sheet_ids_;  // per sheet, its relationship id
  // The workbook's relationships, resolved only for the sheets that are read: a workbook may
  // list very many.
  std::vector<std::pair<std::string, std::string>> relationship_targets_;
  SharedStrings shared_strings_;
  std::vector<bool> date_styles_;  // per cell format index
};

// The workbook in `bytes` (which must outlive it), or null when they hold none. At most
// `inflate_limit` bytes are inflated over the workbook's life, `chunk_bytes` at a time.
std::unique_ptr<Workbook> open_workbook(std::span<const unsigned char> bytes,
                                        std::uint64_t inflate_limit,
                                        std::size_t chunk_bytes = XML_CHUNK_BYTES);

}  // namespace velmo::element_workbook

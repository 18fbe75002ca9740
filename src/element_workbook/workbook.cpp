/*
 * Opens an .xlsx archive and hands out the cells of a sheet one at a time. open_workbook follows
 * the package's relationships from the root to the workbook part, then loads the sheet list,
 * shared strings and styles in full, each through a small handler that collects what the XML
 * parser reports. Sheets are different: sheet_cell_reader opens the entry, and
 * next_cell_with_formula parses another chunk only when the cells of the last one are used up. The
 * reader refers to the workbook's archive, shared strings and date styles, so the workbook must
 * outlive it.
 */
#include "element_workbook/workbook.h"

#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "element_workbook/escaped_text.h"
#include "element_workbook/number_formats.h"
#include "element_workbook/xml_parser.h"

namespace velmo::element_workbook {
namespace {

// Excel's grid: 1,048,576 rows and 16,384 columns.
constexpr std::uint32_t MAX_ROWS = 1u << 20;
constexpr std::uint32_t MAX_COLUMNS = 1u << 14;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Takes digits alone and the whole of `s`: a sign, a blank, trailing text as in "12a" or a value
// too large for the type is refused.
template <class Unsigned>
bool parse_unsigned(std::string_view s, Unsigned& out) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A cell's stored number: decimal digits with an optional sign, fraction and exponent. The
// words inf and nan, which the converter would take, are no stored numbers.
bool parse_number(std::string_view s, double& out) {
  // The first character after the minus decides, so "-5" and ".5" pass here while "inf", "-nan"
  // and "+5" do not.
  const std::size_t first = !s.empty() && s[0] == '-' ? 1 : 0;
  if (first >= s.size() || !((s[first] >= '0' && s[first] <= '9') || s[first] == '.')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // A number out of double's range, such as 1e999, sets ec and is refused as well.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "B12" as 0-based row 11, column 1.
bool parse_cell_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& column) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c < 'A' || c > 'Z') break;
    // Letters are base-26 digits from 1 to 26: "AB3" gives 1, then 1 * 26 + 2 = 28, so column 27,
    // and row 2.
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    // Tested at each letter, so that a long run of letters is refused before col can overflow.
    if (col > MAX_COLUMNS) return false;
  }
  std::uint32_t r = 0;
  if (i == 0 || !parse_unsigned(ref.substr(i), r) || r == 0 || r > MAX_ROWS) return false;
  row = r - 1;
  column = col - 1;
  return true;
}

// A part name from a relationship target: relative to the source part's folder unless it
// starts with a solidus, with "." and ".." segments resolved.
std::string resolve_target(std::string_view folder, std::string_view target) {
  // With folder "xl/worksheets/", the target "../styles.xml" becomes "xl/styles.xml";
  // "/xl/styles.xml" gives the same from any folder.
  std::string joined = !target.empty() && target[0] == '/'
                           ? std::string(target.substr(1))
                           : std::string(folder) + std::string(target);
  // These are views into `joined`, which must stay unchanged until the path is built.
  std::vector<std::string_view> segments;
  std::string_view rest(joined);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      // A ".." at the top has nothing to remove and is dropped.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string path;
  for (std::string_view segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

// Keeps the closing solidus, so that a relative target can be appended directly; a part at the top
// has an empty folder.
std::string_view folder_of(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty part name, which stands for
// the package itself, gives "_rels/.rels".
std::string relationships_part(std::string_view part) {
  const auto folder = folder_of(part);
  return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

struct Relationship {
  std::string id, type, target;
};

// Collects a part's relationships with their targets already resolved to part names, so `folder`
// must be set before the parse.
struct RelationshipsHandler final : XmlHandler {
  std::string folder;
  std::vector<Relationship> relationships;
  void start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    const char* mode = find_attribute(attributes, "TargetMode");
    // An external target lies outside the package, so there is no part to look up.
    if (mode != nullptr && std::string_view(mode) == "External") return;
    const char* id = find_attribute(attributes, "Id");
    const char* type = find_attribute(attributes, "Type");
    const char* target = find_attribute(attributes, "Target");
    if (id == nullptr || type == nullptr || target == nullptr) return fail();
    relationships.push_back({id, type, resolve_target(folder, target)});
  }
  void end(std::string_view) override {}
};

// Gives nullopt both for a part that is not in the archive and for one that fails to parse.
// open_workbook goes on without the root relationships but not without the workbook's.
std::optional<std::vector<Relationship>> read_relationships(ZipArchive& archive,
                                                            std::string_view part,
                                                            std::size_t chunk_bytes) {
  const ZipEntry* entry = archive.find(relationships_part(part));
  if (entry == nullptr) return std::nullopt;
  RelationshipsHandler handler;
  handler.folder = folder_of(part);
  if (!parse_entry(archive, *entry, handler, chunk_bytes)) return std::nullopt;
  return std::move(handler.relationships);
}

// Relationship types end alike in the transitional and the strict namespaces.
const Relationship* find_by_type(const std::vector<Relationship>& relationships,
                                 std::string_view suffix) {
  // The first match in file order wins; the pointer holds only as long as the vector does.
  for (const Relationship& r : relationships)
    if (ends_with(r.type, suffix)) return &r;
  return nullptr;
}

// names[i] and ids[i] belong to the same sheet, in file order.
struct WorkbookHandler final : XmlHandler {
  std::vector<std::string> names, ids;
  int sheets_depth = 0;
  void start(std::string_view name, const XML_Char** attributes) override {
    if (name == "sheets") ++sheets_depth;
    if (name != "sheet" || sheets_depth == 0) return;
    const char* sheet_name = find_attribute(attributes, "name");
    const char* id = find_attribute(attributes, "id");
    if (sheet_name == nullptr) return fail();
    names.emplace_back(sheet_name);
    // A sheet without an id still gets an entry, or the later ids would move to the wrong names.
    ids.emplace_back(id == nullptr ? "" : id);
  }
  void end(std::string_view name) override {
    if (name == "sheets") --sheets_depth;
  }
};

// Builds the string table directly in `out`: the runs of one <si> are appended to the same text,
// and its end tag closes the string.
struct SharedStringsHandler final : XmlHandler {
  SharedStrings& out;
  bool in_item = false, in_phonetic = false, capturing = false;
  std::size_t run_start = 0;  // where the text of the open <t> begins
  explicit SharedStringsHandler(SharedStrings& strings) : out(strings) {}
  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      in_item = true;
    } else if (name == "rPh") {
      in_phonetic = true;  // reading aids, not part of the text
    } else if (name == "t") {
      capturing = in_item && !in_phonetic;
      run_start = out.text().size();
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      in_item = false;
      // Called for an <si> without text too, since cells refer to strings by position and a
      // skipped one would shift the rest.
      out.end_string();
    } else if (name == "rPh") {
      in_phonetic = false;
    } else if (name == "t") {
      // Each run is escaped by itself.
      if (capturing) unescape_text(out.text(), run_start);
      capturing = false;
    }
  }
  // The parser may deliver one run in several pieces, which is why escapes are decoded at the end
  // tag, when the run is whole.
  void text(std::string_view s) override {
    if (capturing) out.text().append(s);
  }
};

// Collects separately which custom formats show dates and which format id each cell style has;
// open_workbook joins the two after the parse.
struct StylesHandler final : XmlHandler {
  std::map<std::uint32_t, bool> custom_is_date;
  std::vector<std::uint32_t> cell_format_ids;
  int cell_xfs_depth = 0;
  void start(std::string_view name, const XML_Char** attributes) override {
    if (name == "numFmt") {
      const char* id = find_attribute(attributes, "numFmtId");
      const char* code = find_attribute(attributes, "formatCode");
      std::uint32_t n = 0;
      if (id == nullptr || code == nullptr || !parse_unsigned(std::string_view(id), n))
        return fail();
      custom_is_date[n] = is_date_format_code(code);
    } else if (name == "cellXfs") {
      ++cell_xfs_depth;
    } else if (name == "xf" && cell_xfs_depth > 0) {
      // The order matters, since a cell's s attribute is an index into this list. The depth test
      // leaves out the xf elements of cellStyleXfs, which are numbered apart. Without a numFmtId
      // the id stays 0.
      const char* id = find_attribute(attributes, "numFmtId");
      std::uint32_t n = 0;
      if (id != nullptr && !parse_unsigned(std::string_view(id), n)) return fail();
      cell_format_ids.push_back(n);
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") --cell_xfs_depth;
  }
};

}  // namespace

// The sheet's parse, fed chunk by chunk as the reader asks for cells.
struct SheetCellReader::Parse final : XmlHandler {
  enum class Type { Number, Shared, Inline, Formula, Boolean, Error, Date };
  struct Pending {
    Cell cell;
    std::string text;
    bool own_text = false;  // the value's text is `text`
  };

  ZipArchive& archive;
  const SharedStrings& strings;
  const std::vector<bool>& date_styles;
  XmlParser parser;
  // Slots below `count` are finished cells, of which those below `next` have been handed out;
  // pending[count] is the cell being read. The slots stay allocated and are reused from chunk to
  // chunk.
  std::vector<Pending> pending;
  std::size_t count = 0, next = 0;
  bool ended = false, failed = false;

  // All are 0-based. next_row and next_column are the places for a row or cell that gives no
  // reference of its own.
  std::uint32_t row = 0, next_row = 0, next_column = 0;
  bool in_cell = false, in_inline = false, in_phonetic = false, capturing = false;
  bool has_value = false;
  std::size_t run_start = 0;  // where the text of the open <t> or <v> begins
  Type type = Type::Number;
  std::uint32_t style = 0;

  Parse(ZipArchive& a, const SharedStrings& s, const std::vector<bool>& d,
        std::size_t chunk_bytes)
      : archive(a), strings(s), date_styles(d), parser(*this, chunk_bytes) {}

  Pending& current() { return pending[count]; }

  void start(std::string_view name, const XML_Char** attributes) override {
    // Inside a cell, row and c elements are not looked at, and a formula's text passes uncaptured,
    // leaving just the flag.
    if (in_cell) {
      if (name == "f") {
        current().cell.has_formula = true;
      } else if (name == "v" && !in_inline) {
        capturing = true;
        has_value = true;
        current().text.clear();
        run_start = 0;
      } else if (name == "is") {
        in_inline = true;
        has_value = true;
        current().text.clear();
      } else if (name == "rPh") {
        in_phonetic = true;
      } else if (name == "t" && in_inline && !in_phonetic) {
        capturing = true;
        // Runs of rich inline text add up in one text; only the part from run_start on is decoded
        // at the end tag.
        run_start = current().text.size();
      }
      return;
    }
    if (name == "row")
      start_row(attributes);
    else if (name == "c")
      start_cell(attributes);
  }

  void start_row(const XML_Char** attributes) {
    const char* r = find_attribute(attributes, "r");
    std::uint32_t number = 0;
    if (r == nullptr) {
      row = next_row;
    } else {
      if (!parse_unsigned(std::string_view(r), number) || number == 0 || number > MAX_ROWS)
        return fail();
      row = number - 1;
    }
    next_row = row + 1;
    next_column = 0;
  }

  void start_cell(const XML_Char** attributes) {
    // A slot left from an earlier chunk still holds its old cell, so it is reset before use.
    if (count == pending.size()) pending.emplace_back();
    Pending& p = current();
    p.cell = Cell{};
    p.text.clear();
    p.own_text = false;
    // Without a reference the cell goes to the right of the last one: after B12 it lands on row
    // 11, column 2, which is C12.
    std::uint32_t r = row, c = next_column;
    if (const char* ref = find_attribute(attributes, "r")) {
      if (!parse_cell_reference(ref, r, c)) return fail();
    } else if (c >= MAX_COLUMNS) {
      return fail();
    }
    p.cell.row = r;
    p.cell.column = c;
    style = 0;
    if (const char* s = find_attribute(attributes, "s");
        s && !parse_unsigned(std::string_view(s), style))
      return fail();
    const char* t = find_attribute(attributes, "t");
    const std::string_view kind = t == nullptr ? "n" : t;
    if (kind == "n")
      type = Type::Number;
    else if (kind == "s")
      type = Type::Shared;
    else if (kind == "inlineStr")
      type = Type::Inline;
    else if (kind == "str")
      type = Type::Formula;
    else if (kind == "b")
      type = Type::Boolean;
    else if (kind == "e")
      type = Type::Error;
    else if (kind == "d")
      type = Type::Date;
    else
      return fail();
    // Set last, so that a cell refused above never counts as open.
    in_cell = true;
    has_value = false;
  }

  void end(std::string_view name) override {
    if (!in_cell) return;
    if (name == "v" || name == "t") {
      // Texts are escaped run by run; the other types' values are never escaped.
      if (capturing && (type == Type::Inline || type == Type::Formula))
        unescape_text(current().text, run_start);
      capturing = false;
    } else if (name == "rPh")
      in_phonetic = false;
    else if (name == "is")
      in_inline = false;
    else if (name == "c")
      end_cell();
  }

  void text(std::string_view s) override {
    if (capturing) current().text.append(s);
  }

  void end_cell() {
    in_cell = in_inline = in_phonetic = capturing = false;
    Pending& p = current();
    CellValue& v = p.cell.value;
    // The position follows the cell's own reference, which may name another row than the enclosing
    // row element.
    next_column = p.cell.column + 1;
    row = p.cell.row;
    next_row = row + 1;
    // Counted before the value is looked at, so that a cell without one is handed out too, with
    // its formula flag.
    ++count;
    // No value, or an empty <v/>, is the empty value of any type, formula or not.
    if (!has_value || p.text.empty()) return;
    switch (type) {
      case Type::Number:
        if (!parse_number(p.text, v.number)) return fail();
        // A style index beyond the list counts as no date; the number is kept either way.
        v.kind =
            style < date_styles.size() && date_styles[style] ? CellKind::DateTime : CellKind::Float;
        return;
      case Type::Shared: {
        std::size_t index = 0;
        // The shared strings are loaded in full before any sheet is read, so the index can be
        // checked here. The text comes from that table, so own_text stays false.
        if (!parse_unsigned(std::string_view(p.text), index) || index >= strings.size())
          return fail();
        v.kind = CellKind::SharedText;
        v.text = strings[index];
        return;
      }
      case Type::Inline:
      case Type::Formula:
        v.kind = CellKind::Text;
        p.own_text = true;
        return;
      case Type::Boolean:
        // Only the digits count; the word "true" fails the parse.
        if (p.text != "0" && p.text != "1") return fail();
        v.kind = CellKind::Boolean;
        v.boolean = p.text == "1";
        return;
      case Type::Error:
        v.kind = CellKind::Error;
        p.own_text = true;
        return;
      case Type::Date:
        v.kind = CellKind::DateTime;  // an ISO 8601 text; only its kind is used
        return;
    }
  }
};

SheetCellReader::SheetCellReader(std::unique_ptr<Parse> parse) : parse_(std::move(parse)) {}
// Defined here, where Parse is a complete type, as unique_ptr needs in order to delete it.
SheetCellReader::~SheetCellReader() = default;

SheetCellReader::Step SheetCellReader::next_cell_with_formula(const Cell*& cell) {
  Parse& p = *parse_;
  // Loops because a chunk may finish no cell at all, for example when it lies within one long
  // text.
  while (p.next == p.count) {
    if (p.failed) return Step::Failure;
    // Asked only once the list is used up, so that the last chunk's cells go out before End.
    if (p.ended) return Step::End;
    // The cell that is still open moves to the front with what was read of it, so that it
    // goes on in the next chunk.
    if (p.in_cell && p.count != 0) std::swap(p.pending[0], p.pending[p.count]);
    // With five cells finished and a sixth open in pending[5], the swap puts the sixth in
    // pending[0], where current() finds it once count is 0. run_start is an offset, so it still
    // fits the moved text.
    p.next = p.count = 0;
    if (!p.parser.parse_next_chunk(p.archive, p.ended)) {
      p.failed = true;
      return Step::Failure;
    }
  }
  Parse::Pending& pending = p.pending[p.next++];
  // Set only now: the pending cells' texts move while the list grows.
  if (pending.own_text) pending.cell.value.text = pending.text;
  // Points into `pending`, so it holds only until the next call, which may reuse or move the slot.
  cell = &pending.cell;
  return Step::Cell;
}

std::unique_ptr<Workbook> open_workbook(std::span<const unsigned char> bytes,
                                        std::uint64_t inflate_limit, std::size_t chunk_bytes) {
  std::unique_ptr<Workbook> workbook(new Workbook());
  workbook->chunk_bytes_ = chunk_bytes;
  workbook->archive_ = open_zip_archive(bytes, inflate_limit);
  if (!workbook->archive_) return nullptr;
  ZipArchive& archive = *workbook->archive_;

  std::string workbook_part = "xl/workbook.xml";
  // The usual part name stays in force unless the root relationships name another. The target is
  // copied because `root` ends with this block.
  if (const auto root = read_relationships(archive, "", chunk_bytes)) {
    if (const Relationship* r = find_by_type(*root, "/officeDocument")) workbook_part = r->target;
  }
  const ZipEntry* entry = archive.find(workbook_part);
  if (entry == nullptr) return nullptr;
  WorkbookHandler sheets;
  if (!parse_entry(archive, *entry, sheets, chunk_bytes)) return nullptr;
  const auto relationships = read_relationships(archive, workbook_part, chunk_bytes);
  if (!relationships) return nullptr;

  workbook->sheet_names_ = std::move(sheets.names);
  workbook->sheet_ids_ = std::move(sheets.ids);
  // Copied, since `relationships` ends with this function while sheets are looked up later.
  for (const Relationship& r : *relationships)
    workbook->relationship_targets_.emplace_back(r.id, r.target);

  // A workbook may do without shared strings or styles, but a relationship to a part that is
  // absent or does not parse fails the opening.
  if (const Relationship* r = find_by_type(*relationships, "/sharedStrings")) {
    const ZipEntry* strings = archive.find(r->target);
    SharedStringsHandler handler(workbook->shared_strings_);
    if (strings == nullptr || !parse_entry(archive, *strings, handler, chunk_bytes)) return nullptr;
  }
  if (const Relationship* r = find_by_type(*relationships, "/styles")) {
    const ZipEntry* styles = archive.find(r->target);
    StylesHandler handler;
    if (styles == nullptr || !parse_entry(archive, *styles, handler, chunk_bytes)) return nullptr;
    // One flag per cell style, in index order. A custom format takes precedence over the built-in
    // meaning of its id.
    for (std::uint32_t id : handler.cell_format_ids) {
      const auto custom = handler.custom_is_date.find(id);
      workbook->date_styles_.push_back(
          custom != handler.custom_is_date.end() ? custom->second : is_date_format_id(id));
    }
  }
  return workbook;
}

Workbook::~Workbook() = default;

// Gives nullptr alike for an unknown name, a sheet with no matching relationship, and a part that
// is absent or cannot be opened. Names compare byte for byte, and the first match decides.
std::unique_ptr<SheetCellReader> Workbook::sheet_cell_reader(std::string_view name) {
  for (std::size_t i = 0; i < sheet_names_.size(); ++i) {
    if (sheet_names_[i] != name) continue;
    const ZipEntry* entry = nullptr;
    for (const auto& [id, target] : relationship_targets_)
      if (id == sheet_ids_[i]) {
        entry = archive_->find(target);
        break;
      }
    if (entry == nullptr || !archive_->open_entry(*entry)) return nullptr;
    // The entry is already open on the archive at this point, which the reader relies on:
    // parse_next_chunk is handed the archive and not the entry.
    auto parse = std::make_unique<SheetCellReader::Parse>(*archive_, shared_strings_,
                                                          date_styles_, chunk_bytes_);
    return std::unique_ptr<SheetCellReader>(new SheetCellReader(std::move(parse)));
  }
  return nullptr;
}

}  // namespace velmo::element_workbook

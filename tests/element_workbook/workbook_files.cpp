/*
 * Builds test workbooks on disk, either as zip archives of hand-written XML or through
 * libxlsxwriter, and runs the import on them. For the first way, workbook_parts turns sheet XML
 * into a list of parts, which a test may damage before write_zip stores it. import_workbook takes
 * the answer of the exported function, then repeats the import in small chunks and compares.
 * Trouble while building a workbook throws, whereas differing answers are recorded as test
 * failures and let the test go on.
 */
#include "workbook_files.h"

#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "element_workbook/element_workbook.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::element_workbook::testing {
namespace {

// Compresses for the raw mode of write_zip, where minizip expects data that is already deflated.
// The negative window size leaves out the zlib header and checksum, which a zip entry does not
// have.
std::string raw_deflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Room for the worst case lets a single deflate call with Z_FINISH reach Z_STREAM_END. The spare
  // bytes are cut off afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Other characters, control characters included, pass through unchanged. That suits paths, whose
// backslashes on Windows must be doubled.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipPart>& parts) {
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) throw std::runtime_error("zipOpen64");
  for (const ZipPart& part : parts) {
    zip_fileinfo info{};
    // A false size needs minizip's raw mode: there the caller supplies the size and checksum at
    // closing, while otherwise minizip records what it measured itself.
    const bool raw = part.recorded_size.has_value();
    const int method = part.stored ? 0 : Z_DEFLATED;
    // The 8 for `data_descriptor` is bit 3 of the entry's flags. The last argument asks for zip64
    // fields when the recorded size does not fit in 32 bits.
    if (zipOpenNewFileInZip4_64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                method, Z_BEST_SPEED, raw ? 1 : 0, -MAX_WBITS, 8,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0, part.data_descriptor ? 8 : 0,
                                raw && *part.recorded_size >= 0xffffffffu) != ZIP_OK)
      throw std::runtime_error("zipOpenNewFileInZip4_64");
    // In raw mode the bytes go in as given, so they are deflated here unless the entry is stored.
    // Otherwise minizip compresses them.
    const std::string data = raw && !part.stored ? raw_deflate(part.data) : part.data;
    if (zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK)
      throw std::runtime_error("zipWriteInFileInZip");
    // Taken over the uncompressed data, as the zip format wants, so that in raw mode the recorded
    // size alone can be wrong.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(part.data.data()),
                            static_cast<uInt>(part.data.size()));
    if ((raw ? zipCloseFileInZipRaw64(zip, *part.recorded_size, crc) : zipCloseFileInZip(zip)) !=
        ZIP_OK)
      throw std::runtime_error("zipCloseFileInZip");
  }
  if (zipClose(zip, nullptr) != ZIP_OK) throw std::runtime_error("zipClose");
}

// Sheet i becomes sheet<i+1>.xml with id rId<i+1>, so the second sheet is
// "xl/worksheets/sheet2.xml", a name tests use to find it. Names and cells are pasted in
// unescaped, which lets a test pass malformed XML through.
std::vector<ZipPart> workbook_parts(const std::vector<SheetXml>& sheets,
                                    const std::string& shared_strings, const std::string& styles) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main +
                         "\" xmlns:r=\"" + rel + "\"><sheets>";
  std::string relationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<ZipPart> parts;
  parts.push_back({"[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
  parts.push_back({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                       rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook +=
        "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                     "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet xmlns=\"" + main +
                                                             "\"><sheetData>" + sheets[i].cells +
                                                             "</sheetData></worksheet>"});
  }
  if (!shared_strings.empty()) {
    // Letters instead of digits keep these ids apart from the numbered ones of the sheets.
    relationships += "<Relationship Id=\"rIdS\" Type=\"" + rel +
                     "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.push_back({"xl/sharedStrings.xml", shared_strings});
  }
  if (!styles.empty()) {
    // This target is an absolute path in the package while the others are relative to xl/, so both
    // forms are exercised.
    relationships +=
        "<Relationship Id=\"rIdY\" Type=\"" + rel + "/styles\" Target=\"/xl/styles.xml\"/>";
    parts.push_back({"xl/styles.xml", styles});
  }
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", relationships + "</Relationships>"});
  return parts;
}

// `text` is not escaped: a test can put an entity in it, and must escape a literal "&" or "<"
// itself.
std::string text_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The number is given as text, so a test controls its exact spelling.
std::string number_cell(const std::string& ref, const std::string& number) {
  return "<c r=\"" + ref + "\"><v>" + number + "</v></c>";
}

// Rows carry no number, so the first entry is row 1 and the references inside the cells must agree
// with that.
std::string rows_xml(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += "<row>" + row + "</row>";
  return out;
}

void write_xlsx(const std::filesystem::path& path, const std::function<void(lxw_workbook*)>& fill) {
  lxw_workbook* workbook = workbook_new(path.string().c_str());
  if (workbook == nullptr) throw std::runtime_error("workbook_new");
  // All content must be added here: libxlsxwriter writes the file in workbook_close, which also
  // frees the workbook and its sheets.
  fill(workbook);
  if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("workbook_close");
}

lxw_worksheet* add_sheet(lxw_workbook* workbook, const std::string& name,
                         const std::vector<std::vector<CellInput>>& rows) {
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      // A monostate matches neither branch, so no cell is written.
      if (const auto* s = std::get_if<std::string>(&rows[r][c]))
        worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
      else if (const auto* d = std::get_if<double>(&rows[r][c]))
        worksheet_write_number(sheet, row, col, *d, nullptr);
    }
  return sheet;
}

// `dimensions` and `issues` are array contents, with commas and quotation marks in place:
// "null,null" stands for two dimensions.
std::string row_json(int number, const std::string& name, const std::string& dimensions,
                     const std::string& issues) {
  return "{\"dimensions\":[" + dimensions + "],\"issues\":[" + issues + "],\"name\":\"" + name +
         "\",\"number\":" + std::to_string(number) + "}";
}

// An empty `error` becomes null, the mark of a sheet that was read.
std::string sheet_json(const std::string& name, const std::string& rows, const std::string& error) {
  return "{\"error\":" + (error.empty() ? std::string("null") : "\"" + error + "\"") +
         ",\"name\":\"" + name + "\",\"rows\":[" + rows + "]}";
}

namespace {

// Copies the text before freeing the result, which this function takes over from its caller.
std::string taken_result(char* result) {
  std::string text = result != nullptr ? result : "(null)";
  velmo_element_workbook_free(result);
  return text;
}

}  // namespace

std::string import_request(const char* request) {
  return taken_result(velmo_element_workbook(request));
}

// The exported function takes no chunk size, so this runs the import itself through
// run_text_export.
std::string import_in_chunks(const std::string& request, std::size_t chunk_bytes) {
  return taken_result(run_text_export(
      request.c_str(),
      [&](const char* text, json::Writer& out) { import_element_workbook(text, out, chunk_bytes); },
      0));
}

std::string import_workbook(const std::filesystem::path& path) {
  const std::string request = json_string(path.string());
  const std::string answer = import_request(request.c_str());
  for (std::size_t chunk_bytes : kChunkSizes)
    expect_same_text(import_in_chunks(request, chunk_bytes), answer,
                     path.string() + " parsed in chunks of " + std::to_string(chunk_bytes));
  return answer;
}

void expect_same_text(const std::string& actual, const std::string& expected,
                      const std::string& what) {
  if (actual == expected) return;
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  // The search stops at the end of the shorter text, so `from` never exceeds either length. If
  // `actual` is merely cut short, its excerpt is empty and the other shows what is lacking.
  const auto from = static_cast<std::size_t>(at.first - actual.begin());
  ADD_FAILURE() << what << ": from byte " << from << " the text is\n"
                << actual.substr(from, 160) << "\nnot\n"
                << expected.substr(from, 160);
}

}  // namespace velmo::element_workbook::testing

// Streaming XML over archive entries, with expat. An xlsx part never needs a document type
// declaration, so one makes the part unreadable; entities are never expanded beyond the five
// predefined ones.
#pragma once

#include <expat.h>

#include <cstddef>
#include <exception>
#include <string_view>

#include "element_workbook/zip_archive.h"

namespace velmo::element_workbook {

// Receives elements by their local name: prefixes are dropped, since writers differ in the
// prefixes (and in the namespace versions) they give the same elements.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}

 protected:
  // Ends the parse as a failure: the part does not hold what it should.
  void fail() { XML_StopParser(parser_, XML_FALSE); }

 private:
  friend class XmlParser;
  friend struct XmlCallbacks;
  XML_Parser parser_ = nullptr;
  // An exception raised by a handler, held until the parse has returned: one that unwinds
  // through expat leaves the parser's blocks unreleasable.
  std::exception_ptr error_;
};

class XmlParser {
 public:
  // `chunk_bytes` inflated bytes are handed to expat at a time.
  XmlParser(XmlHandler& handler, std::size_t chunk_bytes);
  ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Inflates the next chunk of the archive's open entry straight into the parser's buffer and
  // parses it; `ended` tells when the entry's end has been parsed. False once the entry cannot
  // be inflated, or its text is malformed, declares a document type or a handler failed.
  bool parse_next_chunk(ZipArchive& archive, bool& ended);

 private:
  XML_Parser parser_;
  XmlHandler& handler_;
  int chunk_bytes_;
  bool failed_ = false;
};

// The local part of a qualified name.
inline std::string_view local_name(const XML_Char* name) {
  // One pass: every element and attribute name of a sheet comes through here.
  const XML_Char* start = name;
  const XML_Char* p = name;
  for (; *p != '\0'; ++p)
    if (*p == ':') start = p + 1;
  return {start, static_cast<std::size_t>(p - start)};
}

// The value of the attribute with local name `name`, or null.
const XML_Char* find_attribute(const XML_Char** attributes, std::string_view name);

// Parses the whole of `entry` with `handler`; false when it cannot be inflated or parsed.
bool parse_entry(ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                 std::size_t chunk_bytes);

}  // namespace velmo::element_workbook

/*
 * Pulls inflated bytes from the archive's open entry into expat and passes the resulting events to
 * an XmlHandler under local names. parse_entry runs a whole part through it, while a caller that
 * wants to stop between chunks drives parse_next_chunk itself. A failure raised inside a callback
 * stops expat first and surfaces only after expat has returned.
 */
#include "element_workbook/xml_parser.h"

#include <new>

namespace velmo::element_workbook {

// Handlers receive the parser (so the doctype handler can stop it) and find the handler object
// as its user data. No exception leaves them.
struct XmlCallbacks {
  template <class Call>
  static void guarded(void* parser, Call&& call) {
    auto& handler = *static_cast<XmlHandler*>(XML_GetUserData(static_cast<XML_Parser>(parser)));
    try {
      call(handler);
    } catch (...) {
      handler.error_ = std::current_exception();
      XML_StopParser(static_cast<XML_Parser>(parser), XML_FALSE);
    }
  }
  static void XMLCALL start(void* parser, const XML_Char* name, const XML_Char** attributes) {
    guarded(parser, [&](XmlHandler& h) { h.start(local_name(name), attributes); });
  }
  static void XMLCALL end(void* parser, const XML_Char* name) {
    guarded(parser, [&](XmlHandler& h) { h.end(local_name(name)); });
  }
  static void XMLCALL text(void* parser, const XML_Char* s, int length) {
    guarded(parser, [&](XmlHandler& h) { h.text({s, static_cast<std::size_t>(length)}); });
  }
  static void XMLCALL doctype(void* parser, const XML_Char*, const XML_Char*, const XML_Char*,
                              int) {
    // No exception is stored here, so the stop shows up as a plain false from parse_next_chunk.
    XML_StopParser(static_cast<XML_Parser>(parser), XML_FALSE);
  }
};

XmlParser::XmlParser(XmlHandler& handler, std::size_t chunk_bytes)
    : parser_(XML_ParserCreate(nullptr)),
      handler_(handler),
      chunk_bytes_(static_cast<int>(chunk_bytes)) {
  if (parser_ == nullptr) throw std::bad_alloc();
  handler.parser_ = parser_;
  XML_SetUserData(parser_, &handler);
  XML_UseParserAsHandlerArg(parser_);
  XML_SetElementHandler(parser_, XmlCallbacks::start, XmlCallbacks::end);
  XML_SetCharacterDataHandler(parser_, XmlCallbacks::text);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetStartDoctypeDeclHandler(parser_, XmlCallbacks::doctype);
}

XmlParser::~XmlParser() { XML_ParserFree(parser_); }

bool XmlParser::parse_next_chunk(ZipArchive& archive, bool& ended) {
  if (failed_) return false;
  void* buffer = XML_GetBuffer(parser_, chunk_bytes_);
  if (buffer == nullptr) throw std::bad_alloc();
  const std::ptrdiff_t n =
      archive.read_entry(static_cast<char*>(buffer), static_cast<std::size_t>(chunk_bytes_));
  // A read of 0 bytes is still parsed, as the final call, so that expat reports elements left
  // open; an empty entry fails there too. A 100 KiB entry in full 64 KiB chunks takes three calls:
  // 65536, 34816 and 0 bytes. failed_ is set before anything is thrown, so later calls return
  // false.
  failed_ = n < 0 || XML_ParseBuffer(parser_, static_cast<int>(n), n == 0) != XML_STATUS_OK;
  if (handler_.error_) std::rethrow_exception(handler_.error_);
  // Exhausted memory is an internal failure, not a damaged part.
  if (failed_ && n >= 0 && XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  ended = n == 0;
  return !failed_;
}

const XML_Char* find_attribute(const XML_Char** attributes, std::string_view name) {
  // Expat lists names and values alternately up to a null name. With prefixes ignored, "id"
  // matches "r:id" as well, and the first match wins.
  for (; attributes[0] != nullptr; attributes += 2)
    if (local_name(attributes[0]) == name) return attributes[1];
  return nullptr;
}

bool parse_entry(ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                 std::size_t chunk_bytes) {
  if (!archive.open_entry(entry)) return false;
  XmlParser parser(handler, chunk_bytes);
  // On false the handler may already have taken in elements from earlier chunks.
  for (bool ended = false; !ended;)
    if (!parser.parse_next_chunk(archive, ended)) return false;
  return true;
}

}  // namespace velmo::element_workbook

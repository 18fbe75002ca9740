#include "element_workbook/xml_parser.h"

#include <new>

namespace velmo::element_workbook {
namespace {

// Handlers receive the parser (so the doctype handler can stop it) and find the handler object
// as its user data.
XmlHandler& handler_of(void* parser) {
  return *static_cast<XmlHandler*>(XML_GetUserData(static_cast<XML_Parser>(parser)));
}

void XMLCALL on_start(void* parser, const XML_Char* name, const XML_Char** attributes) {
  handler_of(parser).start(local_name(name), attributes);
}

void XMLCALL on_end(void* parser, const XML_Char* name) {
  handler_of(parser).end(local_name(name));
}

void XMLCALL on_text(void* parser, const XML_Char* s, int length) {
  handler_of(parser).text({s, static_cast<std::size_t>(length)});
}

void XMLCALL on_doctype(void* parser, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  XML_StopParser(static_cast<XML_Parser>(parser), XML_FALSE);
}

}  // namespace

XmlParser::XmlParser(XmlHandler& handler) : parser_(XML_ParserCreate(nullptr)) {
  if (parser_ == nullptr) throw std::bad_alloc();
  handler.parser_ = parser_;
  XML_SetUserData(parser_, &handler);
  XML_UseParserAsHandlerArg(parser_);
  XML_SetElementHandler(parser_, on_start, on_end);
  XML_SetCharacterDataHandler(parser_, on_text);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetStartDoctypeDeclHandler(parser_, on_doctype);
}

XmlParser::~XmlParser() { XML_ParserFree(parser_); }

bool XmlParser::parse_next_chunk(ZipArchive& archive, bool& ended) {
  if (failed_) return false;
  void* buffer = XML_GetBuffer(parser_, static_cast<int>(XML_CHUNK_BYTES));
  if (buffer == nullptr) throw std::bad_alloc();
  const std::ptrdiff_t n = archive.read_entry(static_cast<char*>(buffer), XML_CHUNK_BYTES);
  failed_ = n < 0 || XML_ParseBuffer(parser_, static_cast<int>(n), n == 0) != XML_STATUS_OK;
  // Exhausted memory is an internal failure, not a damaged part.
  if (failed_ && n >= 0 && XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  ended = n == 0;
  return !failed_;
}

const XML_Char* find_attribute(const XML_Char** attributes, std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2)
    if (local_name(attributes[0]) == name) return attributes[1];
  return nullptr;
}

bool parse_entry(ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler) {
  if (!archive.open_entry(entry)) return false;
  XmlParser parser(handler);
  for (bool ended = false; !ended;)
    if (!parser.parse_next_chunk(archive, ended)) return false;
  return true;
}

}  // namespace velmo::element_workbook

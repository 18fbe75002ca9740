// The frame shared by every text export: argument check, failure guard, JSON result hand-over.
#pragma once

#include <cstddef>

#include "platform/failure.h"
#include "text_export/json_reader.h"
#include "text_export/json_writer.h"

namespace velmo {

// Reads one value of a request type from `text` with `read(reader)`; throws json::ReadError
// when the text is not one such value. `read` may run twice: a text holding a number the
// tokenizer refuses is read again over the whole token list, once it has come to that number.
template <class Read>
auto parse_json(const char* text, json::DepthRule rule, Read&& read) {
  auto read_whole = [&](json::Reader& reader) {
    auto value = read(reader);
    if (!reader.at_end()) json::read_error();
    return value;
  };
  try {
    json::Reader reader(text, rule);
    return read_whole(reader);
  } catch (const json::NumberBeyondRange&) {
  }
  const json::Tokens tokens = json::Tokens::tokenize_converting_numbers(text, rule);
  json::Reader reader(tokens);
  return read_whole(reader);
}

// Runs one text export. `body(text, writer)` reads the request, computes and writes the result;
// a read error anywhere gives null, any other failure is reported and gives null. Everything the
// request allocated is released on every path; only the returned text outlives the call.
template <class Body>
char* run_text_export(const char* text, Body&& body,
                      std::size_t initial_capacity = json::RESULT_BUFFER_CAPACITY) noexcept {
  if (text == nullptr) return nullptr;
  return run_guarded<char*>(nullptr, [&]() -> char* {
    try {
      json::ResultBuffer buffer(initial_capacity);
      json::Writer writer(buffer);
      body(text, writer);
      return buffer.release_as_c_string();
    } catch (const json::ReadError&) {
      return nullptr;
    }
  });
}

}  // namespace velmo

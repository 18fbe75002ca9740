// Whether a text reads as a request, for tables of texts that must or must not.
#pragma once

#include "text_export/frame.h"

namespace velmo::test {

template <class Read>
bool reads(const char* text, json::DepthRule rule, Read&& read) {
  try {
    parse_json(text, rule, read);
    return true;
  } catch (const json::ReadError&) {
    return false;
  }
}

}  // namespace velmo::test

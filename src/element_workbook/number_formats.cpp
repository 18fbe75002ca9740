/*
 * Tells whether a cell format turns a number into a point in time or a span: built-in ids go
 * through a table of ranges, custom codes through one left-to-right scan that stops at the first
 * date or time letter.
 */
#include "element_workbook/number_formats.h"

namespace velmo::element_workbook {

bool is_date_format_id(std::uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// [h], [hh], [m], [ss]: elapsed hours, minutes or seconds.
bool is_elapsed_bracket(std::string_view inside) {
  // Guards the read of inside[0] for a code that holds "[]".
  if (inside.empty()) return false;
  const char c = lower(inside[0]);
  if (c != 'h' && c != 'm' && c != 's') return false;
  for (char d : inside)
    if (lower(d) != c) return false;
  return true;
}

}  // namespace

bool is_date_format_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    switch (c) {
      case '"': {
        const auto close = code.find('"', i + 1);
        // An unclosed quote makes the rest of the code literal, and a date letter ahead of it
        // would have returned already.
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is literal, a width or a filler
        break;
      case '[': {
        const auto close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        if (is_elapsed_bracket(code.substr(i + 1, close - i - 1))) return true;
        // Skips the whole bracket, since the d in [Red] would otherwise count as a day.
        i = close;
        break;
      }
      default:
        switch (lower(c)) {
          case 'y':
          case 'm':
          case 'd':
          case 'h':
          case 's':
            return true;
          default:
            break;
        }
    }
  }
  return false;
}

}  // namespace velmo::element_workbook

// The escapes that xlsx writers put into cell and shared-string text for characters XML cannot
// carry: _xHHHH_, one UTF-16 code unit in four hexadecimal digits.
#pragma once

#include <cstddef>
#include <string>

namespace velmo::element_workbook {

// Decodes the escapes in `text` from byte `from` on, in place (the text only shrinks). _x005F_
// stands for the underscore itself, so "_x005F_x0041_" reads "_x0041_"; a surrogate pair in two
// escapes is one character, and a lone surrogate becomes U+FFFD.
void unescape_text(std::string& text, std::size_t from);

}  // namespace velmo::element_workbook

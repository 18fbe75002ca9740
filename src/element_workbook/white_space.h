// Trimming of user-typed cell text.
#pragma once

#include <string_view>

namespace velmo::element_workbook {

// `text` (UTF-8) without the Unicode White_Space characters at either end: ASCII blanks and
// line breaks, but also no-break spaces, the typographic spaces and the ideographic space that
// text pasted into a cell often brings along.
std::string_view trim_white_space(std::string_view text);

}  // namespace velmo::element_workbook

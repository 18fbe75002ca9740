// Which cell number formats show a date, a time or a duration.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmo::element_workbook {

// The built-in formats with these ids are dates, times or durations (ids 27 to 36 and 50 to 58
// are the East Asian date formats).
bool is_date_format_id(std::uint32_t id);

// A custom format code is a date, time or duration when, outside quoted text, escaped and
// filler characters and bracketed colours, conditions and locales, it holds a date or time
// letter, or when it holds an elapsed-time bracket such as [h] or [mm].
bool is_date_format_code(std::string_view code);

}  // namespace velmo::element_workbook

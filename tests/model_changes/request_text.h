// Request texts for the tests: valid elements with chosen members replaced, left out or added.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "velmo_core.h"

namespace velmo::model_changes::testing {

// The change request's answer as text, "(null)" for NULL.
inline std::string run(const std::string& request) {
  char* result = velmo_changes_request(request.c_str());
  if (result == nullptr) return "(null)";
  std::string text(result);
  velmo_changes_free(result);
  return text;
}

using Members = std::initializer_list<std::pair<const char*, std::string>>;

// A valid element. A member of `members` replaces the default of that key, or leaves it out when
// its value is empty; other keys are added in their order. `raw` is appended as it stands.
inline std::string element(Members members = {}, const std::string& raw = "") {
  static const std::pair<const char*, const char*> defaults[] = {
      {"uid", R"("u")"}, {"id", R"("1")"},  {"cat", R"("c")"},    {"kind", R"("k")"},
      {"meta", "{}"},    {"lengths", "{}"}, {"angles", "{}"},     {"frame", "0"},
      {"mesh", "[]"}};
  std::string out = "{";
  auto add = [&](const std::string& key, const std::string& value) {
    if (value.empty()) return;
    if (out.size() > 1) out += ',';
    out += '"' + key + "\":" + value;
  };
  auto given = [&](const std::string& key) -> const std::string* {
    for (const auto& [k, v] : members)
      if (key == k) return &v;
    return nullptr;
  };
  for (const auto& [k, v] : defaults) {
    const std::string* g = given(k);
    add(k, g ? *g : v);
  }
  for (const auto& [k, v] : members) {
    bool is_default = false;
    for (const auto& d : defaults) is_default = is_default || std::string(d.first) == k;
    if (!is_default) add(k, v);
  }
  if (!raw.empty()) out += "," + raw;
  return out + "}";
}

inline std::string compare_request(const std::string& before, const std::string& after = "") {
  return R"({"action":"compare","before":[)" + before + R"(],"after":[)" + after + "]}";
}

}  // namespace velmo::model_changes::testing

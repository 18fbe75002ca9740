// The export names the public header declares, read from the header itself.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace velmo::test {

inline std::set<std::string> declared_exports() {
  std::ifstream header(std::string(VELMO_SOURCE_DIR) + "/include/velmo_core.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string h = text.str();
  std::set<std::string> declared;
  // Each declaration: VELMO_API, a return type, then the name right before its parenthesis.
  for (std::size_t at = h.find("VELMO_API "); at != std::string::npos; at = h.find("VELMO_API ", at + 1)) {
    const std::size_t paren = h.find('(', at);
    std::size_t begin = h.rfind("velmo_", paren);
    if (paren == std::string::npos || begin == std::string::npos || begin < at) continue;
    declared.insert(h.substr(begin, paren - begin));
  }
  return declared;
}

}  // namespace velmo::test

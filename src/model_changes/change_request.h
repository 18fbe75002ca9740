// The change request: an action tag and two states of a model, before and after.
#pragma once

#include <variant>
#include <vector>

#include "model_changes/change_records.h"
#include "text_export/json_reader.h"

namespace velmo::model_changes {

enum class RequestAction { Compare, Scene };

struct CompareRequest {
  std::vector<Element> before;
  std::vector<Element> after;
};

struct SceneRequest {
  std::vector<MeshItem> before;
  std::vector<MeshItem> after;
};

using Request = std::variant<CompareRequest, SceneRequest>;

// The action member's value: "compare" or "scene", exactly.
RequestAction request_action_from_str(json::Reader& r);

// Reads the whole request text: {"action", "before", "after"} in any order, or
// [action, before, after]. Every nesting level of the text counts, also in members no record
// reads. Throws json::ReadError.
Request read_request(const char* text);

}  // namespace velmo::model_changes

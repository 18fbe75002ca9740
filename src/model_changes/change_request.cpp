#include "model_changes/change_request.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "model_changes/compare.h"
#include "model_changes/scene.h"
#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

namespace velmo::model_changes {

using json::Reader;
using json::Token;

RequestAction request_action_from_str(Reader& r) {
  const std::string_view action = r.string();
  if (action == "compare") return RequestAction::Compare;
  if (action == "scene") return RequestAction::Scene;
  json::read_error();
}

namespace {

// Reads one of the two lists as the action's records.
void read_list(Reader& r, RequestAction action, Request& request, bool before) {
  if (action == RequestAction::Compare) {
    auto& req = std::get<CompareRequest>(request);
    (before ? req.before : req.after) = read_element_list(r);
  } else {
    auto& req = std::get<SceneRequest>(request);
    (before ? req.before : req.after) = read_mesh_item_list(r);
  }
}

Request empty_request(RequestAction action) {
  if (action == RequestAction::Compare) return CompareRequest{};
  return SceneRequest{};
}

// The object form. A list that stands before "action" can only be read once the action is known:
// it is skipped and read afterwards from its place in the token list, which is then kept whole.
Request read_object_form(Reader& r) {
  std::optional<RequestAction> action;
  std::optional<Request> request;
  bool seen[2] = {false, false};
  std::optional<Reader::Position> deferred[2];
  r.begin_object();
  std::string_view key;
  while (r.next_key(key)) {
    if (key == "action") {
      if (action) json::read_error();
      action = request_action_from_str(r);
      request = empty_request(*action);
      continue;
    }
    const int side = key == "before" ? 0 : key == "after" ? 1 : -1;
    if (side < 0) {
      r.skip_value();
      continue;
    }
    if (seen[side]) json::read_error();
    seen[side] = true;
    if (request) {
      read_list(r, *action, *request, side == 0);
    } else {
      deferred[side] = r.position();
      r.skip_value();
    }
  }
  if (!action || !seen[0] || !seen[1]) json::read_error();
  const Reader::Position end = r.position();
  for (int side : {0, 1}) {
    if (!deferred[side]) continue;
    r.seek(*deferred[side]);
    read_list(r, *action, *request, side == 0);
  }
  r.seek(end);
  return std::move(*request);
}

Request read_array_form(Reader& r) {
  r.begin_array();
  if (r.peek() == Token::EndArray) json::read_error();
  const RequestAction action = request_action_from_str(r);
  Request request = empty_request(action);
  for (bool before : {true, false}) {
    if (r.peek() == Token::EndArray) json::read_error();
    read_list(r, action, request, before);
  }
  if (!r.end_array()) json::read_error();
  return request;
}

}  // namespace

Request read_request(const char* text) {
  return parse_json(text, json::DepthRule::EveryLevel, [](Reader& r) {
    Request request = r.peek() == Token::BeginArray ? read_array_form(r) : read_object_form(r);
    // Every member is held as a generic value, numbers as doubles, before any record reads it,
    // so a number beyond the double range refuses the request wherever it stands.
    if (!r.at_end() || r.any_number_too_large()) json::read_error();
    return request;
  });
}

}  // namespace velmo::model_changes

extern "C" VELMO_API char* velmo_changes_request(const char* request_json) {
  using namespace velmo;
  return run_text_export(request_json, [](const char* text, json::Writer& out) {
    const model_changes::Request request = model_changes::read_request(text);
    if (const auto* compare = std::get_if<model_changes::CompareRequest>(&request)) {
      json::write_value(out, model_changes::compare_states(compare->before, compare->after));
      return;
    }
    const auto& scene = std::get<model_changes::SceneRequest>(request);
    model_changes::write_scene_result(out, model_changes::build_scene(scene.before, scene.after));
  });
}

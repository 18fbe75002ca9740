// The "compare" action: pairs the elements of two model states by uid and reports what was
// added, deleted and modified, field by field.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/units.h"
#include "model_changes/change_records.h"
#include "text_export/json_value.h"

namespace velmo::model_changes {

// A millimetre is the tolerance of lengths, positions and profile points, and the divisor that
// reports feet as millimetres.
using geometry::DEGREES_PER_RADIAN;
using geometry::MM_IN_FEET;
// A tenth of a degree in radians.
inline constexpr double CHANGE_ANGLE_TOL = 0.0017453292519943296;

struct ReferencePair {
  std::string_view reference;
  std::string_view display;
};
inline constexpr ReferencePair REFERENCE_PAIRS[] = {
    {"_type", "Type"}, {"_level", "Level"}, {"_top_level", "Top Level"}};

// One side's elements by uid in ascending byte order; of several elements with one uid the last
// in the list stands, the others take no part.
using UidIndex = OrderedMap<const Element*, std::string_view>;
UidIndex index_by_uid(std::span<const Element> elements);

// Every key of `before`, then the keys of `after` that `before` lacks, each part in key order.
template <class V>
std::vector<std::string_view> chained_keys(const OrderedMap<V>& before, const OrderedMap<V>& after) {
  std::vector<std::string_view> keys;
  keys.reserve(before.entries().size() + after.entries().size());
  for (const auto& e : before.entries()) keys.push_back(e.first);
  for (const auto& e : after.entries())
    if (before.find(e.first) == nullptr) keys.push_back(e.first);
  return keys;
}

// (b - a) wrapped into [-pi, pi), computed in the order that the reported tolerance assumes.
double wrapped_angle_difference(double b, double a);

Profile to_local_profile(const Profile& profile, const Element& element);
std::vector<Profile> profiles_in_local_frame(const Element& element);
bool profile_matches(const Profile& p, const Profile& q);
// Both elements have profiles, equally many.
bool profiles_match(const Element& before, const Element& after);

struct FieldChange {
  std::string field;
  json::Value before;
  json::Value after;
  std::string_view unit;
};

// The field differences of a matched pair, in report order.
std::vector<FieldChange> field_changes(const Element& before, const Element& after);

json::Value field_change_value(FieldChange change);
// At least one of the two elements is present.
json::Value build_change_row(const Element* before, const Element* after, std::string_view status,
                             std::vector<FieldChange> changes);

// {"rows": [...], "unavailable": n}.
json::Value compare_states(std::span<const Element> before, std::span<const Element> after);

}  // namespace velmo::model_changes

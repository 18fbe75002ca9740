/*
 * Compares two states of a model and builds the JSON rows that describe their differences.
 * compare_states indexes both sides by uid, walks the after side for added and modified elements,
 * then the before side for deleted ones. A matched pair goes through field_changes, which checks
 * texts, lengths, angles, position and shape in that order, and it gets a row only if something
 * differs. Profiles are first moved into their element's own frame, so moving or turning an
 * element does not count as a new shape. The indexes hold pointers into the caller's lists, which
 * have to outlive them.
 */
#include "model_changes/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmo::model_changes {

using geometry::PI;
using geometry::Point3;
using geometry::point_distance;
using geometry::TWO_PI;

namespace {

// The index stores pointers, so find yields a pointer to a pointer; this flattens it, with null
// for an unknown uid.
const Element* find_uid(const UidIndex& index, std::string_view uid) {
  const Element* const* e = index.find(uid);
  return e ? *e : nullptr;
}

void push_field_change(std::vector<FieldChange>& changes, std::string_view field,
                       json::Value before, json::Value after, std::string_view unit) {
  changes.push_back(FieldChange{std::string(field), std::move(before), std::move(after), unit});
}

json::Value text_or_null(const std::string* text) {
  return text ? json::Value(*text) : json::Value();
}

// Two absent texts are equal, but an absent text differs from an empty one.
bool same_text(const std::string* a, const std::string* b) {
  return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}

json::Value millimetres(const Point3& p) {
  return json::Value(json::Array{json::Value(p.x / MM_IN_FEET), json::Value(p.y / MM_IN_FEET),
                                 json::Value(p.z / MM_IN_FEET)});
}

// Ordinary keys are compared first, then the reference pairs. If "_type" changes while "Type"
// stays "Door", the report shows "Door" against "Door (different reference)", so a change hidden
// behind equal display text still appears.
void meta_changes(const Element& before, const Element& after, std::vector<FieldChange>& out) {
  for (std::string_view k : chained_keys(before.meta, after.meta)) {
    const std::string* b = before.meta.find(k);
    const std::string* a = after.meta.find(k);
    // This also drops keys that are equal on both sides, so the underscore test below matters only
    // for changed references.
    if (same_text(b, a)) continue;
    // References are reported beside their display keys, or not at all.
    if (!k.empty() && k.front() == '_') continue;
    push_field_change(out, k, text_or_null(b), text_or_null(a), "");
  }
  for (const ReferencePair& pair : REFERENCE_PAIRS) {
    if (same_text(before.meta.find(pair.reference), after.meta.find(pair.reference))) continue;
    const std::string* shown = before.meta.find(pair.display);
    // A differing display value was reported above already.
    if (!same_text(shown, after.meta.find(pair.display))) continue;
    // With no display value on either side, the text is empty and only the suffix shows.
    const std::string text = shown ? *shown : std::string();
    push_field_change(out, pair.display, json::Value(text),
                      json::Value(text + " (different reference)"), "");
  }
}

// A key found on one side only is a change whatever its value, and the absent side gets a default
// json value. The differs test sees the raw feet or radians; report converts only what is shown.
template <class Differs, class Report>
void number_changes(const NumberMap& before, const NumberMap& after, std::string_view unit,
                    Differs&& differs, Report&& report, std::vector<FieldChange>& out) {
  for (std::string_view k : chained_keys(before, after)) {
    const double* b = before.find(k);
    const double* a = after.find(k);
    if (b && a && !differs(*b, *a)) continue;
    push_field_change(out, k, b ? json::Value(report(*b)) : json::Value(),
                      a ? json::Value(report(*a)) : json::Value(), unit);
  }
}

}  // namespace

// Keys are views of the elements' uid strings and values point at the elements, so the span's
// storage must stay in place while the index is used. List order is kept in the pairs so that
// from_members can let the last duplicate win.
UidIndex index_by_uid(std::span<const Element> elements) {
  std::vector<UidIndex::Entry> pairs;
  pairs.reserve(elements.size());
  for (const Element& e : elements) pairs.emplace_back(e.uid, &e);
  return UidIndex::from_members(std::move(pairs));
}

// Adding pi before fmod and taking it off afterwards centres the result on zero. For b = 3.1 and a
// = -3.1 the sum is about 9.342, fmod leaves 3.058, and the result is -0.083 rather than 6.2.
double wrapped_angle_difference(double b, double a) {
  const double x = (b - a) + PI;
  double r = std::fmod(x, TWO_PI);
  // fmod keeps the sign of x, so a negative remainder is lifted by one turn into the positive
  // range.
  if (r < 0.0) r = r + TWO_PI;
  return r + -PI;
}

// Subtracts the element's position, or the origin if it has none, then rotates by minus frame
// about z; heights are only shifted. With frame at pi/2, an offset of (0, 1) becomes (1, 0).
Profile to_local_profile(const Profile& profile, const Element& element) {
  const Point3 o = element.position.value_or(Point3{0.0, 0.0, 0.0});
  const double c = std::cos(element.frame);
  const double s = std::sin(element.frame);
  Profile local;
  local.closed = profile.closed;
  local.points.reserve(profile.points.size());
  for (const Point3& p : profile.points) {
    const double dx = p.x - o.x;
    const double dy = p.y - o.y;
    local.points.push_back({c * dx + s * dy, c * dy - s * dx, p.z - o.z});
  }
  return local;
}

std::vector<Profile> profiles_in_local_frame(const Element& element) {
  std::vector<Profile> local;
  if (!element.profiles) return local;
  local.reserve(element.profiles->size());
  for (const Profile& p : *element.profiles) local.push_back(to_local_profile(p, element));
  return local;
}

// Tests whether two point lists trace the same outline within 1 mm per point, whatever point a
// closed one starts at and whichever way either kind runs.
bool profile_matches(const Profile& p, const Profile& q) {
  const std::size_t n = p.points.size();
  if (p.closed != q.closed || q.points.size() != n) return false;
  // Returning here keeps the modulo by n and the n - 1 below from ever seeing zero.
  if (n == 0) return true;
  // Written as "not greater" would let a NaN distance match.
  auto near = [&](std::size_t i, std::size_t j) {
    return point_distance(p.points[i], q.points[j]) <= MM_IN_FEET;
  };
  // Pairs point i of p with the i-th point of q counted from s. For n = 4 and s = 1, forward
  // visits 1, 2, 3, 0 and reverse visits 1, 0, 3, 2. Adding n before subtracting i keeps the
  // unsigned index from wrapping below zero.
  auto walk = [&](std::size_t s, bool forward) {
    for (std::size_t i = 0; i < n; ++i)
      if (!near(i, forward ? (s + i) % n : (s + n - i) % n)) return false;
    return true;
  };
  // The first pair is checked before any walk, so a start that cannot fit costs one distance. The
  // flags limit an open chain to forward from 0 or reverse from n - 1, which never wraps past an
  // end; a single point may go both ways.
  auto try_start = [&](std::size_t s, bool forward_allowed, bool reverse_allowed) {
    if (!near(0, s)) return false;
    return (forward_allowed && walk(s, true)) || (reverse_allowed && walk(s, false));
  };
  if (p.closed) {
    // A failed start does not end the search, since several points of q may lie within 1 mm of p's
    // first point.
    for (std::size_t s = 0; s < n; ++s)
      if (try_start(s, true, true)) return true;
    return false;
  }
  // An open chain may only be read from either of its ends.
  return try_start(0, true, n - 1 == 0) || try_start(n - 1, n - 1 == 0, true);
}

// Pairs greedily: each before profile takes the first remaining candidate that matches, and a used
// candidate is removed so that two equal profiles need two partners.
bool profiles_match(const Element& before, const Element& after) {
  std::vector<Profile> candidates = profiles_in_local_frame(after);
  for (const Profile& profile : *before.profiles) {
    const Profile local = to_local_profile(profile, before);
    auto it = std::find_if(candidates.begin(), candidates.end(),
                           [&](const Profile& q) { return profile_matches(local, q); });
    if (it == candidates.end()) return false;
    // Swap removal: the candidate order after a match is part of which profile pairs with which.
    *it = std::move(candidates.back());
    candidates.pop_back();
  }
  return true;
}

std::vector<FieldChange> field_changes(const Element& before, const Element& after) {
  std::vector<FieldChange> changes;
  meta_changes(before, after, changes);
  // Only a difference beyond the tolerance counts; a NaN difference (overflow) is none.
  number_changes(
      before.lengths, after.lengths, "mm",
      [](double b, double a) { return std::fabs(b - a) > MM_IN_FEET; },
      [](double v) { return v / MM_IN_FEET; }, changes);
  number_changes(
      before.angles, after.angles, "deg",
      [](double b, double a) { return std::fabs(wrapped_angle_difference(b, a)) > CHANGE_ANGLE_TOL; },
      [](double v) { return v * DEGREES_PER_RADIAN; }, changes);
  // The negated test makes a NaN distance count as a move, unlike the number checks above. An
  // element without a position on either side yields no entry.
  if (before.position && after.position &&
      !(point_distance(*before.position, *after.position) <= MM_IN_FEET)) {
    push_field_change(changes, "Position", millimetres(*before.position),
                      millimetres(*after.position), "mm");
  }
  // The sizes are compared first because profiles_match only looks for partners of the before
  // profiles and would accept extra ones on the after side. A side with unset profiles gives no
  // shape entry; compare_states counts that pair instead.
  if (before.profiles && after.profiles &&
      (before.profiles->size() != after.profiles->size() || !profiles_match(before, after))) {
    push_field_change(changes, "Shape", json::Value("Baseline profile"),
                      json::Value("Changed profile"), "");
  }
  return changes;
}

json::Value field_change_value(FieldChange change) {
  json::Value v = json::Value::object();
  v.set("after", std::move(change.after));
  v.set("before", std::move(change.before));
  v.set("field", json::Value(std::move(change.field)));
  v.set("unit", json::Value(change.unit));
  return v;
}

json::Value build_change_row(const Element* before, const Element* after, std::string_view status,
                             std::vector<FieldChange> changes) {
  // The descriptive fields come from the after element when there is one, so a deleted row
  // describes the before element.
  const Element& e = after ? *after : *before;
  auto level_of = [](const Element* x) {
    return x ? text_or_null(x->meta.find("Level")) : json::Value();
  };
  auto has_geometry = [](const Element* x) { return x && (x->bounds || !x->mesh.empty()); };
  // An absent side is not unavailable. An element with bounds but an empty mesh sets both its has
  // flag and geometryUnavailable.
  auto unavailable = [](const Element* x) { return x && (!x->profiles || x->mesh.empty()); };
  json::Value diffs = json::Value::array();
  for (FieldChange& c : changes) diffs.push_back(field_change_value(std::move(c)));

  json::Value row = json::Value::object();
  row.set("afterLevel", level_of(after));
  row.set("beforeLevel", level_of(before));
  row.set("cat", json::Value(e.cat));
  row.set("diffs", std::move(diffs));
  row.set("geometryUnavailable", json::Value(unavailable(before) || unavailable(after)));
  row.set("hasAfter", json::Value(has_geometry(after)));
  row.set("hasBefore", json::Value(has_geometry(before)));
  row.set("id", json::Value(e.id));
  row.set("kind", json::Value(e.kind));
  row.set("level", level_of(&e));
  row.set("status", json::Value(status));
  row.set("type", text_or_null(e.meta.find("Type")));
  row.set("uid", json::Value(e.uid));
  return row;
}

json::Value compare_states(std::span<const Element> before, std::span<const Element> after) {
  const UidIndex before_index = index_by_uid(before);
  const UidIndex after_index = index_by_uid(after);
  std::int64_t unavailable = 0;
  json::Value rows = json::Value::array();
  // Index order puts added and modified rows together in ascending uid order, independent of the
  // order of the input lists.
  for (const auto& [uid, a] : after_index.entries()) {
    const Element* b = find_uid(before_index, uid);
    if (b == nullptr) {
      rows.push_back(build_change_row(nullptr, a, "Added", {}));
      continue;
    }
    // Counted before the fields are compared, so a pair adds one even if it produces no row; added
    // and deleted elements do not add to it.
    if (!b->profiles || !a->profiles) ++unavailable;
    std::vector<FieldChange> changes = field_changes(*b, *a);
    if (!changes.empty()) rows.push_back(build_change_row(b, a, "Modified", std::move(changes)));
  }
  // Deleted rows come after all the others, again in ascending uid order.
  for (const auto& [uid, b] : before_index.entries())
    if (find_uid(after_index, uid) == nullptr) rows.push_back(build_change_row(b, nullptr, "Deleted", {}));

  json::Value result = json::Value::object();
  result.set("rows", std::move(rows));
  result.set("unavailable", json::Value(unavailable));
  return result;
}

}  // namespace velmo::model_changes

// The records of a change request: model elements for a comparison, mesh items for a scene.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/space.h"
#include "text_export/json_reader.h"

namespace velmo::model_changes {

using geometry::Point3;
// min x, min y, min z, max x, max y, max z, as given.
using Bounds = std::array<double, 6>;
// Three vertices per triangle; the count need not be a multiple of three.
using Mesh = std::vector<Point3>;

// Named values, each key once, in ascending byte order of the keys.
template <class V, class Key = std::string>
class OrderedMap {
 public:
  using Entry = std::pair<Key, V>;

  const V* find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
  }
  const std::vector<Entry>& entries() const { return entries_; }

  // Builds the map from members in text order: a repeated key keeps its last value.
  static OrderedMap from_members(std::vector<Entry> members) {
    const auto before = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (members.size() <= 16) {
      // A record's maps hold a handful of members: sorted in place, with no buffer to allocate.
      for (auto it = members.begin(); it != members.end(); ++it)
        std::rotate(std::upper_bound(members.begin(), it, *it, before), it, it + 1);
    } else {
      std::stable_sort(members.begin(), members.end(), before);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (kept > 0 && members[kept - 1].first == members[i].first) {
        members[kept - 1].second = std::move(members[i].second);
      } else if (kept++ != i) {
        members[kept - 1] = std::move(members[i]);
      }
    }
    members.resize(kept);
    OrderedMap map;
    map.entries_ = std::move(members);
    return map;
  }

 private:
  std::vector<Entry> entries_;
};

using TextMap = OrderedMap<std::string>;
using NumberMap = OrderedMap<double>;

struct Profile {
  bool closed = false;
  std::vector<Point3> points;
};

struct Element {
  std::string uid;
  std::string id;
  std::string cat;
  std::string kind;
  TextMap meta;
  NumberMap lengths;  // feet
  NumberMap angles;   // radians
  std::optional<Point3> position;
  double frame = 0;
  // None means the shape is not available, which differs from an empty list.
  std::optional<std::vector<Profile>> profiles;
  std::optional<Bounds> bounds;
  Mesh mesh;
};

struct MeshItem {
  std::string uid;
  std::string status;
  Mesh mesh;
  std::optional<Bounds> bounds;
};

// Readers: each record from an object by key or from an array of its fields in order; every
// breach of a field's rule throws json::ReadError.
Profile read_profile(json::Reader& r);
Element read_element(json::Reader& r);
MeshItem read_mesh_item(json::Reader& r);
std::vector<Profile> read_profile_list(json::Reader& r);
std::vector<Element> read_element_list(json::Reader& r);
std::vector<MeshItem> read_mesh_item_list(json::Reader& r);

}  // namespace velmo::model_changes

/*
 * Reads model elements and mesh items from JSON text into plain structs. The record readers hand
 * json::read_record their field names and a callback that gets an index into those names, so the
 * list order, the case numbers and the bit mask have to change together. The nested readers all
 * advance the same Reader, so each case has to consume its own value before the next field is
 * read.
 */
#include "model_changes/change_records.h"

namespace velmo::model_changes {

using geometry::Point3;

using json::Reader;

namespace {

Point3 read_point(Reader& r) {
  const auto p = r.numbers<3>();
  return {p[0], p[1], p[2]};
}

std::vector<Point3> read_points(Reader& r) {
  return r.collect<Point3, 64>([&] { return read_point(r); });
}

// Gathers the members in text order, which from_members needs to let the last of a repeated key
// win: {"a": 1, "a": 2} gives a = 2.
template <class V, class ReadValue>
OrderedMap<V> read_map(Reader& r, ReadValue&& value) {
  using Entry = typename OrderedMap<V>::Entry;
  return OrderedMap<V>::from_members(json::gather<Entry>([&](auto&& add) {
    r.begin_object();
    std::string_view key;
    while (r.next_key(key)) {
      // The key becomes an owned string before value() moves the reader on.
      std::string k(key);
      add(Entry(std::move(k), value()));
    }
  }));
}

template <class Record, class Visit>
std::vector<Record> read_list(Reader& r, Visit&& visit) {
  std::vector<Record> records;
  r.list([&] { records.push_back(visit(r)); });
  return records;
}

// The shift is done in 64 bits, so a field index has to lie in 0 to 63.
constexpr std::uint64_t bit(int field) { return std::uint64_t{1} << field; }

}  // namespace

Profile read_profile(Reader& r) {
  Profile p;
  json::read_record(r, {"closed", "points"}, [&](std::size_t field) {
    if (field == 0) {
      p.closed = r.boolean();
    } else {
      p.points = read_points(r);
    }
  });
  return p;
}

Element read_element(Reader& r) {
  Element e;
  json::read_record(
      r,
      {"uid", "id", "cat", "kind", "meta", "lengths", "angles", "position", "frame", "profiles",
       "bounds", "mesh"},
      [&](std::size_t field) {
        switch (field) {
          case 0: e.uid = r.string(); break;
          case 1: e.id = r.string(); break;
          case 2: e.cat = r.string(); break;
          case 3: e.kind = r.string(); break;
          case 4: e.meta = read_map<std::string>(r, [&] { return std::string(r.string()); }); break;
          case 5: e.lengths = read_map<double>(r, [&] { return r.number(); }); break;
          case 6: e.angles = read_map<double>(r, [&] { return r.number(); }); break;
          case 7:
            if (!r.null()) e.position = read_point(r);
            break;
          case 8: e.frame = r.number(); break;
          case 9:
            // Null leaves profiles unset, while [] stores an empty list; the comparison counts
            // only the unset one as an unavailable shape.
            if (!r.null()) e.profiles = read_profile_list(r);
            break;
          case 10:
            if (!r.null()) e.bounds = r.numbers<6>();
            break;
          case 11: e.mesh = read_points(r); break;
        }
      },
      bit(7) | bit(9) | bit(10));
  return e;
}

MeshItem read_mesh_item(Reader& r) {
  MeshItem m;
  json::read_record(
      r, {"uid", "status", "mesh", "bounds"},
      [&](std::size_t field) {
        switch (field) {
          case 0: m.uid = r.string(); break;
          case 1: m.status = r.string(); break;
          case 2: m.mesh = read_points(r); break;
          case 3:
            // As in read_element, null leaves the bounds unset; index 3 here has to agree with the
            // mask bit.
            if (!r.null()) m.bounds = r.numbers<6>();
            break;
        }
      },
      bit(3));
  return m;
}

std::vector<Profile> read_profile_list(Reader& r) { return read_list<Profile>(r, read_profile); }
std::vector<Element> read_element_list(Reader& r) { return read_list<Element>(r, read_element); }
std::vector<MeshItem> read_mesh_item_list(Reader& r) {
  return read_list<MeshItem>(r, read_mesh_item);
}

}  // namespace velmo::model_changes

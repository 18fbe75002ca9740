/*
 * Builds, queries and serialises dynamic JSON trees. Reading pulls tokens recursively from a
 * Reader into nested Values, and writing walks such a tree in stored order and drives a Writer.
 * Typed access goes through two helpers that check the variant's active alternative, one for plain
 * payloads and one for boxed arrays and objects. Objects are flat member lists, so whether one was
 * read from text or built by key decides its order and whether keys can repeat.
 */
#include "text_export/json_value.h"

#include <algorithm>

#include "platform/failure.h"

namespace velmo::json {

namespace {
template <class T, class Data>
auto& get(Data& data) {
  auto* p = std::get_if<T>(&data);
  check(p != nullptr, "JSON value of another kind");
  return *p;
}

template <class T, class Data>
T& get_boxed(Data& data) {
  auto* p = std::get_if<Box<T>>(&data);
  check(p != nullptr, "JSON value of another kind");
  // Moving a Box out leaves its pointer null, so an array or object Value must not be read after
  // it has been moved from.
  return **p;
}

}  // namespace

Value::Value(Array a) : data_(Box<Array>(std::move(a))) {}
Value::Value(Object o) : data_(Box<Object>(std::move(o))) {}
Value Value::object() { return Value(Object{}); }
Value Value::array() { return Value(Array{}); }

bool Value::as_bool() const { return get<bool>(data_); }
// Widens either integer kind, rounding beyond 2^53: 9007199254740993 becomes 9007199254740992. The
// other typed accessors convert nothing.
double Value::as_number() const {
  switch (kind()) {
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::Unsigned: return static_cast<double>(std::get<std::uint64_t>(data_));
    default: return get<double>(data_);
  }
}
std::int64_t Value::as_integer() const { return get<std::int64_t>(data_); }
std::uint64_t Value::as_unsigned() const { return get<std::uint64_t>(data_); }
const std::string& Value::as_string() const { return get<std::string>(data_); }
const Array& Value::as_array() const { return get_boxed<Array>(data_); }
Array& Value::as_array() { return get_boxed<Array>(data_); }
const Object& Value::as_object() const { return get_boxed<Object>(data_); }
Object& Value::as_object() { return get_boxed<Object>(data_); }

Value& Value::set(std::string_view key, Value value) {
  Object& members = as_object();
  // The binary search needs members already in ascending key order, which text order does not
  // ensure. With keys a and c, setting b lands on c and inserts before it.
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const Member& m, std::string_view k) { return m.key < k; });
  if (it != members.end() && it->key == key) {
    it->value = std::move(value);
  } else {
    it = members.insert(it, Member{std::string(key), std::move(value)});
  }
  // An insertion can shift or reallocate the members, so this reference holds only until the next
  // one.
  return it->value;
}

const Value* Value::find(std::string_view key) const {
  const Object& members = as_object();
  // Scans linearly because text order may be unsorted, and backwards so that the last repeat wins:
  // {"a":1,"a":2} yields 2.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value& Value::push_back(Value value) {
  Array& elements = as_array();
  elements.push_back(std::move(value));
  return elements.back();
}

Value read_value(Reader& reader) {
  switch (reader.peek()) {
    case Token::Null:
      reader.null();
      return Value();
    case Token::True:
    case Token::False:
      return Value(reader.boolean());
    case Token::Number:
    // number() throws ReadError for NumberTooLarge. Whole numbers also become Kind::Number, so
    // as_integer() does not accept a 5 read from text.
    case Token::NumberTooLarge:
      return Value(reader.number());
    case Token::String:
      return Value(reader.string());
    case Token::BeginArray: {
      Array elements;
      // begin_array() throws past MAX_JSON_DEPTH, which also bounds this recursion.
      reader.begin_array();
      while (!reader.end_array()) elements.push_back(read_value(reader));
      return Value(std::move(elements));
    }
    case Token::BeginObject: {
      Object members;
      reader.begin_object();
      std::string_view key;
      while (reader.next_key(key)) {
        std::string k(key);
        members.push_back(Member{std::move(k), read_value(reader)});
      }
      return Value(std::move(members));
    }
    // A key or closing token cannot start a value.
    default:
      read_error();
  }
}

void write_value(Writer& writer, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: writer.null(); break;
    case Value::Kind::Bool: writer.boolean(value.as_bool()); break;
    case Value::Kind::Number: writer.number(value.as_number()); break;
    case Value::Kind::Integer: writer.integer(value.as_integer()); break;
    case Value::Kind::Unsigned:
      writer.unsigned_integer(value.as_unsigned());
      break;
    case Value::Kind::String: writer.string(value.as_string()); break;
    case Value::Kind::Array:
      writer.begin_array();
      for (const Value& v : value.as_array()) write_value(writer, v);
      writer.end_array();
      break;
    case Value::Kind::Object:
      writer.begin_object();
      for (const Member& m : value.as_object()) {
        writer.key(m.key);
        write_value(writer, m.value);
      }
      writer.end_object();
      break;
  }
}

}  // namespace velmo::json

// The dynamic JSON value: buffered request members and the results that are built before they
// are written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text_export/json_reader.h"
#include "text_export/json_writer.h"

namespace velmo::json {

class Value;

struct Member;
using Array = std::vector<Value>;
// Members of an object. An object read from text keeps its members in text order, repeated
// keys included, so that record readers can reject repeats; an object built with `set` keeps
// them in ascending byte order of their keys, each key once.
using Object = std::vector<Member>;

// Arrays and objects are held through a pointer, so the variant below never needs the complete
// element types (some standard libraries insist on them), and values copy deeply.
template <class T>
class Box {
 public:
  explicit Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;
  T& operator*() const { return *p_; }

 private:
  std::unique_ptr<T> p_;
};

class Value {
 public:
  enum class Kind { Null, Bool, Number, Integer, Unsigned, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(double d) : data_(d) {}
  Value(std::int64_t i) : data_(i) {}
  Value(std::uint64_t u) : data_(u) {}
  Value(int i) : data_(static_cast<std::int64_t>(i)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a);
  Value(Object o);

  static Value object();
  static Value array();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // Typed access; a value of another kind is an internal failure.
  bool as_bool() const;
  double as_number() const;
  std::int64_t as_integer() const;
  std::uint64_t as_unsigned() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // Sets `key` of an object, keeping keys in ascending byte order; a second set replaces the
  // value in place.
  Value& set(std::string_view key, Value value);
  // The member under `key` of an object (the last one, if the text repeated it), or null.
  const Value* find(std::string_view key) const;
  // Appends to an array.
  Value& push_back(Value value);

 private:
  std::variant<std::monostate, bool, double, std::int64_t, std::uint64_t, std::string, Box<Array>,
               Box<Object>>
      data_;
};

struct Member {
  std::string key;
  Value value;
};

// Buffers the next value of `reader`, every level counting against the nesting limit.
Value read_value(Reader& reader);

void write_value(Writer& writer, const Value& value);

}  // namespace velmo::json

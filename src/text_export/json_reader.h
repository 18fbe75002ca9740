// Strict JSON reading for every text export.
//
// The request is tokenised once by RapidJSON's SAX reader (iterative, so nesting never deepens
// the call stack) into a compact token list; record readers then pull tokens from it. Numbers
// are converted while tokenising; a number too large for a double only becomes an error when a
// record actually reads it, so an ignored value need only be well-formed JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::json {

inline constexpr int MAX_JSON_DEPTH = 127;

// Malformed or mistyped input. Never reported: the export drops it and answers null.
class ReadError : public std::exception {
 public:
  const char* what() const noexcept override { return "JSON read error"; }
};

[[noreturn]] void read_error();

enum class Token : std::uint8_t {
  Null,
  False,
  True,
  Number,
  NumberTooLarge,
  String,
  Key,
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
};

// Where the nesting limit applies. `RecordFields`: levels are counted as records read them,
// and the value of an ignored key is skipped uncounted. `EveryLevel`: every array and object
// of the text counts, wherever it stands.
enum class DepthRule { RecordFields, EveryLevel };

class Tokens {
 public:
  // Tokenises the NUL-terminated `text` (nothing past its first NUL is read). Throws ReadError
  // on anything but one JSON value surrounded by JSON white space.
  static Tokens tokenize(const char* text, DepthRule rule);

  std::size_t size() const { return types_.size(); }
  // Whether some number of the text is beyond the double range, wherever it stands.
  bool any_number_too_large() const;

 private:
  friend struct TokenSink;
  friend class Reader;
  struct Span {
    std::size_t offset;
    std::size_t length;
  };
  // Parallel lists keep the token list small: a byte per token, and the payloads of numbers
  // and strings in their own lists, in token order.
  std::vector<Token> types_;
  std::vector<double> numbers_;  // one per Number or NumberTooLarge token
  std::vector<Span> strings_;    // one per String or Key token
  std::string bytes_;            // decoded string bytes
};

// Pulls values from a token list. Every accessor throws ReadError when the next token is not of
// the kind asked for.
class Reader {
 public:
  explicit Reader(const Tokens& tokens) : tokens_(&tokens) {}

  Token peek() const;
  bool at_end() const { return pos_ == tokens_->types_.size(); }

  double number();
  std::string_view string();
  bool boolean();
  // Consumes a null and returns true, or returns false leaving any other value unread.
  bool null();

  void begin_array();
  // True (and consumed) when the array being read has ended.
  bool end_array();
  void begin_object();
  // The next key of the object being read, or false at its end (consumed).
  bool next_key(std::string_view& key);

  // Skips one whole value without counting its levels.
  void skip_value();

  // A fixed-size tuple of numbers, such as a Point or a Rectangle.
  template <std::size_t N>
  std::array<double, N> numbers() {
    std::array<double, N> out;
    begin_array();
    for (auto& v : out) {
      if (peek() == Token::EndArray) read_error();
      v = number();
    }
    if (!end_array()) read_error();
    return out;
  }

  // A fixed-size tuple of mixed elements, such as [elevation, polygons]: `part()` reads each
  // element in turn, and the array must hold exactly that many.
  template <class... Part>
  void tuple(Part&&... part) {
    begin_array();
    (
        [&] {
          if (peek() == Token::EndArray) read_error();
          part();
        }(),
        ...);
    if (!end_array()) read_error();
  }

  // A list of any length; `element()` reads one element.
  template <class Element>
  void list(Element&& element) {
    begin_array();
    while (!end_array()) element();
  }

  // Where the next value starts, and a jump back there, for a request whose members must be
  // read in another order than the text gives them. The level count does not follow the jump,
  // so only a reader over text tokenised with DepthRule::EveryLevel may use them.
  struct Position {
    std::size_t token, number, string;
  };
  Position position() const { return {pos_, number_pos_, string_pos_}; }
  void seek(const Position& p) {
    pos_ = p.token;
    number_pos_ = p.number;
    string_pos_ = p.string;
  }

 private:
  Token take();
  std::string_view take_string();
  void open_level();

  const Tokens* tokens_;
  std::size_t pos_ = 0;
  std::size_t number_pos_ = 0;
  std::size_t string_pos_ = 0;
  int depth_ = 0;
};

// Reads a record from an object whose keys name its fields or from an array holding exactly its
// fields in order. `field(i)` reads the value of field i. A key that names no field is skipped,
// however often it stands; a field's key given twice is an error, and so is a missing field
// unless bit i of `optional` is set.
template <class Field>
void read_record(Reader& r, std::initializer_list<std::string_view> keys, Field&& field,
                 std::uint64_t optional = 0) {
  const std::size_t n = keys.size();
  if (r.peek() == Token::BeginArray) {
    r.begin_array();
    for (std::size_t i = 0; i < n; ++i) {
      if (r.peek() == Token::EndArray) read_error();
      field(i);
    }
    if (!r.end_array()) read_error();
    return;
  }
  r.begin_object();
  std::uint64_t seen = 0;
  std::string_view key;
  while (r.next_key(key)) {
    std::size_t i = 0;
    for (std::string_view k : keys) {
      if (k == key) break;
      ++i;
    }
    if (i == n) {
      r.skip_value();
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (seen & bit) read_error();
    seen |= bit;
    field(i);
  }
  const std::uint64_t all = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  if ((seen | optional) != all) read_error();
}

// Converts the text of a JSON number to the nearest double; false when it is too large. A number
// too small for a double reads as zero of its sign.
bool parse_json_number(std::string_view text, double& out);

}  // namespace velmo::json

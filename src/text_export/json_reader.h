// Strict JSON reading for every text export.
//
// RapidJSON's SAX reader (iterative, so nesting never deepens the call stack) turns the request
// into tokens; record readers pull them. The reader normally runs a batch ahead of the records on
// its own small stack, so only a few thousand tokens exist at any time; a request read out of
// order, or one whose text holds a number RapidJSON refuses, reads from the whole token list.
// Numbers are converted while tokenising; a number too large for a double only becomes an error
// when a record actually reads it, so an ignored value need only be well-formed JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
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

// The text holds a number RapidJSON refuses: the read starts again over the whole token list.
class NumberBeyondRange : public std::exception {
 public:
  const char* what() const noexcept override { return "JSON number beyond the double range"; }
};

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
  // on anything but one JSON value surrounded by JSON white space. Strings written without
  // escapes are read in place, so `text` must outlive the tokens.
  static Tokens tokenize(const char* text, DepthRule rule);
  // The same, when RapidJSON is known to refuse a number of `text`.
  static Tokens tokenize_converting_numbers(const char* text, DepthRule rule);

  std::size_t size() const { return types_.size(); }
  // Whether some number of the text is beyond the double range, wherever it stands.
  bool any_number_too_large() const { return number_too_large_; }

 private:
  friend struct TokenSink;
  friend class Reader;
  friend class TokenPuller;
  void clear();
  // A string's bytes kept as long as the tokens, for a string that is not its own text.
  std::string_view keep(const char* s, std::size_t n);

  // Parallel lists keep the token list small: a byte per token, and the payloads of numbers
  // and strings in their own lists, in token order.
  std::vector<Token> types_;
  std::vector<double> numbers_;             // one per Number or NumberTooLarge token
  std::vector<std::string_view> strings_;   // one per String or Key token
  bool number_too_large_ = false;
  // Decoded strings with escapes, and the text read when it is a copy of the request's.
  std::vector<std::unique_ptr<char[]>> owned_;
  char* room_ = nullptr;
  std::size_t room_left_ = 0;
};

// The elements that `loop(add)` passes to `add`, as a vector. Short lists, the common case for
// rings, polygons and the members of a record's maps, are gathered aside first so that their
// vector is allocated once at its size rather than grown through several reallocations.
template <class T, std::size_t Short = 16, class Loop>
std::vector<T> gather(Loop&& loop) {
  std::array<T, Short> first;
  std::size_t n = 0;
  std::vector<T> items;
  loop([&](T&& item) {
    if (n < Short) {
      first[n++] = std::move(item);
      return;
    }
    if (items.empty()) {
      items.reserve(2 * Short);
      items.assign(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
    }
    items.push_back(std::move(item));
  });
  if (items.empty())
    items.assign(std::make_move_iterator(first.begin()),
                 std::make_move_iterator(first.begin() + static_cast<std::ptrdiff_t>(n)));
  return items;
}

class TokenPuller;

// Pulls values from a token list, or from the text as it is tokenised. Every accessor throws
// ReadError when the next token is not of the kind asked for.
class Reader {
 public:
  explicit Reader(const Tokens& tokens);
  // Tokenises `text` as the read goes (see Tokens::tokenize). Besides ReadError, any accessor
  // may throw NumberBeyondRange: the read must then start again over
  // Tokens::tokenize_converting_numbers.
  Reader(const char* text, DepthRule rule);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Token peek() {
    if (pos_ == tokens_->types_.size() && !more()) read_error();
    return tokens_->types_[pos_];
  }
  // Whether the text has ended; the whole text has then been tokenised and found well-formed.
  bool at_end() { return pos_ == tokens_->types_.size() && !more(); }
  // Whether a number of the tokens read so far (of the whole text, once at its end) is beyond the
  // double range.
  bool any_number_too_large() const { return tokens_->number_too_large_; }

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

  // A list of any length as a vector; `element()` reads and returns one element (see gather).
  template <class T, std::size_t Short = 16, class Element>
  std::vector<T> collect(Element&& element) {
    return gather<T, Short>([&](auto&& add) { list([&] { add(element()); }); });
  }

  // Where the next value starts, and a jump back there, for a request whose members must be
  // read in another order than the text gives them. The level count does not follow the jump,
  // so only a reader over text tokenised with DepthRule::EveryLevel may use them. From the first
  // position on, every token pulled is kept.
  struct Position {
    std::size_t token, number, string;
  };
  Position position() {
    keep_all_ = true;
    return {pos_, number_pos_, string_pos_};
  }
  void seek(const Position& p) {
    pos_ = p.token;
    number_pos_ = p.number;
    string_pos_ = p.string;
  }

 private:
  Token take();
  std::string_view take_string();
  void open_level();
  // Pulls the next batch of tokens: false at the end of the text.
  bool more();

  std::unique_ptr<TokenPuller> puller_;
  const Tokens* tokens_;
  bool keep_all_ = false;
  std::size_t pos_ = 0;
  std::size_t number_pos_ = 0;
  std::size_t string_pos_ = 0;
  int depth_ = 0;
};

// The accessors records call most, inline: a batch ends once in thousands of tokens.
inline Token Reader::take() {
  if (pos_ == tokens_->types_.size() && !more()) read_error();
  const Token t = tokens_->types_[pos_++];
  if (t == Token::Number || t == Token::NumberTooLarge) ++number_pos_;
  else if (t == Token::String || t == Token::Key) ++string_pos_;
  return t;
}

inline double Reader::number() {
  if (take() != Token::Number) read_error();
  return tokens_->numbers_[number_pos_ - 1];
}

inline bool Reader::null() {
  if (peek() != Token::Null) return false;
  ++pos_;
  return true;
}

inline void Reader::open_level() {
  if (++depth_ > MAX_JSON_DEPTH) read_error();
}

inline void Reader::begin_array() {
  if (take() != Token::BeginArray) read_error();
  open_level();
}

inline bool Reader::end_array() {
  if (peek() != Token::EndArray) return false;
  ++pos_;
  --depth_;
  return true;
}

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

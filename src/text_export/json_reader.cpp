#include "text_export/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "text_export/rapidjson_config.h"

namespace velmo::json {

void read_error() { throw ReadError(); }

namespace {

// Decimal exponent of the first significant digit of a JSON number, saturated; only its sign
// side matters (overflow happens at 308 and beyond, underflow at -324 and below).
long long leading_exponent(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  long long digits_before_point = 0;
  long long first_significant = std::numeric_limits<long long>::min();  // position, point at 0
  long long position = 0;
  bool after_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (c == 'e' || c == 'E') break;
    if (!after_point) ++digits_before_point;
    if (after_point) --position;
    if (c != '0' && first_significant == std::numeric_limits<long long>::min())
      first_significant = after_point ? position : 0;
  }
  long long exponent = 0;
  if (i < text.size()) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A first significant digit before the point sits at digits_before_point - 1 minus the leading
  // zeros, which the grammar forbids (an integer part is 0 or starts with 1-9).
  const long long lead = first_significant == 0 ? digits_before_point - 1 : first_significant;
  return lead + exponent;
}

// Exact powers of ten as doubles: 10^22 is the largest that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case of a number whose digits fit a double exactly and whose scale is an exact
// power of ten: one correctly rounded multiplication or division gives the nearest double.
bool parse_exact_fast(std::string_view text, double& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int scale = 0;
  int count = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (++count > 15) return false;
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
      --scale;
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool minus = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponent = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (exponent > 1000) return false;
      exponent = exponent * 10 + (*p - '0');
    }
    scale += minus ? -exponent : exponent;
  }
  if (p != end || scale < -22 || scale > 22) return false;
  double v = static_cast<double>(digits);  // exact: at most 15 digits
  v = scale < 0 ? v / kExactPowers[-scale] : v * kExactPowers[scale];
  out = negative ? -v : v;
  return true;
}

}  // namespace

bool parse_json_number(std::string_view text, double& out) {
  if (parse_exact_fast(text, out)) return true;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  if (result.ec == std::errc()) return true;
  if (result.ec == std::errc::result_out_of_range && leading_exponent(text) < 0) {
    out = text.front() == '-' ? -0.0 : 0.0;
    return true;
  }
  return false;
}

// The text as a tokenizer stream that never moves past its end. RapidJSON's stream over a
// NUL-terminated text takes bytes past the NUL when a multi-byte UTF-8 sequence is cut short by
// the end of the text, reading beyond the caller's buffer.
class BoundedStream {
 public:
  using Ch = char;
  BoundedStream(const char* text, std::size_t length) : begin_(text), p_(text), end_(text + length) {}
  Ch Peek() const { return p_ < end_ ? *p_ : '\0'; }
  Ch Take() { return p_ < end_ ? *p_++ : '\0'; }
  std::size_t Tell() const { return static_cast<std::size_t>(p_ - begin_); }
  // Writing is only for in-place parsing, which is never used.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
};

// A number converted before tokenising (see with_number_placeholders).
struct ConvertedNumber {
  Token type;
  double value;
};

struct TokenSink : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TokenSink> {
  Tokens& out;
  DepthRule rule;
  int depth = 0;
  const char* text;
  const BoundedStream* stream;
  const std::vector<ConvertedNumber>* converted = nullptr;  // in text order, when set
  std::size_t next_converted = 0;

  TokenSink(Tokens& tokens, DepthRule r, const char* t, const BoundedStream& s)
      : out(tokens), rule(r), text(t), stream(&s) {}

  bool push_string(Token type, const char* s, rapidjson::SizeType n) {
    // Escapes resolve to UTF-8 unchecked: a lone \uDC00..\uDFFF would appear as ED B0..BF.
    // Raw bytes are validated by the tokenizer, so any encoded surrogate here is such an escape.
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, 0xED, s + n - p)));) {
      if (p + 1 < s + n && static_cast<unsigned char>(p[1]) >= 0xA0) return false;
      ++p;
    }
    out.types_.push_back(type);
    out.strings_.push_back({out.bytes_.size(), n});
    out.bytes_.append(s, n);
    return true;
  }

  bool Null() { return out.types_.push_back(Token::Null), true; }
  bool Bool(bool b) { return out.types_.push_back(b ? Token::True : Token::False), true; }
  // The tokenizer's own value is taken where it is exact: integers, which it reports as such
  // only while they fit 64 bits ("-0" arrives as the integer 0), and decimals of at most 15
  // digits without an exponent, which it gets by one division of exact values. Every other
  // number is converted from its own text, in place: the stream stands right after it.
  bool push_number(Token type, double v) {
    out.types_.push_back(type);
    out.numbers_.push_back(v);
    return true;
  }
  bool placeholder() {
    // Placeholders stand for every number, so they arrive in the order they were converted.
    if (next_converted == converted->size()) return false;
    const ConvertedNumber& c = (*converted)[next_converted++];
    return push_number(c.type, c.value);
  }
  bool exact(double v) { return converted ? placeholder() : push_number(Token::Number, v); }
  bool Int(int i) { return exact(i == 0 ? -0.0 : i); }
  bool Uint(unsigned u) { return exact(u); }
  bool Int64(std::int64_t i) { return exact(static_cast<double>(i)); }
  bool Uint64(std::uint64_t u) { return exact(static_cast<double>(u)); }
  bool Double(double d) {
    if (converted) return placeholder();
    const char* end = text + stream->Tell();
    const char* begin = end;
    // Nothing that may stand before a number (a bracket, comma, colon or white space) can be
    // part of one.
    int digits = 0;
    bool exponent = false;
    for (; begin > text && is_number_char(begin[-1]); --begin) {
      const char c = begin[-1];
      if (c >= '0' && c <= '9') ++digits;
      exponent |= c == 'e' || c == 'E';
    }
    if (!exponent && digits <= 15) return push_number(Token::Number, d);
    double v = 0;
    const bool fits = parse_json_number({begin, static_cast<std::size_t>(end - begin)}, v);
    return push_number(fits ? Token::Number : Token::NumberTooLarge, v);
  }
  static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return push_string(Token::String, s, n);
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return push_string(Token::Key, s, n); }
  bool StartObject() { return open(Token::BeginObject); }
  bool EndObject(rapidjson::SizeType) { return close(Token::EndObject); }
  bool StartArray() { return open(Token::BeginArray); }
  bool EndArray(rapidjson::SizeType) { return close(Token::EndArray); }

  bool open(Token type) {
    if (++depth > MAX_JSON_DEPTH && rule == DepthRule::EveryLevel) return false;
    out.types_.push_back(type);
    return true;
  }
  bool close(Token type) {
    --depth;
    out.types_.push_back(type);
    return true;
  }
};

namespace {

// Length of the JSON number at `p`, or 0 when no number of the grammar starts there.
std::size_t number_length(const char* p) {
  const char* q = p;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (*q == '-') ++q;
  if (*q == '0') {
    ++q;
  } else if (digit(*q)) {
    while (digit(*q)) ++q;
  } else {
    return 0;
  }
  if (*q == '.') {
    if (!digit(q[1])) return 0;
    for (++q; digit(*q);) ++q;
  }
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (!digit(*e)) return 0;
    for (q = e; digit(*q);) ++q;
  }
  return static_cast<std::size_t>(q - p);
}

// The tokenizer refuses numbers beyond about 1e308 in its own scan, before any handler sees them,
// and also some representable ones written with 309 or more integer digits. For the rare text that
// holds one, every number is converted here and replaced by a placeholder in a copy of the text;
// the handler then takes the converted numbers in text order.
std::string with_number_placeholders(const char* text, std::vector<ConvertedNumber>& numbers) {
  std::string copy(text);
  for (std::size_t i = 0; i < copy.size();) {
    const char c = copy[i];
    if (c == '"') {
      for (++i; i < copy.size() && copy[i] != '"'; ++i)
        if (copy[i] == '\\') ++i;
      ++i;
      continue;
    }
    const std::size_t n = (c == '-' || (c >= '0' && c <= '9')) ? number_length(copy.c_str() + i) : 0;
    if (n == 0) {
      ++i;
      continue;
    }
    ConvertedNumber converted;
    converted.type = parse_json_number({copy.data() + i, n}, converted.value) ? Token::Number
                                                                              : Token::NumberTooLarge;
    numbers.push_back(converted);
    copy[i] = '0';
    for (std::size_t k = 1; k < n; ++k) copy[i + k] = ' ';
    i += n;
  }
  return copy;
}

}  // namespace

Tokens Tokens::tokenize(const char* text, DepthRule rule) {
  Tokens tokens;
  const std::size_t length = std::strlen(text);
  // Typical requests hold a token per three to five bytes and a number per four to ten; the
  // lists grow past these first guesses when a text is denser.
  tokens.types_.reserve(length / 4 + 16);
  tokens.numbers_.reserve(length / 8 + 16);
  // Default number handling: the tokenizer's fast conversion stays within its tables for every
  // number it accepts (its full-precision one does not), and the value is taken from the text.
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  {
    BoundedStream stream(text, length);
    TokenSink sink(tokens, rule, text, stream);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, sink);
    if (!result.IsError()) return tokens;
    if (result.Code() != rapidjson::kParseErrorNumberTooBig) read_error();
  }

  std::vector<ConvertedNumber> numbers;
  const std::string placeholders = with_number_placeholders(text, numbers);
  tokens.types_.clear();
  tokens.numbers_.clear();
  tokens.strings_.clear();
  tokens.bytes_.clear();
  BoundedStream stream(placeholders.c_str(), placeholders.size());
  TokenSink sink(tokens, rule, placeholders.c_str(), stream);
  sink.converted = &numbers;
  rapidjson::Reader reader;
  if (reader.Parse<flags>(stream, sink).IsError()) read_error();
  return tokens;
}

Token Reader::peek() const {
  if (pos_ == tokens_->types_.size()) read_error();
  return tokens_->types_[pos_];
}

Token Reader::take() {
  if (pos_ == tokens_->types_.size()) read_error();
  const Token t = tokens_->types_[pos_++];
  if (t == Token::Number || t == Token::NumberTooLarge) ++number_pos_;
  else if (t == Token::String || t == Token::Key) ++string_pos_;
  return t;
}

double Reader::number() {
  if (take() != Token::Number) read_error();
  return tokens_->numbers_[number_pos_ - 1];
}

std::string_view Reader::take_string() {
  const Tokens::Span& s = tokens_->strings_[string_pos_ - 1];
  return {tokens_->bytes_.data() + s.offset, s.length};
}

std::string_view Reader::string() {
  if (take() != Token::String) read_error();
  return take_string();
}

bool Reader::boolean() {
  const Token t = take();
  if (t == Token::True) return true;
  if (t != Token::False) read_error();
  return false;
}

bool Reader::null() {
  if (peek() != Token::Null) return false;
  ++pos_;
  return true;
}

void Reader::open_level() {
  if (++depth_ > MAX_JSON_DEPTH) read_error();
}

void Reader::begin_array() {
  if (take() != Token::BeginArray) read_error();
  open_level();
}

bool Reader::end_array() {
  if (peek() != Token::EndArray) return false;
  ++pos_;
  --depth_;
  return true;
}

void Reader::begin_object() {
  if (take() != Token::BeginObject) read_error();
  open_level();
}

bool Reader::next_key(std::string_view& key) {
  const Token t = take();
  if (t == Token::EndObject) {
    --depth_;
    return false;
  }
  // The tokenizer guarantees a key here; anything else means the token list is corrupt.
  check(t == Token::Key, "object member without a key");
  key = take_string();
  return true;
}

bool Tokens::any_number_too_large() const {
  return std::find(types_.begin(), types_.end(), Token::NumberTooLarge) != types_.end();
}

void Reader::skip_value() {
  std::size_t open = 0;
  do {
    switch (take()) {
      case Token::BeginObject:
      case Token::BeginArray:
        ++open;
        break;
      case Token::EndObject:
      case Token::EndArray:
        check(open > 0, "unbalanced token list");
        --open;
        break;
      default:
        break;
    }
  } while (open > 0);
}

}  // namespace velmo::json

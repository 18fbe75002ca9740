#include "text_export/json_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/side_stack.h"

#include "text_export/powers_of_ten.h"
#include "text_export/rapidjson_config.h"

namespace velmo::json {

void read_error() { throw ReadError(); }

namespace {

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
  v = scale < 0 ? v / EXACT_POWERS_OF_TEN[-scale] : v * EXACT_POWERS_OF_TEN[scale];
  out = negative ? -v : v;
  return true;
}

}  // namespace

bool parse_json_number(std::string_view text, double& out) {
  if (parse_exact_fast(text, out)) return true;
  // Correctly rounded for any length of digits; a number beyond the double range comes back as
  // an infinity (JSON has no spelling of one), and one below it as zero of its sign.
  const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && !std::isinf(out);
}

// The tokenizer reads a multi-byte UTF-8 sequence whole once it has seen its lead byte, even when
// the text's terminating NUL comes first, and so would read past the caller's buffer. Such a text
// is never valid (the sequence is cut short, or the string around it is never closed), so it is
// refused before tokenising, and the tokenizer can read the text without a bounds check per byte.
bool ends_inside_a_sequence(const char* text, std::size_t length) {
  for (std::size_t k = 1; k <= 3 && k <= length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[length - k]);
    const std::size_t sequence = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (sequence > k) return true;
  }
  return false;
}

// The text as the tokenizer reads it. Unlike RapidJSON's own string stream it is not copied
// while a number is parsed, so a handler sees the position just past the number it is given.
class TextStream {
 public:
  using Ch = char;
  explicit TextStream(const char* text) : begin_(text), p_(text) {}
  Ch Peek() const { return *p_; }
  Ch Take() { return *p_++; }
  std::size_t Tell() const { return static_cast<std::size_t>(p_ - begin_); }
  // Writing is only for in-place parsing, which is never used.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  const char* begin_;
  const char* p_;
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
  const TextStream* stream;
  const std::vector<ConvertedNumber>* converted = nullptr;  // in text order, when set
  std::size_t next_converted = 0;
  // Tokens are handed over to the records once a token is pushed into `last`, the end of a batch
  // (the list has room for all of it).
  TokenPuller* puller = nullptr;
  const Token* last = nullptr;

  TokenSink(Tokens& tokens, DepthRule r, const char* t, const TextStream& s)
      : out(tokens), rule(r), text(t), stream(&s) {}

  bool pushed(Token type) {
    out.types_.push_back(type);
    return &out.types_.back() != last || hand_over();
  }
  bool hand_over();

  bool push_string(Token type, const char* s, rapidjson::SizeType n) {
    // The stream stands just past the closing quote. When the decoded bytes, counted back from
    // there, hold no backslash and follow a quote, the string was written without escapes and is
    // its own text: had it escapes, its text would be longer, that quote would stand inside it
    // and so be escaped, and the unescaped bytes after it would be all of the decoded string,
    // which also holds that quote.
    const char* close = text + stream->Tell() - 1;
    const char* own = close - n;
    if (own > text && own[-1] == '"' && !std::memchr(own, '\\', n)) {
      out.strings_.push_back(std::string_view(own, n));
      return pushed(type);
    }
    // Escapes resolve to UTF-8 unchecked: a lone \uDC00..\uDFFF would appear as ED B0..BF.
    // Raw bytes are validated by the tokenizer, so any encoded surrogate here is such an escape.
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, 0xED, s + n - p)));) {
      if (p + 1 < s + n && static_cast<unsigned char>(p[1]) >= 0xA0) return false;
      ++p;
    }
    out.strings_.push_back(out.keep(s, n));
    return pushed(type);
  }

  bool Null() { return pushed(Token::Null); }
  bool Bool(bool b) { return pushed(b ? Token::True : Token::False); }
  // The tokenizer's own value is taken where it is exact: integers, which it reports as such
  // only while they fit 64 bits ("-0" arrives as the integer 0), and decimals of at most 15
  // digits without an exponent, which it gets by one division of exact values. Every other
  // number is converted from its own text, in place: the stream stands right after it.
  bool push_number(Token type, double v) {
    out.numbers_.push_back(v);
    if (type == Token::NumberTooLarge) out.number_too_large_ = true;
    return pushed(type);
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
    const NumberTail tail = number_tail(end);
    const char before = tail.begin > text ? tail.begin[-1] : ' ';
    if (tail.digits <= 15 && before != 'e' && before != 'E' && before != '+' &&
        (before != '-' || tail.begin - 1 == text || (tail.begin[-2] | 0x20) != 'e'))
      return push_number(Token::Number, d);
    return convert_from_text(tail.begin, end);
  }
  // The digits and points just before `end`, back to what stands before them: the start of the
  // text, a bracket, comma, colon, white space or a leading minus (none of which can be part of
  // the number), or the exponent's letter or sign.
  struct NumberTail {
    const char* begin;
    int digits;
  };
  NumberTail number_tail(const char* end) const {
#if defined(__SSE2__)
    // Most numbers are shorter than 16 bytes: one look at the 16 bytes before the end finds
    // where its digits start, with no loop whose exit the processor cannot foresee.
    if (end - text >= 16) {
      const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(window, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(window, _mm_set1_epi8('9' + 1)));
      const __m128i point = _mm_cmpeq_epi8(window, _mm_set1_epi8('.'));
      const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(point));
      const unsigned other =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, point))) & 0xFFFFu;
      if (other != 0) {
        const int last = std::bit_width(other);  // one past the last byte that is neither
        // The tokenizer has accepted the number, so its tail holds at most one point.
        return {end - 16 + last, 16 - last - ((points >> last) != 0)};
      }
    }
#endif
    const char* begin = end;
    int digits = 0;
    for (; begin > text; --begin) {
      const char c = begin[-1];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c != '.') {
        break;
      }
    }
    return {begin, digits};
  }
  // A number whose value the tokenizer may have rounded twice: converted again from its whole
  // text, its minus and exponent included.
  [[gnu::noinline]] bool convert_from_text(const char* begin, const char* end) {
    while (begin > text && is_number_char(begin[-1])) --begin;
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
    return pushed(type);
  }
  bool close(Token type) {
    --depth;
    return pushed(type);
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
std::unique_ptr<char[]> with_number_placeholders(const char* text, std::size_t length,
                                                 std::vector<ConvertedNumber>& numbers) {
  auto copy = std::make_unique_for_overwrite<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  for (std::size_t i = 0; i < length;) {
    const char c = copy[i];
    if (c == '"') {
      for (++i; i < length && copy[i] != '"'; ++i)
        if (copy[i] == '\\') ++i;
      ++i;
      continue;
    }
    const std::size_t n = (c == '-' || (c >= '0' && c <= '9')) ? number_length(copy.get() + i) : 0;
    if (n == 0) {
      ++i;
      continue;
    }
    ConvertedNumber converted;
    converted.type = parse_json_number({copy.get() + i, n}, converted.value) ? Token::Number
                                                                             : Token::NumberTooLarge;
    numbers.push_back(converted);
    copy[i] = '0';
    for (std::size_t k = 1; k < n; ++k) copy[i + k] = ' ';
    i += n;
  }
  return copy;
}

// Default number handling: the tokenizer's fast conversion stays within its tables for every
// number it accepts (its full-precision one does not), and the value is taken from the text.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

std::size_t checked_length(const char* text) {
  const std::size_t length = std::strlen(text);
  if (ends_inside_a_sequence(text, length)) read_error();
  return length;
}

// Tokens handed to the records at a time: the lists stay in the cache however long the text.
constexpr std::size_t kBatch = 4096;

}  // namespace

void Tokens::clear() {
  types_.clear();
  numbers_.clear();
  strings_.clear();
}

std::string_view Tokens::keep(const char* s, std::size_t n) {
  if (n == 0) return {};
  if (n > room_left_) {
    const std::size_t size = std::max<std::size_t>(n, 16384);
    owned_.push_back(std::make_unique_for_overwrite<char[]>(size));
    room_ = owned_.back().get();
    room_left_ = size;
  }
  std::memcpy(room_, s, n);
  const std::string_view kept(room_, n);
  room_ += n;
  room_left_ -= n;
  return kept;
}

Tokens Tokens::tokenize(const char* text, DepthRule rule) {
  Tokens tokens;
  const std::size_t length = checked_length(text);
  // Typical requests hold a token per three to five bytes and a number per four to ten; the
  // lists grow past these first guesses when a text is denser.
  tokens.types_.reserve(length / 4 + 16);
  tokens.numbers_.reserve(length / 8 + 16);
  TextStream stream(text);
  TokenSink sink(tokens, rule, text, stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, sink);
  if (!result.IsError()) return tokens;
  if (result.Code() != rapidjson::kParseErrorNumberTooBig) read_error();
  return tokenize_converting_numbers(text, rule);
}

Tokens Tokens::tokenize_converting_numbers(const char* text, DepthRule rule) {
  const std::size_t length = checked_length(text);
  std::vector<ConvertedNumber> numbers;
  Tokens tokens;
  tokens.owned_.push_back(with_number_placeholders(text, length, numbers));
  const char* placeholders = tokens.owned_.back().get();
  TextStream stream(placeholders);
  TokenSink sink(tokens, rule, placeholders, stream);
  sink.converted = &numbers;
  rapidjson::Reader reader;
  if (reader.Parse<kParseFlags>(stream, sink).IsError()) read_error();
  return tokens;
}

// RapidJSON's reader pushes tokens into a handler until the text ends; records pull them. The
// reader runs on a stack of its own and hands over after each batch, so records read each batch
// while it is in the cache and the whole list never exists.
class TokenPuller {
 public:
  TokenPuller(const char* text, DepthRule rule)
      : stream_(text), sink_(tokens_, rule, text, stream_), stack_(&TokenPuller::parse, this) {
    sink_.puller = this;
    tokens_.types_.reserve(kBatch);
    tokens_.numbers_.reserve(kBatch);
    tokens_.strings_.reserve(kBatch);
  }
  ~TokenPuller() {
    // A read that stopped early: the handler refuses the next token, and the reader returns.
    cancelled_ = true;
    while (stack_.started() && !stack_.finished()) stack_.resume();
  }

  const Tokens& tokens() const { return tokens_; }

  // Tokenises the next batch, after the tokens so far or, unless `keep`, in their place. False
  // when the text has ended; throws on a malformed text.
  bool pull(bool keep) {
    if (!keep) tokens_.clear();
    std::vector<Token>& types = tokens_.types_;
    const std::size_t before = types.size();
    if (SideStack::kCanYield) {
      if (types.capacity() < before + kBatch) types.reserve(std::max(2 * types.capacity(), before + kBatch));
      sink_.last = types.data() + before + kBatch - 1;
    }
    if (!stack_.finished()) stack_.resume();
    if (stack_.finished() && result_.IsError()) {
      if (failure_) std::rethrow_exception(failure_);
      if (result_.Code() == rapidjson::kParseErrorNumberTooBig) throw NumberBeyondRange();
      read_error();
    }
    return tokens_.types_.size() > before;
  }

  // From the reader's handler, when a batch is full.
  bool hand_over() {
    stack_.yield();
    return !cancelled_;
  }

 private:
  static void parse(void* self) {
    auto* p = static_cast<TokenPuller*>(self);
    try {
      p->result_ = p->reader_.Parse<kParseFlags>(p->stream_, p->sink_);
    } catch (...) {
      p->failure_ = std::current_exception();
      p->result_.Set(rapidjson::kParseErrorTermination);
    }
  }

  Tokens tokens_;
  TextStream stream_;
  TokenSink sink_;
  rapidjson::Reader reader_;
  rapidjson::ParseResult result_;
  std::exception_ptr failure_;
  bool cancelled_ = false;
  SideStack stack_;
};

bool TokenSink::hand_over() { return puller->hand_over(); }

Reader::Reader(const Tokens& tokens) : tokens_(&tokens) {}

Reader::Reader(const char* text, DepthRule rule) {
  checked_length(text);
  puller_ = std::make_unique<TokenPuller>(text, rule);
  tokens_ = &puller_->tokens();
}

Reader::~Reader() = default;

bool Reader::more() {
  if (!puller_) return false;
  if (!keep_all_) pos_ = number_pos_ = string_pos_ = 0;
  return puller_->pull(keep_all_);
}

std::string_view Reader::take_string() { return tokens_->strings_[string_pos_ - 1]; }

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

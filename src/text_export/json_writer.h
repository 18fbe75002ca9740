// Compact JSON writing into a growable heap buffer that becomes the returned text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace velmo::json {

inline constexpr std::size_t RESULT_BUFFER_CAPACITY = 128;

// Bytes on the C heap, so that the finished text can be handed to the host without a copy.
class ResultBuffer {
 public:
  explicit ResultBuffer(std::size_t capacity = RESULT_BUFFER_CAPACITY);
  ~ResultBuffer();
  ResultBuffer(const ResultBuffer&) = delete;
  ResultBuffer& operator=(const ResultBuffer&) = delete;

  void append(const char* bytes, std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    if (n != 0) std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void push(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  // Room for `n` more bytes at the returned position; `commit` then counts what was written there.
  char* room(std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    return data_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  // Room for `n` more bytes from here on, so that a result about as long as its request grows in
  // one step; reserving touches no memory.
  void reserve(std::size_t n) { room(n); }
  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

  // The NUL check and hand-over: null when the text holds a NUL byte, else the text with its
  // terminating NUL in a block of exactly size + 1 bytes, which the caller now owns.
  char* release_as_c_string();

 private:
  void grow(std::size_t more);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Writes the shortest round-trip form of `value` (null when not finite) into `out`; returns the
// length, at most 25. It may touch up to `kNumberRoom` bytes at `out`, past what it returns.
inline constexpr std::size_t kNumberRoom = 32;
std::size_t format_json_number(double value, char* out);

// Appends JSON tokens, placing commas and colons itself.
class Writer {
 public:
  explicit Writer(ResultBuffer& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);
  void string(std::string_view s);
  void number(double v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void boolean(bool b);
  void null();
  // A string holding the Base64 text of `bytes`; that alphabet needs no escaping.
  void base64(std::span<const std::uint8_t> bytes);
  // A pair of numbers such as a plan point, written in one step: the hottest path of large
  // geometry results.
  void number_pair(double a, double b);

  ResultBuffer& buffer() { return out_; }

 private:
  void before_value() {
    if (need_comma_) out_.push(',');
    need_comma_ = true;
  }
  void open(char c) {
    before_value();
    out_.push(c);
    need_comma_ = false;
  }
  void close(char c) {
    out_.push(c);
    need_comma_ = true;
  }
  void escaped(std::string_view s);
  // Writes `v` at `o` as format_json_number does; returns the length.
  std::size_t number_text(double v, char* o);

  ResultBuffer& out_;
  bool need_comma_ = false;
  // The texts of the last few distinct numbers written. Geometry repeats its numbers at short
  // range: a closed ring ends on its first point, and the corners of a rectangle share their x
  // and y; such a number is copied rather than formatted again.
  static constexpr std::size_t kRecent = 4;
  std::uint64_t recent_bits_[kRecent] = {};  // +0.0, whose text "0.0" the slots start with
  char recent_text_[kRecent][kNumberRoom] = {
      {'0', '.', '0'}, {'0', '.', '0'}, {'0', '.', '0'}, {'0', '.', '0'}};
  std::uint8_t recent_length_[kRecent] = {3, 3, 3, 3};
  unsigned recent_next_ = 0;
};

// Writes one named member of a record, in the order the record's writer calls it.
inline void json_write_field(Writer& w, std::string_view key, double v) {
  w.key(key);
  w.number(v);
}
inline void json_write_field(Writer& w, std::string_view key, std::string_view v) {
  w.key(key);
  w.string(v);
}

}  // namespace velmo::json

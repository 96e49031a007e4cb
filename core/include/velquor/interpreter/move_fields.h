// Small stand-ins for the optional and text fields of the move record. A
// program makes one record per move, a hundred thousand and more, and the
// time to make, read and free the list goes with its bytes: std::optional
// pays a flag padded to the value's size, std::string 32 bytes for a text of
// five. Each stand-in reads as the type it replaces (has_value, operator*,
// value_or, comparisons with nullopt and with values), so the code that
// reads moves stays as it is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velquor::interpreter {

namespace detail {
// The one bit pattern that marks an empty number: a signalling NaN with a
// payload of its own. Arithmetic never yields a signalling NaN (an operation
// on one gives a quiet NaN, and a NaN made from numbers is quiet too, here
// and in WebAssembly), and neither does reading a number, so every value a
// computation gives, other NaNs and infinities among them, is kept to the
// bit. Only a value built from exactly these bits reads back as empty.
inline constexpr std::uint64_t kEmptyNumberBits = 0x7ff4'5651'0e5a'11edull;

// std::bit_cast, which the wasm toolchain's C++ library lacks; both
// compilers have the builtin it is made of.
template <class To, class From>
constexpr To bitCast(const From& f) noexcept {
  return __builtin_bit_cast(To, f);
}
}  // namespace detail

// std::optional<double> in the size of a double.
class OptionalNumber {
 public:
  using value_type = double;
  constexpr OptionalNumber() noexcept = default;
  constexpr OptionalNumber(std::nullopt_t) noexcept {}
  constexpr OptionalNumber(double v) noexcept : bits_(detail::bitCast<std::uint64_t>(v)) {}
  constexpr OptionalNumber(const std::optional<double>& o) noexcept
      : bits_(o ? detail::bitCast<std::uint64_t>(*o) : detail::kEmptyNumberBits) {}
  constexpr operator std::optional<double>() const noexcept {
    return has_value() ? std::optional<double>(**this) : std::nullopt;
  }

  constexpr bool has_value() const noexcept { return bits_ != detail::kEmptyNumberBits; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr double operator*() const noexcept { return detail::bitCast<double>(bits_); }
  constexpr double value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  constexpr double value_or(double d) const noexcept { return has_value() ? **this : d; }
  constexpr void reset() noexcept { bits_ = detail::kEmptyNumberBits; }

  // As std::optional compares: empty equals empty only, a value as a double
  // (so a NaN equals nothing, and -0 equals 0).
  friend constexpr bool operator==(OptionalNumber a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(OptionalNumber a, double b) noexcept { return a.has_value() && *a == b; }
  friend constexpr bool operator==(OptionalNumber a, OptionalNumber b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend constexpr bool operator==(OptionalNumber a, const std::optional<double>& b) noexcept {
    return a == OptionalNumber(b);
  }

 private:
  std::uint64_t bits_ = detail::kEmptyNumberBits;
};

// A point of the lathe plane: x is a radius in mm, z in mm.
struct LathePoint {
  double x = 0;
  double z = 0;
  friend bool operator==(const LathePoint&, const LathePoint&) = default;
};

// std::optional<LathePoint> in the size of the point: empty is the point
// whose x holds the empty number's bits.
class OptionalPoint {
 public:
  using value_type = LathePoint;
  OptionalPoint() noexcept : p_{detail::bitCast<double>(detail::kEmptyNumberBits), 0} {}
  OptionalPoint(std::nullopt_t) noexcept : OptionalPoint() {}
  OptionalPoint(const LathePoint& p) noexcept : p_(p) {}
  OptionalPoint(const std::optional<LathePoint>& o) noexcept : OptionalPoint() {
    if (o) p_ = *o;
  }
  operator std::optional<LathePoint>() const noexcept {
    return has_value() ? std::optional<LathePoint>(p_) : std::nullopt;
  }

  bool has_value() const noexcept { return detail::bitCast<std::uint64_t>(p_.x) != detail::kEmptyNumberBits; }
  explicit operator bool() const noexcept { return has_value(); }
  const LathePoint& operator*() const noexcept { return p_; }
  const LathePoint* operator->() const noexcept { return &p_; }
  const LathePoint& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return p_;
  }
  LathePoint value_or(const LathePoint& d) const noexcept { return has_value() ? p_ : d; }
  void reset() noexcept { *this = OptionalPoint(); }

  friend bool operator==(const OptionalPoint& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const OptionalPoint& a, const LathePoint& b) noexcept { return a.has_value() && a.p_ == b; }
  friend bool operator==(const OptionalPoint& a, const OptionalPoint& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || a.p_ == b.p_);
  }

 private:
  LathePoint p_;
};

// std::optional<std::string> in the size of a pointer, for a text most
// records leave empty.
class OptionalText {
 public:
  using value_type = std::string;
  OptionalText() noexcept = default;
  OptionalText(std::nullopt_t) noexcept {}
  OptionalText(std::string s) : p_(new std::string(std::move(s))) {}
  OptionalText(const char* s) : p_(new std::string(s)) {}
  OptionalText(const std::optional<std::string>& o) : p_(o ? new std::string(*o) : nullptr) {}
  OptionalText(const OptionalText& o) : p_(o.p_ ? new std::string(*o.p_) : nullptr) {}
  OptionalText(OptionalText&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  OptionalText& operator=(const OptionalText& o) {
    if (this != &o) *this = OptionalText(o);
    return *this;
  }
  OptionalText& operator=(OptionalText&& o) noexcept {
    if (this != &o) {
      delete p_;
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~OptionalText() { delete p_; }
  operator std::optional<std::string>() const { return p_ ? std::optional<std::string>(*p_) : std::nullopt; }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const std::string& operator*() const noexcept { return *p_; }
  std::string& operator*() noexcept { return *p_; }
  const std::string* operator->() const noexcept { return p_; }
  std::string* operator->() noexcept { return p_; }
  const std::string& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  std::string value_or(std::string_view d) const { return p_ ? *p_ : std::string(d); }
  void reset() noexcept {
    delete p_;
    p_ = nullptr;
  }

  friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a.p_; }
  friend bool operator==(const OptionalText& a, std::string_view b) noexcept { return a.p_ && *a.p_ == b; }
  friend bool operator==(const OptionalText& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) noexcept {
    return b ? a == std::string_view(*b) : !a.p_;
  }
  friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
    return a.p_ ? b.p_ && *a.p_ == *b.p_ : !b.p_;
  }

 private:
  std::string* p_ = nullptr;
};

// A text kept in the record itself while it is short, as a tool code is
// ("T" and four digits), in 8 bytes; a longer one, which only odd input
// gives, is kept apart.
class ShortText {
 public:
  ShortText() noexcept { clear(); }
  ShortText(std::string_view s) { set(s); }
  ShortText(const char* s) : ShortText(std::string_view(s)) {}
  // Copies of short texts, all but every copy, are 8 bytes and stay small
  // enough to be inlined; a long one goes through a call.
  ShortText(const ShortText& o) {
    if (o.isLong()) [[unlikely]] set(o.view());
    else std::memcpy(b_, o.b_, sizeof b_);
  }
  ShortText(ShortText&& o) noexcept {
    std::memcpy(b_, o.b_, sizeof b_);
    o.clear();
  }
  ShortText& operator=(const ShortText& o) {
    if (isLong() || o.isLong()) [[unlikely]] return assignLong(o);
    std::memcpy(b_, o.b_, sizeof b_);  // harmless onto itself
    return *this;
  }
  ShortText& operator=(ShortText&& o) noexcept {
    if (this != &o) {
      free();
      std::memcpy(b_, o.b_, sizeof b_);
      o.clear();
    }
    return *this;
  }
  ShortText& operator=(std::string_view s) {
    if (!isLong() && s.size() <= kInline) {
      setInline(s);
      return *this;
    }
    return *this = ShortText(s);
  }
  ShortText& operator=(const std::string& s) { return *this = std::string_view(s); }
  ShortText& operator=(const char* s) { return *this = std::string_view(s); }
  ~ShortText() { free(); }

  std::string_view view() const noexcept {
    if (!isLong()) return {reinterpret_cast<const char*>(b_), b_[kInline]};
    const LongText* l = longText();
    return {l->data(), l->size()};
  }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }

  // Two short texts are equal when their 8 bytes are: the bytes past the
  // text are always zero.
  friend bool operator==(const ShortText& a, const ShortText& b) noexcept {
    if (!a.isLong() && !b.isLong()) {
      // As one word: WebAssembly has no inline memcmp.
      std::uint64_t x, y;
      std::memcpy(&x, a.b_, sizeof x);
      std::memcpy(&y, b.b_, sizeof y);
      return x == y;
    }
    return a.view() == b.view();
  }
  friend bool operator==(const ShortText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) noexcept { return a.view() == b; }
  friend std::string operator+(std::string a, const ShortText& b) { return a.append(b.view()); }
  friend std::string operator+(const ShortText& a, std::string_view b) { return std::string(a.view()).append(b); }

 private:
  using LongText = std::string;
  static constexpr std::size_t kInline = 7;     // bytes of text held in place
  static constexpr unsigned char kLong = 0xff;  // last byte of a text kept apart
  // A text kept apart is placed at a multiple of 256, so that its address
  // without the low byte fits the seven bytes before the mark, whatever a
  // platform keeps in a pointer's top byte.
  static constexpr std::size_t kLongAlign = 256;

  bool isLong() const noexcept { return b_[kInline] == kLong; }
  const LongText* longText() const noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, b_, kInline);  // little-endian: the low seven bytes
    return reinterpret_cast<const LongText*>(static_cast<std::uintptr_t>(bits << 8));
  }
  void clear() noexcept {
    std::memset(b_, 0, sizeof b_);
  }
  void setInline(std::string_view s) noexcept {
    std::memset(b_, 0, sizeof b_);
    if (!s.empty()) std::memcpy(b_, s.data(), s.size());
    b_[kInline] = static_cast<unsigned char>(s.size());
  }
  void set(std::string_view s) {
    if (s.size() <= kInline) {
      setInline(s);
      return;
    }
    LongText text(s);
    LongText* l = new (::operator new(sizeof(LongText), std::align_val_t{kLongAlign})) LongText(std::move(text));
    const std::uint64_t bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(l)) >> 8;
    std::memcpy(b_, &bits, kInline);
    b_[kInline] = kLong;
  }
  void free() noexcept {
    if (isLong()) [[unlikely]] {
      LongText* l = const_cast<LongText*>(longText());
      l->~LongText();
      ::operator delete(static_cast<void*>(l), std::align_val_t{kLongAlign});
    }
  }
  [[gnu::noinline]] ShortText& assignLong(const ShortText& o) {
    if (this != &o) *this = ShortText(o);
    return *this;
  }

  alignas(8) unsigned char b_[8];
};

static_assert(std::endian::native == std::endian::little, "ShortText keeps an address in its low bytes");

}  // namespace velquor::interpreter

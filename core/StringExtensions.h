// The framework's composite formatter: indexed placeholders, as every log message uses them.
//
// Format("{0} of {1}", a, b) turns each argument into a FormatArg (a small tagged value that
// views strings rather than copying them) and hands the list to FormatComposite, which writes
// into one reused builder per thread and returns a copy of its text. Arguments are converted
// before the builder is touched, so an argument made by another Format call is safe.
//
// Accepted placeholder syntax (anything else throws FormatError):
//   {index[,alignment][:format]}
//   index      decimal digits, below the number of arguments
//   alignment  optional '-' and decimal digits: pad with spaces to that width (counted in
//              characters, not bytes), right-aligned, or left-aligned when negative
//   format     for integers: D[n] (at least n digits), X[n] / x[n] (hex, negative values in
//              two's complement of their own width), F[n] / N[n] (n decimals, default 2; N adds
//              "," thousands separators), G or empty (plain);
//              for float and double: F[n], N[n], G[n] (n significant digits), G or empty (the
//              shortest text that reads back to the same value; exponent form from 1E+15 for
//              double, 1E+07 for float, and below 1E-04);
//              bool, string and null ignore the format, as they have no number form.
//   "{{" and "}}" stand for "{" and "}"; a lone "}" is an error.
// Booleans print "True"/"False", null prints "".
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace skiff {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FormatArg {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Signed, Unsigned, Float, Double, String, Char };

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}                         // NOLINT
  FormatArg(bool v) : kind_(Kind::Bool) { u_.b = v; }  // NOLINT
  FormatArg(char c) : kind_(Kind::Char) { u_.c = c; }  // NOLINT

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T v)
      : width_(static_cast<std::uint8_t>(sizeof(T))) {  // NOLINT
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      u_.i = v;
    } else {
      kind_ = Kind::Unsigned;
      u_.u = v;
    }
  }
  FormatArg(float v) : kind_(Kind::Float) { u_.f = v; }                              // NOLINT
  FormatArg(double v) : kind_(Kind::Double) { u_.d = v; }                            // NOLINT
  FormatArg(long double v) : kind_(Kind::Double) { u_.d = static_cast<double>(v); }  // NOLINT

  // Enumerations print their number.
  template <class E>
  requires std::is_enum_v<E> FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}  // NOLINT

  // Strings are viewed, not copied: a FormatArg lives for one formatting call.
  FormatArg(const char* s) {  // NOLINT
    if (s != nullptr) SetView(std::string_view(s));
  }
  FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}  // NOLINT
  FormatArg(std::string_view s) { SetView(s); }                   // NOLINT
  FormatArg(const std::string& s) { SetView(s); }                 // NOLINT

  // Types that describe themselves through ToString() print that text; the text is owned.
  template <class T>
  requires requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
  }
  FormatArg(const T& value) : kind_(Kind::String), owned_(value.ToString()), owns_(true) {}  // NOLINT

  // Any other pointer is a mistake (it would otherwise print as a bool).
  template <class T>
  FormatArg(T*) = delete;

  Kind kind() const { return kind_; }
  bool boolValue() const { return u_.b; }
  char charValue() const { return u_.c; }
  std::int64_t signedValue() const { return u_.i; }
  std::uint64_t unsignedValue() const { return u_.u; }
  float floatValue() const { return u_.f; }
  double doubleValue() const { return u_.d; }
  int byteWidth() const { return width_; }
  std::string_view stringValue() const { return owns_ ? std::string_view(owned_) : std::string_view(data_, size_); }

 private:
  void SetView(std::string_view s) {
    kind_ = Kind::String;
    data_ = s.data();
    size_ = s.size();
  }

  Kind kind_ = Kind::Null;
  std::uint8_t width_ = 8;
  union {
    bool b;
    char c;
    std::int64_t i;
    std::uint64_t u;
    float f;
    double d;
  } u_{};
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string owned_;
  bool owns_ = false;
};

// The composite format over an argument list (see the top of this file).
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);

// Appends instead of returning; the building block of FormatComposite.
void AppendComposite(std::string& out, std::string_view format, std::span<const FormatArg> args);

struct StringExtensions {
  template <class... A>
  static std::string Format(std::string_view format, const A&... args) {
    static_assert(sizeof...(A) <= 7, "Format takes at most seven arguments");
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    return FormatComposite(format, std::span<const FormatArg>(list.data(), list.size()));
  }
};

}  // namespace skiff

// Composite formatting: a single forward scan over the format text that copies literal runs
// in one piece and renders each placeholder straight into the output. Numbers go through
// std::to_chars (shortest round-trip for the general form, exact rounding for fixed forms);
// the decimal layout (plain or exponent form, separators) is done here so that the text does
// not depend on the C library's locale.
#include "core/StringExtensions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace skiff {
namespace {

// The parsers test these limits after each digit, so an int never overflows: the largest
// intermediate index is 999,999 * 10 + 9. The precision limit also bounds the stack buffers below:
// a double in fixed form needs at most a sign, 309 integer digits, a dot and 999 decimals, 1310
// characters in all.
constexpr int kMaxIndex = 1'000'000;
constexpr int kMaxAlignment = 1'000'000;
constexpr int kMaxPrecision = 999;

// Quotes the whole format text, which is why the helpers pass it along even where they only need
// the specifier. Being noreturn, it can also end a function that has a value to return.
[[noreturn]] void Fail(std::string_view why, std::string_view format) {
  std::string message = "Input string was not in a correct format: ";
  message.append(why);
  message.append(" in \"");
  message.append(format);
  message.append("\"");
  throw FormatError(message);
}

struct FormatSpecifier {
  char letter = 0;     // 0: none
  int precision = -1;  // -1: not given
};

// Accepts one letter with optional decimal digits after it. An empty text gives letter 0, the
// default form. A letter alone leaves the precision at -1, which differs from an explicit 0: "F"
// prints two decimals, "F0" none. Whether the letter suits the argument's type is decided later,
// by the functions that append the number.
FormatSpecifier ParseFormatSpecifier(std::string_view text, std::string_view format) {
  FormatSpecifier specifier;
  if (text.empty()) return specifier;
  specifier.letter = text[0];
  if (text.size() > 1) {
    int value = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') Fail("unsupported number format", format);
      value = value * 10 + (c - '0');
      if (value > kMaxPrecision) Fail("precision too large", format);
    }
    specifier.precision = value;
  }
  switch (specifier.letter) {
    case 'D':
    case 'd':
    case 'X':
    case 'x':
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case 'G':
    case 'g':
      return specifier;
    default:
      Fail("unsupported number format", format);
  }
}

// Inserts "," every three digits of the integer part [begin, end) of out.
void GroupThousands(std::string& out, std::size_t begin, std::size_t end) {
  // The range must hold digits only, since a sign would be counted as one. A comma goes before
  // digit i when the digits left are a multiple of three: "1234567" gets them at i = 1 and i = 4,
  // giving "1,234,567".
  const std::size_t digits = end - begin;
  if (digits <= 3) return;
  std::string grouped;
  grouped.reserve(digits + digits / 3);
  for (std::size_t i = 0; i < digits; ++i) {
    if (i != 0 && (digits - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(out[begin + i]);
  }
  out.replace(begin, digits, grouped);
}

// 24 bytes are enough for the 20 digits of the largest 64-bit value, so the result of to_chars
// needs no error check.
void AppendUnsignedDecimal(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Integers: sign and magnitude kept apart so that the minimum of -2^63 is handled.
void AppendInteger(std::string& out, bool negative, std::uint64_t magnitude, std::uint64_t bits, int byteWidth,
                   const FormatSpecifier& specifier, std::string_view format) {
  // The decimal forms use sign and magnitude; only the hexadecimal form uses bits and byteWidth,
  // because it shows the two's complement pattern instead of a minus sign.
  switch (specifier.letter) {
    case 0:
    case 'G':
    case 'g':
      // (G with a digit count never comes here: it takes the floating-point layout.)
      if (negative) out.push_back('-');
      AppendUnsignedDecimal(out, magnitude);
      return;
    case 'D':
    case 'd': {
      if (negative) out.push_back('-');
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
      const int len = static_cast<int>(r.ptr - buf);
      // Precision is a minimum number of digits and the sign is not counted: -5 with "D3" gives
      // "-005". A number that is already longer is never cut.
      if (specifier.precision > len) out.append(static_cast<std::size_t>(specifier.precision - len), '0');
      out.append(buf, r.ptr);
      return;
    }
    case 'X':
    case 'x': {
      std::uint64_t v = bits;
      // A negative value was sign-extended to 64 bits, so the upper part is masked off: -1 from a
      // 4-byte integer prints as FFFFFFFF, not as sixteen F's. Eight-byte values skip the mask, as
      // shifting a 64-bit one by 64 is undefined.
      if (byteWidth < 8) v &= (std::uint64_t{1} << (byteWidth * 8)) - 1;
      char buf[20];
      auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
      const int len = static_cast<int>(r.ptr - buf);
      if (specifier.letter == 'X')
        for (char* p = buf; p != r.ptr; ++p)
          if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
      if (specifier.precision > len) out.append(static_cast<std::size_t>(specifier.precision - len), '0');
      out.append(buf, r.ptr);
      return;
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      if (negative) out.push_back('-');
      // Taken after the sign has been written, so that grouping sees digits only. An integer has
      // no fraction, so the decimals are plain zeros: -12345 with "N" gives "-12,345.00".
      const std::size_t begin = out.size();
      AppendUnsignedDecimal(out, magnitude);
      if (specifier.letter == 'N' || specifier.letter == 'n') GroupThousands(out, begin, out.size());
      const int decimals = specifier.precision < 0 ? 2 : specifier.precision;
      if (decimals > 0) {
        out.push_back('.');
        out.append(static_cast<std::size_t>(decimals), '0');
      }
      return;
    }
    default:
      break;
  }
  // Every letter that ParseFormatSpecifier lets through has a case above; this catches one added
  // there but not here.
  Fail("unsupported integer format", format);
}

// Lays out significant digits (no dot, no leading zeros) with a decimal exponent (of the first
// digit) in the general form: plain when -5 < exponent < threshold, else d.dddE+xx.
void AppendGeneral(std::string& out, std::string_view digits, int exponent, int threshold) {
  // Strip trailing zeros: the general form never shows them.
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  // The exponent places the dot. Digits "1234" give "0.01234" for exponent -2, "12.34" for
  // exponent 1 and "123400" for exponent 5, where zeros fill the places up to the units.
  if (exponent >= -5 && exponent < threshold) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
      out.append(digits);
      out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      out.append(digits.substr(0, static_cast<std::size_t>(exponent) + 1));
      out.push_back('.');
      out.append(digits.substr(static_cast<std::size_t>(exponent) + 1));
    }
    return;
  }
  // The first digit stands alone and the dot appears only if more follow. The exponent has a sign
  // and at least two digits: "123" with exponent 20 gives "1.23E+20", and "1" with exponent 20
  // gives "1E+20".
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  const int e = exponent < 0 ? -exponent : exponent;
  if (e < 10) out.push_back('0');
  AppendUnsignedDecimal(out, static_cast<std::uint64_t>(e));
}

// Splits to_chars' scientific text ("d.ddde+xx") into digits and exponent.
template <class F>
void ScientificDigits(F value, int precision, std::string& digits, int& exponent) {
  // The value must be finite, because "inf" and "nan" contain no 'e' to split at. A negative
  // precision asks to_chars for the shortest text that reads back as the same F, so a float must
  // stay a float here: widened to double, 0.1f would show extra digits.
  char buf[1100];
  std::to_chars_result r = precision < 0
                               ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                               : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
  digits.clear();
  for (const char* p = buf; p != e; ++p)
    if (*p != '.') digits.push_back(*p);
  // from_chars accepts a minus sign but not a plus, so only the plus is stepped over.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
}

template <class F>
void AppendFloatingT(std::string& out, F value, const FormatSpecifier& specifier, std::string_view format) {
  // Non-finite values leave before the letter is looked at, so they print the same under every
  // specifier and never reach the digit code, which relies on finite input.
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  switch (specifier.letter) {
    case 0:
    case 'G':
    case 'g': {
      // signbit also sees the sign of negative zero, which a comparison with 0 would miss, so the
      // general form prints it as "-0".
      if (std::signbit(value)) out.push_back('-');
      const F magnitude = std::fabs(value);
      if (magnitude == 0) {
        out.push_back('0');
        return;
      }
      std::string digits;
      int exponent = 0;
      // The threshold is the first exponent that switches to the E form. Without a precision it
      // depends on F: the float 1234567 has exponent 6 and stays plain, while 10000000 has
      // exponent 7 and becomes "1E+07". A precision of 0 counts as not given.
      const int threshold = specifier.precision > 0 ? specifier.precision : (std::is_same_v<F, float> ? 7 : 15);
      // The specifier counts significant digits but to_chars counts those after the dot, hence the
      // minus one. For 12345 with "G3" it is asked for 2, which yields digits "123" and exponent
      // 4; as 4 is not below the threshold 3, the result is "1.23E+04".
      ScientificDigits(magnitude, specifier.precision > 0 ? specifier.precision - 1 : -1, digits, exponent);
      AppendGeneral(out, digits, exponent, threshold);
      return;
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      const int decimals = specifier.precision < 0 ? 2 : specifier.precision;
      char buf[1400];
      // Widening a float to double is exact, so the rounding works on the same value.
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, decimals);
      std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
      // A value that rounds to zero prints without a sign.
      if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
      const std::size_t start = out.size();
      out.append(text);
      if (specifier.letter == 'N' || specifier.letter == 'n') {
        // The sign and the fraction stay outside the grouped range: -1234.5 with "N1" gives
        // "-1,234.5". With zero decimals there is no dot, and the integer part runs to the end of
        // out.
        const std::size_t intBegin = start + (text[0] == '-' ? 1 : 0);
        std::size_t intEnd = out.find('.', intBegin);
        if (intEnd == std::string::npos) intEnd = out.size();
        GroupThousands(out, intBegin, intEnd);
      }
      return;
    }
    default:
      // D and X arrive here, since the parser accepts them without knowing the argument's type.
      Fail("integer format used for a floating-point argument", format);
  }
}

// Pads the text from start to the end of out, so it must run right after the argument was
// appended. A positive alignment puts the spaces in front, a negative one behind. Text that is
// already wide enough is left whole.
void AppendAligned(std::string& out, std::size_t start, int alignment) {
  if (alignment == 0) return;
  // Width counts characters: UTF-8 continuation bytes do not add to it.
  std::size_t chars = 0;
  for (std::size_t i = start; i < out.size(); ++i)
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++chars;
  const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
  if (chars >= width) return;
  if (alignment > 0) out.insert(start, width - chars, ' ');
  else out.append(width - chars, ' ');
}

void AppendArgument(std::string& out, const FormatArg& arg, std::string_view specText, std::string_view format) {
  using K = FormatArg::Kind;
  // These kinds return before the specifier is parsed, so a text after the colon has no effect on
  // them and cannot fail. Null adds nothing, yet the caller still pads it to the requested width.
  switch (arg.kind()) {
    case K::Null:
      return;
    case K::Bool:
      out.append(arg.boolValue() ? "True" : "False");
      return;
    case K::Char:
      out.push_back(arg.charValue());
      return;
    case K::String:
      out.append(arg.stringValue());
      return;
    default:
      break;
  }
  const FormatSpecifier specifier = ParseFormatSpecifier(specText, format);
  switch (arg.kind()) {
    case K::Signed: {
      const std::int64_t v = arg.signedValue();
      // Subtracting in unsigned arithmetic gives the magnitude of the smallest 64-bit value too;
      // negating it as a signed number would overflow.
      const std::uint64_t magnitude =
          v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      if ((specifier.letter == 'G' || specifier.letter == 'g') && specifier.precision > 0) {
        AppendFloatingT(out, static_cast<double>(v), specifier, format);
        return;
      }
      AppendInteger(out, v < 0, magnitude, static_cast<std::uint64_t>(v), arg.byteWidth(), specifier, format);
      return;
    }
    case K::Unsigned: {
      const std::uint64_t v = arg.unsignedValue();
      if ((specifier.letter == 'G' || specifier.letter == 'g') && specifier.precision > 0) {
        AppendFloatingT(out, static_cast<double>(v), specifier, format);
        return;
      }
      AppendInteger(out, false, v, v, arg.byteWidth(), specifier, format);
      return;
    }
    case K::Float:
      AppendFloatingT(out, arg.floatValue(), specifier, format);
      return;
    case K::Double:
      AppendFloatingT(out, arg.doubleValue(), specifier, format);
      return;
    default:
      return;
  }
}

// One builder per thread, reused; a nested call (should one ever happen) gets its own.
thread_local std::string s_StringBuilder = [] {
  std::string s;
  s.reserve(512);
  return s;
}();
// Marks this thread's builder as in use from the start of FormatComposite until it returns or
// throws.
thread_local bool s_BuilderBusy = false;

}  // namespace

// Appends to out without clearing it. Each placeholder is rendered as soon as it is parsed, so
// when a later one throws, out keeps the text written up to then.
void AppendComposite(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  const char* p = format.data();
  const char* const end = p + format.size();
  while (p != end) {
    // Copy the literal run up to the next brace in one piece.
    const char* brace = p;
    while (brace != end && *brace != '{' && *brace != '}') ++brace;
    out.append(p, brace);
    if (brace == end) break;
    p = brace;
    if (*p == '}') {
      // A closing brace met outside a placeholder is valid only when doubled, and then prints
      // once.
      if (p + 1 != end && p[1] == '}') {
        out.push_back('}');
        p += 2;
        continue;
      }
      Fail("unmatched '}'", format);
    }
    if (p + 1 != end && p[1] == '{') {
      out.push_back('{');
      p += 2;
      continue;
    }
    ++p;  // past '{'
    // The index must follow the brace directly; spaces are not skipped here or anywhere else in a
    // placeholder. In "{0,-8:F1}" the parts are index 0, alignment -8 and specifier "F1", and the
    // last two may be left out but not swapped.
    if (p == end || *p < '0' || *p > '9') Fail("placeholder without an index", format);
    int index = 0;
    while (p != end && *p >= '0' && *p <= '9') {
      index = index * 10 + (*p - '0');
      if (index >= kMaxIndex) Fail("index too large", format);
      ++p;
    }
    int alignment = 0;
    if (p != end && *p == ',') {
      ++p;
      bool negative = false;
      if (p != end && *p == '-') {
        negative = true;
        ++p;
      }
      if (p == end || *p < '0' || *p > '9') Fail("alignment without digits", format);
      while (p != end && *p >= '0' && *p <= '9') {
        alignment = alignment * 10 + (*p - '0');
        if (alignment >= kMaxAlignment) Fail("alignment too large", format);
        ++p;
      }
      if (negative) alignment = -alignment;
    }
    std::string_view specText;
    if (p != end && *p == ':') {
      ++p;
      const char* specBegin = p;
      while (p != end && *p != '}' && *p != '{') ++p;
      if (p == end || *p == '{') Fail("unclosed placeholder", format);
      specText = std::string_view(specBegin, static_cast<std::size_t>(p - specBegin));
    }
    if (p == end || *p != '}') Fail("unclosed placeholder", format);
    ++p;
    // Tested after the closing brace, so a malformed placeholder is reported as such even if its
    // index is also out of range. Arguments that no placeholder names are ignored.
    if (static_cast<std::size_t>(index) >= args.size()) Fail("index beyond the argument list", format);
    // Remembers where this argument's text begins, so that its width leaves out whatever out
    // already held.
    const std::size_t start = out.size();
    AppendArgument(out, args[static_cast<std::size_t>(index)], specText, format);
    AppendAligned(out, start, alignment);
  }
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
  if (s_BuilderBusy) {
    std::string own;
    AppendComposite(own, format, args);
    return own;
  }
  s_BuilderBusy = true;
  // Clears the flag on every way out. If a FormatError left it set, each later call on this thread
  // would take the branch with its own string.
  struct Release {
    ~Release() { s_BuilderBusy = false; }
  } release;
  // Drops the previous call's text, or the partial text of one that threw, but in practice keeps
  // the capacity for reuse.
  s_StringBuilder.clear();
  AppendComposite(s_StringBuilder, format, args);
  // A thread_local is copied on return, not moved, so the builder keeps its storage and the caller
  // gets a string of its own.
  return s_StringBuilder;
}

}  // namespace skiff

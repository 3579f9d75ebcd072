// Texts and encodings of Utility; see Utility_Text.h. UTF-8 is decoded by hand (strict: no
// overlong forms, no surrogates, nothing past U+10FFFF) so that every path replaces bad bytes
// the same way; the regex split compiles with PCRE2_MATCH_INVALID_UTF, which lets a subject
// hold bad bytes without an error, and the crypto is OpenSSL's EVP.
#include "util/library/Utility_Text.h"

// Converts text between UTF-8, UTF-16 and bytes, measures, cuts, formats and splits it, and wraps
// Base64 and AES. One strict decoder feeds the conversions, the length counts and the split's
// stepping, so they agree on what a character is. Lengths and cut positions count UTF-16 units,
// not bytes. The text forms of AES chain the pieces: bytes, cipher, Base64 on the way out and the
// reverse on the way back. Failures in pattern, Base64 or cipher are thrown. The macro must stand
// before pcre2.h, which picks its 8-bit names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <openssl/evp.h>
#include <pcre2.h>

#include <cmath>
#include <memory>

namespace skiff::Utility {

// Read by UtilStrFormat at each call, so a change here alters its later results; as set, "a" and
// "b" give "a_b".
std::string strFormatTemp = "{0}_{1}";

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `i` (advancing `i`), or U+FFFD for one bad byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  // Needs i below the text's size. Each path moves i by at least one byte, which is what lets the
  // callers' loops end.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  // The sequence would run past the end. Only the lead byte is consumed, so the bytes left are
  // judged on their own: E2 82 at the end of a text gives two replacement characters.
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E4 B8 AD starts with 4, becomes 0x138 and ends as
    // 0x4E2D.
    cp = (cp << 6) | (next & 0x3F);
  }
  // Smallest code point that needs 1, 2 or 3 continuation bytes, indexed by extra. C0 80 decodes
  // to 0, below 0x80, and is refused as overlong.
  static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Writes the shortest form and checks nothing: surrogates and values above 0x10FFFF must be kept
// out by the caller, as the decoder and FromUtf16 do.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A view without a copy, valid only as long as the bytes it was made from.
std::string_view AsChars(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::string Normalised(std::string_view utf8) {
  std::string out;
  // Only a starting size: a bad byte grows from one byte to the three of U+FFFD.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf8(out, NextCodePoint(utf8, i));
  return out;
}

// The two halves of a surrogate pair: the high one comes first and the low one second.
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no UTF-8 sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    if (cp >= 0x10000) {
      // The 20 bits above 0x10000 are split in two tens: U+1F600 leaves 0xF600, giving 0x3D and
      // 0x200, so the pair is D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (IsHigh(u) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      // The second half was used up with the first; without this step it would be read again as a
      // lone half.
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      AppendUtf8(out, kReplacement);  // a lone half of a pair
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string BytesToUTF8String(std::span<const std::uint8_t> data) { return Normalised(AsChars(data)); }
// Copies the bytes as they are; bad UTF-8 is not replaced on this side.
ByteArray UTF8StringToBytes(std::string_view str) { return ByteArray(str.begin(), str.end()); }
std::string GetByteToString(std::span<const std::uint8_t> bybuff) { return BytesToUTF8String(bybuff); }
std::string GetJsonString(std::string_view msg) { return BytesToUTF8String(Base64Decode(msg)); }
// The device's default encoding is UTF-8 here, so only bad bytes change.
std::string StringToANSIString(std::string_view str) { return Normalised(str); }
// The trip through UTF-16 and back leaves well-formed text unchanged and turns each bad byte into
// U+FFFD.
std::string StringToUnicodeString(std::string_view str) { return FromUtf16(ToUtf16(str)); }

int StringLength(std::string_view value) {
  int length = 0;
  for (std::size_t i = 0; i < value.size();) {
    const char32_t cp = NextCodePoint(value, i);
    length += cp >= 0x10000 ? 2 : 1;
    // Characters in this range count double, so "a" followed by U+4E2D has length 3, while
    // UTF8Stringlength gives 2. Those beyond U+FFFF already counted as 2 above.
    if (cp >= 0x4E00 && cp <= 0x9FA5) ++length;
  }
  return length;
}

int UTF8Stringlength(std::string_view text) { return static_cast<int>(ToUtf16(text).size()); }

std::string GetSubString(std::string_view content, int oriIndex, int length) {
  const std::u16string units = ToUtf16(content);
  const auto size = static_cast<long long>(units.size());
  // A negative start becomes 0 without shortening the length. The 64-bit type keeps begin + length
  // from overflowing when length is near the int maximum.
  long long begin = std::max(0, oriIndex);
  if (begin >= size || length <= 0) return "";
  long long end = std::min(size, begin + length);
  // Keep pairs whole: a start on a pair's second half takes the pair, an end inside one stops
  // before it.
  if (begin > 0 && IsLow(units[static_cast<std::size_t>(begin)]) && IsHigh(units[static_cast<std::size_t>(begin - 1)]))
    --begin;
  // With the units a, D83D, DE00, b, a cut of length 1 at index 1 ends inside the pair and comes
  // out empty, while one at index 2 was moved back above and gives the whole pair.
  if (end < size && IsLow(units[static_cast<std::size_t>(end)]) && IsHigh(units[static_cast<std::size_t>(end - 1)]))
    --end;
  return FromUtf16(
      std::u16string_view(units).substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string StringFormat(std::string_view str, std::span<const FormatArg> obj) { return FormatComposite(str, obj); }

std::string StrExtFormat(std::string_view str, std::span<const FormatArg> values) {
  // Exactly six arguments are passed on: missing ones stay default values, so {0} to {5} have an
  // entry, and a seventh or later one is dropped.
  std::array<FormatArg, 6> six{};
  for (std::size_t i = 0; i < six.size() && i < values.size(); ++i) six[i] = values[i];
  return FormatComposite(str, six);
}

std::string UtilStrFormat(const FormatArg& obj, const FormatArg& obj1) {
  const std::array<FormatArg, 2> two{obj, obj1};
  return FormatComposite(strFormatTemp, two);
}

// The separator is a regular expression matched without regard to case, so a literal dot or bar
// has to be escaped. Text caught by groups is not added to the result.
std::vector<std::string> Split(std::string_view str, std::string_view separator) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> re(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(separator.data()), separator.size(),
                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS, &code, &offset, nullptr),
      &pcre2_code_free);
  if (!re) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    throw PatternError("Split: the pattern '" + std::string(separator) + "' does not compile at offset " +
                       std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
  }
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(re.get(), nullptr), &pcre2_match_data_free);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(str.data());
  std::vector<std::string> parts;
  std::size_t pieceStart = 0, searchFrom = 0;
  // The end itself is a valid search position, since a pattern may match nothing there.
  while (searchFrom <= str.size()) {
    const int rc = pcre2_match(re.get(), subject, str.size(), searchFrom, 0, match.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(rc, message, sizeof message);
      throw PatternError("Split: matching '" + std::string(separator) +
                         "' failed: " + reinterpret_cast<const char*>(message));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    // Both bounds are kept from moving backwards; a start before the last cut would make the
    // length passed to substr wrap around.
    const std::size_t from = std::max<std::size_t>(ovector[0], pieceStart), to = std::max(ovector[1], from);
    parts.emplace_back(str.substr(pieceStart, from - pieceStart));
    pieceStart = to;
    if (to > from) {
      searchFrom = to;
      continue;
    }
    // An empty match: go on one character further (and stop at the end).
    if (from >= str.size()) break;
    searchFrom = from;
    // Steps over a whole character, so that the next search does not begin inside a multi-byte
    // one. Splitting "ab" by "x*" gives "", "a", "b" and "".
    NextCodePoint(str, searchFrom);
  }
  // What follows the last separator, even if empty: "a,b," split by a comma gives three pieces,
  // and a text without a match comes back whole.
  parts.emplace_back(str.substr(pieceStart));
  return parts;
}

std::string ColorToHex(const engine::Color& color) {
  const auto channel = [](float v) {
    // 0.5 gives 127.5, which rounds to 128 and is written 80. The eight-digit form holds for
    // channels between 0 and 1.
    return static_cast<int>(std::nearbyint(static_cast<double>(v) * 255.0));  // halves to even
  };
  return StringExtensions::Format("{0:X2}{1:X2}{2:X2}{3:X2}", channel(color.r), channel(color.g), channel(color.b),
                                  channel(color.a));
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // Four characters for each started group of three bytes: 4 bytes make 2 groups and 8 characters.
  // EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

ByteArray Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw CryptoError("Base64: the text's length is not a multiple of 4");
  ByteArray out(text.size() / 4 * 3);
  const int written =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) throw CryptoError("Base64: the text holds characters outside the alphabet");
  // EVP_DecodeBlock counts the padding as decoded zero bytes, so they are taken off here: "TQ=="
  // reports 3 and keeps 1.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

namespace {

// The key's bytes are used directly, with no derivation, so its length in bytes picks the AES
// variant; a character outside ASCII counts for more than one.
const EVP_CIPHER* CipherFor(std::string_view key) {
  switch (key.size()) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      throw CryptoError("AES: the key is " + std::to_string(key.size()) + " bytes of UTF-8; it must be 16, 24 or 32");
  }
}

ByteArray RunCipher(std::span<const std::uint8_t> input, std::string_view key, bool encrypt) {
  // Chosen before the test for empty input, so a key of the wrong length is reported even when
  // there is nothing to process.
  const EVP_CIPHER* cipher = CipherFor(key);
  // Empty stays empty in both directions; no block of pure padding is made for it.
  if (input.empty()) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1)
    throw CryptoError("AES: the cipher does not start");
  // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16 become 32.
  ByteArray out(input.size() + 16);
  int written = 0, last = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
    throw CryptoError("AES: the data does not go through the cipher");
  // Finishes behind what the update wrote. When decrypting, the last block is held back until
  // here, where its padding is checked and removed.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
    throw CryptoError(encrypt ? "AES: the last block does not close"
                              : "AES: the data is not a whole number of blocks with PKCS#7 padding (wrong key?)");
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace

ByteArray AESEncrypt(std::span<const std::uint8_t> encryptBytes, std::string_view key) {
  return RunCipher(encryptBytes, key, true);
}
ByteArray AESDecrypt(std::span<const std::uint8_t> decryptBytes, std::string_view key) {
  return RunCipher(decryptBytes, key, false);
}
// The text's bytes go in unchanged, and the encrypted bytes come out as Base64 so that they can
// travel as text.
std::string AESEncrypt(std::string_view encryptString, std::string_view key) {
  return Base64Encode(AESEncrypt(UTF8StringToBytes(encryptString), key));
}
std::string AESDecrypt(std::string_view decryptStr, std::string_view key) {
  // The explicit span selects the byte overload. Decrypted bytes that are not valid UTF-8 come
  // back with U+FFFD in their place, so only well-formed text returns exactly as it went in.
  return BytesToUTF8String(AESDecrypt(std::span<const std::uint8_t>(Base64Decode(decryptStr)), key));
}

}  // namespace skiff::Utility

// The text members of Utility: encodings, lengths and slices, composite formats, the regular
// expression split, colour texts, AES-ECB and Base64.
//
// Strings are UTF-8 bytes; lengths and indexes count UTF-16 units, the units the Lua code's
// texts were measured in on the device, so a character outside the BMP counts two and a
// slice never cuts it in half. Bytes that are not UTF-8 read as U+FFFD, one per bad byte.
// AES and Base64 go through OpenSSL's EVP interface; every failure is a CryptoError naming
// what was wrong.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringExtensions.h"
#include "engine/Math.h"

namespace skiff::Utility {

using ByteArray = std::vector<std::uint8_t>;

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class PatternError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string BytesToUTF8String(std::span<const std::uint8_t> data);
ByteArray UTF8StringToBytes(std::string_view str);
std::string GetByteToString(std::span<const std::uint8_t> bybuff);
std::string GetJsonString(std::string_view msg);
std::string StringToANSIString(std::string_view str);
std::string StringToUnicodeString(std::string_view str);

int StringLength(std::string_view value);
int UTF8Stringlength(std::string_view text);
std::string GetSubString(std::string_view content, int oriIndex, int length);

// UTF-16 units of a UTF-8 text, and back (invalid input becomes U+FFFD in both directions).
std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

std::string StringFormat(std::string_view str, std::span<const FormatArg> obj);
// Six values; the caller passes null for a value that is not a plain convertible one.
std::string StrExtFormat(std::string_view str, std::span<const FormatArg> values);
std::string UtilStrFormat(const FormatArg& obj, const FormatArg& obj1);
extern std::string strFormatTemp;

// Splits at every match of `separator`, a case-insensitive regular expression. A pattern that
// does not compile throws PatternError naming it.
std::vector<std::string> Split(std::string_view str, std::string_view separator);

std::string ColorToHex(const engine::Color& color);

ByteArray Base64Decode(std::string_view text);
std::string Base64Encode(std::span<const std::uint8_t> bytes);

std::string AESEncrypt(std::string_view encryptString, std::string_view key);
ByteArray AESEncrypt(std::span<const std::uint8_t> encryptBytes, std::string_view key);
std::string AESDecrypt(std::string_view decryptStr, std::string_view key);
ByteArray AESDecrypt(std::span<const std::uint8_t> decryptBytes, std::string_view key);

}  // namespace skiff::Utility

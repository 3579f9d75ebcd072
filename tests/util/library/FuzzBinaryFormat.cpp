// Fuzzes the reader of the binary value form: any bytes either read as a value, which must
// write back to the very same bytes, or are refused with BinaryFormatError; nothing may read
// out of bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/library/Utility_Binary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace U = skiff::Utility;
  try {
    const U::BinaryValue value = U::RetrieveValue(std::span<const std::uint8_t>(data, size));
    if (U::GetBinaryFormatData(value) != std::vector<std::uint8_t>(data, data + size)) std::abort();
  } catch (const U::BinaryFormatError&) {
  }
  return 0;
}

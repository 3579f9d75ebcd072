// Fuzzes the frame decoder and ByteBuffer's reads with arbitrary bytes: nothing may read out
// of bounds, and a decoded body must be a slice of the input no longer than what followed
// the header. The first input byte picks the byte order and drives a sequence of reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/ByteBuffer.h"
#include "net/NetFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  skiff::ByteBuffer::IsLittleEndian = (data[0] & 1) == 0;
  std::span<const std::uint8_t> input(data + 1, size - 1);

  auto decoded = skiff::DecodeNetFrame(input);
  if (decoded.message) {
    const auto& body = decoded.message->Content;
    if (input.size() < 8 || body.size() > input.size() - 8) std::abort();
    if (!body.empty() && std::memcmp(body.data(), input.data() + 8, body.size()) != 0) std::abort();
  } else if (decoded.error.empty()) {
    std::abort();
  }

  skiff::ByteBuffer reader(std::vector<std::uint8_t>(input.begin(), input.end()));
  for (std::size_t step = 0; step < input.size(); ++step) {
    std::size_t before = reader.Remaining();
    try {
      switch (input[step] % 10) {
        case 0:
          reader.ReadByte();
          break;
        case 1:
          reader.ReadBool();
          break;
        case 2:
          reader.ReadShort();
          break;
        case 3:
          reader.ReadInt();
          break;
        case 4:
          reader.ReadLong();
          break;
        case 5:
          reader.ReadFloat();
          break;
        case 6:
          reader.ReadDouble();
          break;
        case 7:
          reader.ReadString(input[step] / 10 - 8);
          break;
        case 8:
          reader.ReadBytes(input[step] / 10);
          break;
        default:
          reader.ToBytes();
          break;
      }
    } catch (const skiff::ByteBufferError&) {
      if (reader.Remaining() != before) std::abort();  // a failed read consumes nothing
    }
    if (reader.Remaining() > before) std::abort();
  }
  return 0;
}

// The Utility members of the game-server link. Resolution goes through getaddrinfo (stream
// sockets only, so each address is listed once); the byte-array helpers check every index
// before touching memory, as Lua hands them arbitrary numbers.
#include "net/NetUtility.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <stdexcept>

#include "engine/Log.h"

namespace skiff::Utility {

namespace {

// Treats whatever is not IPv4 as IPv6, so the caller must pass one of those two families. The
// buffer has the IPv6 text size, which also holds the shorter IPv4 form.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

void LogUtilityError(const char* operation, const std::string& message) {
  engine::Log::Info(std::string("<color=red>NetUtil::") + operation + " Error: " + message + "</color>");
}

}  // namespace

// Returns the first address in the order the resolver gives, as text, or an empty string when
// nothing usable is found. The argument goes to the resolver as a host name, so it must carry no
// scheme, port or path. The call blocks until the resolver answers.
std::string GetGameServerIP(const std::string& url) {
  addrinfo hints{};
  // Accepts both families, so the result may be an IPv6 address and callers must not assume dotted
  // form.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(url.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    engine::Log::Info("cannot resolve \"" + url + "\": " + gai_strerror(status));
    return "";
  }
  std::vector<std::pair<std::string, bool>> addresses;  // text, is IPv6
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
    if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
      addresses.emplace_back(AddressText(entry->ai_addr), entry->ai_family == AF_INET6);
  // The list can go now because the texts above are copies; it is freed before the empty check so
  // that both ways out release it.
  freeaddrinfo(found);
  if (addresses.empty()) {
    engine::Log::Error("根据url获取不到ip地址");
    return "";
  }
  for (const auto& [text, v6] : addresses) engine::Log::Info(text + "----" + (v6 ? "InterNetworkV6" : "InterNetwork"));
  engine::Log::Info(addresses.front().second ? "Connect InterNetworkV6" : "Connect InterNetwork");
  return addresses.front().first;
}

// Turns a decimal number into dotted form with the lowest byte first: 16777343 is 0x0100007F and
// gives 127.0.0.1. Blanks and tabs around the number and a leading plus sign are accepted.
std::string GetIP(const std::string& ip) {
  std::string_view text = ip;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars does not take a plus sign, so it is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check rejects trailing text such as "12ab", which from_chars alone would read as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("GetIP: \"" + ip + "\" is not a decimal 64-bit number");
  // Shifting the unsigned form keeps negative input well defined: -1 gives 255.255.255.255. Bits
  // above the lowest 32 are ignored, so 4294967297 gives 1.0.0.0.
  auto part = [n](int shift) { return std::to_string((static_cast<std::uint64_t>(n) >> shift) & 255); };
  return part(0) + "." + part(8) + "." + part(16) + "." + part(24);
}

// Like the three functions after it, does nothing when the connection or the handler is empty. The
// handler is captured by value, so it lives as long as the registered callback.
void WebSocketOpen(const std::shared_ptr<engine::WebSocket>& connection, Callback<> handler) {
  if (connection && handler) connection->OnOpen([handler] { handler(); });
}

void WebSocketMessage(const std::shared_ptr<engine::WebSocket>& connection,
                      Callback<bool, std::vector<std::uint8_t>> handler) {
  if (connection && handler)
    connection->OnMessage([handler](bool binary, std::span<const std::uint8_t> data) {
      // The span is only a view of the received data; the handler gets its own copy.
      handler(binary, std::vector<std::uint8_t>(data.begin(), data.end()));
    });
}

void WebSocketClose(const std::shared_ptr<engine::WebSocket>& connection,
                    Callback<std::uint16_t, std::string> handler) {
  if (connection && handler)
    connection->OnClose([handler](std::uint16_t code, const std::string& reason) { handler(code, reason); });
}

void WebSocketError(const std::shared_ptr<engine::WebSocket>& connection, Callback<std::string> handler) {
  if (connection && handler) connection->OnError([handler](const std::string& message) { handler(message); });
}

// The bytes start at zero, and length 0 gives an empty array.
std::vector<std::uint8_t> GetNewBytes(int length) {
  if (length < 0) throw std::invalid_argument("GetNewBytes: negative length " + std::to_string(length));
  return std::vector<std::uint8_t>(static_cast<std::size_t>(length), 0);
}

// Changes the caller's array in place and never grows it; index equal to the size is already
// outside.
void SetByteByIndex(std::vector<std::uint8_t>& bytes, std::uint8_t b, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= bytes.size())
    throw std::out_of_range("SetByteByIndex: index " + std::to_string(index) + " is outside an array of " +
                            std::to_string(bytes.size()) + " bytes");
  bytes[static_cast<std::size_t>(index)] = b;
}

int GetBytesLength(const std::vector<std::uint8_t>& bytes) { return static_cast<int>(bytes.size()); }

// Takes pointers so that a missing array can be told from an empty one: two empty arrays join to
// an empty result, while a null on either side is logged and gives nullopt.
std::optional<std::vector<std::uint8_t>> Append(const std::vector<std::uint8_t>* a,
                                                const std::vector<std::uint8_t>* b) {
  if (a == nullptr || b == nullptr) {
    LogUtilityError("Append", a == nullptr ? "the first array is null" : "the second array is null");
    return std::nullopt;
  }
  std::vector<std::uint8_t> joined;
  joined.reserve(a->size() + b->size());
  joined.insert(joined.end(), a->begin(), a->end());
  joined.insert(joined.end(), b->begin(), b->end());
  return joined;
}

// Copies a range out of the array. Errors are logged, not thrown, and the result differs by cause:
// a negative length gives an empty array, a range outside the source gives zeros of the requested
// length. From 4 bytes, start 1 and length 3 copies the last three, while start 2 and length 3
// needs 5 and returns three zeros.
std::vector<std::uint8_t> GetBytes(const std::vector<std::uint8_t>& value, int start, int length) {
  if (length < 0) {
    LogUtilityError("GetBytes", "negative length " + std::to_string(length));
    return {};
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length), 0);
  // The sign is tested before the cast, which would turn a negative start into a huge number.
  // Adding as size_t avoids the overflow that two large ints could cause.
  if (start < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > value.size()) {
    LogUtilityError("GetBytes", "the range " + std::to_string(start) + "+" + std::to_string(length) +
                                    " is outside an array of " + std::to_string(value.size()) + " bytes");
    return out;
  }
  std::copy_n(value.begin() + start, length, out.begin());
  return out;
}

}  // namespace skiff::Utility

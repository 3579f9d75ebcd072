// How the device reaches the internet, as the platform reports it. Headless there is no radio:
// the client sets it from its command line (wifi by default) and screens that warn before a
// download over mobile data read it. Atomic, so a worker may read it too.
#pragma once

#include <atomic>

namespace skiff::engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Reachability {
 public:
  static NetworkReachability internetReachability() { return state().load(); }
  static void SetInternetReachability(NetworkReachability reachability) { state().store(reachability); }

 private:
  static std::atomic<NetworkReachability>& state() {
    static std::atomic<NetworkReachability> value{NetworkReachability::ReachableViaLocalAreaNetwork};
    return value;
  }
};

}  // namespace skiff::engine

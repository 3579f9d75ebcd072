// Background tasks, quitting and the device's physical address.
//
// RunActionTask starts an action on the engine's task pool and keeps its future in taskList;
// WaitAllTask blocks the calling thread until every kept task is done. While it waits it keeps
// running the work posted to the main thread (when called there), so a task that posts back and
// waits for that work to run cannot deadlock it. The actions must not touch scene objects.
//
// GetMacAddress reads the interfaces through getifaddrs (or the source a test installs) and
// writes the last Ethernet interface's address as twelve upper-case hex digits.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/BetterList.h"
#include "engine/Task.h"

namespace skiff::Utility {

using BackgroundTask = std::shared_future<void>;

// Tasks started through RunActionTask (main thread only, as every Utility static).
extern BetterList<BackgroundTask> taskList;

BackgroundTask RunActionTask(std::function<void()> action);
void RunActionTask(BackgroundTask task);
// The Lua form: a Lua function cannot run on a worker (there is one Lua state), so it runs on
// the main thread at the start of the next frame; its task is kept as the others.
BackgroundTask RunActionTaskOnMainThread(std::function<void()> action);
// Blocks until every task in taskList has finished (an exception an action threw is logged as
// unhandled), empties the list, then completes a frame later.
engine::Task<void> WaitAllTask();
// The blocking part of WaitAllTask.
void WaitAllTaskBlocking();

void ApplicationQuit();

struct NetworkInterface {
  std::string name;
  bool ethernet = false;  // the link's hardware type is Ethernet
  std::vector<std::uint8_t> address;
};
// The interfaces in the system's order; a test installs its own source, an empty function
// puts getifaddrs back.
void SetNetworkInterfaceSource(std::function<std::vector<NetworkInterface>()> source);
std::vector<NetworkInterface> NetworkInterfaces();
// The last Ethernet interface's address ("00163E5A1B2C"), also left in tempString; without
// one, what tempString held.
std::string GetMacAddress();

}  // namespace skiff::Utility

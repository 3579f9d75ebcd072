// Background tasks, quitting and the physical address of Utility; see Utility_Tasks.h.
#include "util/library/Utility_Tasks.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "core/StringExtensions.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/TaskPool.h"
#include "files/Utility_Archive.h"

namespace skiff::Utility {

// Starts actions as jobs and keeps their futures in one shared list until a wait drains it, asks
// the engine to quit, and reads network hardware addresses. Both ways of starting an action go
// through the same helper and differ only in where the job is queued. An exception from an action
// travels in its future and surfaces when the wait collects it. The address lookup takes its
// interfaces from a replaceable source.
BetterList<BackgroundTask> taskList;

namespace {
// Keeps the task of `action`, handed to `start` as a job that completes it.
BackgroundTask KeepTask(const std::function<void(std::function<void()>)>& start, std::function<void()> action) {
  // A promise can only be moved, while std::function needs a copyable callable, so the job holds
  // it through a shared pointer.
  auto promise = std::make_shared<std::promise<void>>();
  BackgroundTask task = promise->get_future().share();
  start([promise, action = std::move(action)] {
    try {
      if (action) action();
      promise->set_value();
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  taskList.Add(task);
  return task;
}
}  // namespace

BackgroundTask RunActionTask(std::function<void()> action) {
  return KeepTask([](std::function<void()> job) { engine::TaskPool::Run(std::move(job)); }, std::move(action));
}

BackgroundTask RunActionTaskOnMainThread(std::function<void()> action) {
  return KeepTask([](std::function<void()> job) { engine::MainThread::Post(std::move(job)); }, std::move(action));
}

// Starts nothing: it only adds a task already under way to those the wait covers.
void RunActionTask(BackgroundTask task) {
  if (task.valid()) taskList.Add(std::move(task));
}

void WaitAllTaskBlocking() {
  const bool onMainThread = engine::MainThread::IsMainThread();
  // The size is read again on each turn, so tasks added while this loop runs are waited for as
  // well.
  for (int i = 0; i < taskList.size; ++i) {
    // A copy: work run below may add tasks, which moves the list's buffer.
    const BackgroundTask task = taskList.buffer[static_cast<std::size_t>(i)];
    // Waiting on a future without shared state is undefined, so empty ones are passed over.
    if (!task.valid()) continue;
    // A task may wait for main-thread work it posted: run that work between short waits.
    while (task.wait_for(std::chrono::milliseconds(onMainThread ? 1 : 1000)) != std::future_status::ready)
      if (onMainThread) engine::MainThread::RunPending();
    try {
      task.get();
    } catch (...) {
      // Logged and not rethrown, so one failed task does not keep the rest from being waited for.
      engine::Log::UnhandledException(std::current_exception());
    }
  }
  taskList.Release();
}

engine::Task<void> WaitAllTask() {
  // The wait is finished before the first suspension; it is not spread over frames.
  WaitAllTaskBlocking();
  co_await engine::NextFrame();
}

void ApplicationQuit() { engine::Engine::Instance().RequestQuit(); }

namespace {

std::function<std::vector<NetworkInterface>()>& InterfaceSource() {
  static std::function<std::vector<NetworkInterface>()> source;
  return source;
}

std::vector<NetworkInterface> SystemInterfaces() {
  std::vector<NetworkInterface> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    engine::Log::Error("Utility.GetMacAddress: the network interfaces cannot be listed");
    return found;
  }
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs gives an interface one entry per address family, and some have no address. Only
    // AF_PACKET entries carry the hardware address.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    NetworkInterface info;
    info.name = entry->ifa_name ? entry->ifa_name : "";
    info.ethernet = link->sll_hatype == ARPHRD_ETHER;
    // The reported length is capped at the size of the array, so the copy cannot run past it; an
    // Ethernet address uses 6 bytes.
    info.address.assign(link->sll_addr, link->sll_addr + std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr));
    found.push_back(std::move(info));
  }
  return found;
}

}  // namespace

void SetNetworkInterfaceSource(std::function<std::vector<NetworkInterface>()> source) {
  InterfaceSource() = std::move(source);
}

std::vector<NetworkInterface> NetworkInterfaces() {
  return InterfaceSource() ? InterfaceSource()() : SystemInterfaces();
}

std::string GetMacAddress() {
  for (const NetworkInterface& info : NetworkInterfaces()) {
    if (!info.ethernet) continue;
    std::string text;
    for (std::uint8_t byte : info.address) text += StringExtensions::Format("{0:X2}", byte);
    // Each Ethernet interface overwrites the one before, which is how the last one wins.
    tempString = std::move(text);
  }
  return tempString;
}

}  // namespace skiff::Utility

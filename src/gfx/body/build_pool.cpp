/*
 * Runs the tasks on up to one thread per hardware core, the caller included, each claiming the
 * next unclaimed index from a shared atomic counter until none is left.
 */
#include "gfx/body/build_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace gfx {

void runBuildTasks(const std::vector<std::function<void()>>& tasks) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
  };
  // hardware_concurrency may return 0, so at least the calling thread works.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (size_t t = 1; t < std::min(cores, tasks.size()); ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others share the tasks
    }
  }
  work();
  for (auto& t : threads) t.join();
}

}  // namespace gfx

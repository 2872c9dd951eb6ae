#pragma once
// Runs the start-up builds (bodies, hats) on a few threads that take the next task in
// order until none is left; put the longest tasks first so the last ones are short.

#include <functional>
#include <vector>

namespace gfx {

void runBuildTasks(const std::vector<std::function<void()>>& tasks);

}  // namespace gfx

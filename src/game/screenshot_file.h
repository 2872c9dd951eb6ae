// Where a screenshot goes: checked before the run starts, so a path that cannot be written
// fails at once, and written with the system's reason kept when it still fails at the end.
#pragma once
#include <cstddef>
#include <string>

namespace game {

// Why a file could not be written at `path` now ("no such folder shots", "shots is not a
// folder", or the system's words); empty when it can.
std::string unwritablePathReason(const std::string& path);

// Writes `size` bytes to `path`, replacing what was there; empty when all went to disk, else the
// system's words (a partial file is removed).
std::string writeWholeFile(const std::string& path, const unsigned char* data, size_t size);

// "screenshot: cannot write PATH: REASON", one line.
std::string unwritableScreenshotLine(const std::string& path, const std::string& reason);

}  // namespace game

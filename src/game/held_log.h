// The game library's log lines held back while something is tried that the game tells in its
// own single line when it fails: the lines go through as they were once it worked.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "raylib.h"

namespace game {

class HeldLog {
public:
    HeldLog() {
        lines().clear();
        SetTraceLogCallback(&hold);
    }
    ~HeldLog() {
        SetTraceLogCallback(nullptr);
        if (!dropped)
            for (const auto& [level, text] : lines()) TraceLog(level, "%s", text.c_str());
        lines().clear();
    }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;
    void drop() { dropped = true; }

private:
    static std::vector<std::pair<int, std::string>>& lines() {
        static std::vector<std::pair<int, std::string>> held;
        return held;
    }
    static void hold(int level, const char* format, va_list args) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        lines().emplace_back(level, text);
    }
    bool dropped = false;
};

}  // namespace game

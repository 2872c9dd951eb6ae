#pragma once
// Helpers of the gun tests: a log recorder and small kgun files built in memory.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/guns/kgun.h"
#include "raylib.h"
#include "raymath.h"

namespace gunstest {

// Records every log line (level and text) while it lives.
class LogRecorder {
 public:
  struct Line {
    int level;
    std::string text;
  };
  LogRecorder() {
    lines().clear();
    SetTraceLogLevel(LOG_ALL);
    SetTraceLogCallback(&record);
  }
  ~LogRecorder() {
    SetTraceLogCallback(nullptr);
    SetTraceLogLevel(LOG_INFO);
  }
  static std::vector<Line>& lines() {
    static std::vector<Line> all;
    return all;
  }
  // Warnings of the gun code (the library's own file messages left out).
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const Line& l : lines())
      if (l.level == LOG_WARNING && (l.text.rfind("GUNS: ", 0) == 0 || l.text.rfind("REVOLVER: ", 0) == 0))
        out.push_back(l.text);
    return out;
  }
  std::vector<std::string> infos() const {
    std::vector<std::string> out;
    for (const Line& l : lines())
      if (l.level == LOG_INFO) out.push_back(l.text);
    return out;
  }

 private:
  static void record(int level, const char* text, va_list args) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, text, args);
    lines().push_back({level, buf});
  }
};

// Appends one triangle (three vertices) around a point to the writer's newest part.
inline void triangle(gfx::kgun::Writer& w, Vector3 at, float size = 0.01f, unsigned char pattern = 16) {
  const Vector3 n = {0, 1, 0};
  w.vertex({at, n, 10, 20, 30, pattern});
  w.vertex({{at.x + size, at.y, at.z}, n, 10, 20, 30, pattern});
  w.vertex({{at.x, at.y, at.z + size}, n, 10, 20, 30, pattern});
}

// A part of one triangle.
inline void part(gfx::kgun::Writer& w, const std::string& name, Vector3 at = {0, 0, 0}) {
  w.part(name);
  triangle(w, at);
}

inline void putU32(std::vector<unsigned char>& bytes, size_t offset, uint32_t v) {
  for (int k = 0; k < 4; k++) bytes[offset + k] = (unsigned char)(v >> (8 * k));
}

inline void putF32(std::vector<unsigned char>& bytes, size_t offset, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  putU32(bytes, offset, bits);
}

}  // namespace gunstest

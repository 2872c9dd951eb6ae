#pragma once
// The kgun gun model format: little-endian, a 12-byte header ("KGN1", part count, anchor count),
// then named parts of 28-byte vertices (position, normal, RGB, pattern id) and 36-byte named
// anchor points. Every file is treated as hostile: every read is bounds-checked, counts are
// widened to 64 bits, nothing is reserved from a count before its bytes are known to exist,
// and non-finite floats fail the read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raylib.h"

namespace gfx::kgun {

constexpr int kHeaderBytes = 12;
constexpr int kNameBytes = 24;
constexpr int kVertexBytes = 28;
constexpr int kAnchorBytes = 36;

struct Part {
  std::string name;               // up to the first NUL, at most 24 characters
  std::vector<float> positions;   // 3 a vertex
  std::vector<float> normals;     // 3 a vertex
  std::vector<unsigned char> colors;  // RGBA a vertex, alpha = 255 - pattern id
  int vertexCount() const { return (int)(positions.size() / 3); }
};

struct Anchor {
  std::string name;
  Vector3 point;
};

// What went wrong, if anything. Parts and anchors read before the fault are kept.
enum class Fault {
  None,
  TooShort,        // fewer than 12 bytes
  BadMagic,
  PartCut,         // a part record ends early
  AnchorCut,       // an anchor record ends early
  NonFinite,       // a position, normal or anchor point is NaN or infinite
};

struct File {
  Fault fault = Fault::None;
  std::string faultPart;  // the part or anchor named in a NonFinite fault
  std::vector<Part> parts;
  std::vector<Anchor> anchors;
  bool ok() const { return fault == Fault::None; }
};

// Reads a whole file from memory. Never reads outside [data, data + size).
File read(const unsigned char* data, size_t size);

// Reads a 24-byte name field: the text up to the first NUL, all 24 bytes when there is none.
std::string readName(const unsigned char* field);

// Builds kgun files in memory (the model generator and the tests).
class Writer {
 public:
  struct Vertex {
    Vector3 position;
    Vector3 normal;
    unsigned char r, g, b, pattern;
  };
  // Starts a part; vertices go to the newest part.
  void part(const std::string& name);
  void vertex(const Vertex& v);
  void anchor(const std::string& name, Vector3 point);
  // The file: header, parts, anchors.
  std::vector<unsigned char> bytes() const;
  int partCount() const { return (int)parts_.size(); }

 private:
  struct PartData {
    std::string name;
    std::vector<Vertex> vertices;
  };
  std::vector<PartData> parts_;
  std::vector<Anchor> anchors_;
};

}  // namespace gfx::kgun

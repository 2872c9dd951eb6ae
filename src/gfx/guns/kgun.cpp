/*
 * Decodes kgun bytes into parts and anchors, and encodes them back. read moves a Cursor through
 * the header, then each part (name, vertex count, vertex records), then each anchor. It stops at
 * the first fault and keeps in the File whatever was read before it. Writer stores parts and
 * anchors in call order, and bytes lays them out in the order read expects. When its output is
 * read back, each pattern id comes back as alpha 255 minus that id.
 */
#include "gfx/guns/kgun.h"

#include <cmath>
#include <cstring>

namespace gfx::kgun {
namespace {

// A cursor over untrusted bytes: every take first checks what remains.
struct Cursor {
  const unsigned char* at;
  const unsigned char* end;
  // Bytes still unread. has(n) compares n against this count and never forms at + n, so even a
  // huge n cannot wrap the pointer.
  uint64_t left() const { return (uint64_t)(end - at); }
  bool has(uint64_t n) const { return n <= left(); }
  // Takes four bytes, little-endian, with no check of its own, so callers must call has first. The
  // bytes 01 00 00 00 give 1.
  uint32_t u32() {
    uint32_t v = (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
    at += 4;
    return v;
  }
  float f32() {
    // Copies the raw bits into a float, so any pattern comes through, NaN and infinity included;
    // read rejects those afterwards.
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

}  // namespace

std::string readName(const unsigned char* field) {
  // The buffer is one byte longer than the field and starts zeroed. A name that fills all 24 bytes
  // therefore still ends in a NUL, and std::string stops there.
  char buf[kNameBytes + 1] = {};
  std::memcpy(buf, field, kNameBytes);
  return std::string(buf);
}

File read(const unsigned char* data, size_t size) {
  File file;
  // A null pointer counts as too short. The 12-byte check also covers the magic and both counts,
  // so the two u32 reads below need no has.
  if (!data || size < (size_t)kHeaderBytes) {
    file.fault = Fault::TooShort;
    return file;
  }
  if (std::memcmp(data, "KGN1", 4) != 0) {
    file.fault = Fault::BadMagic;
    return file;
  }
  Cursor c{data + 4, data + size};
  // Counts are widened to 64 bits, so n * kVertexBytes below cannot wrap: even n = 2^32 - 1 gives
  // about 1.2e11.
  const uint64_t partCount = c.u32();
  const uint64_t anchorCount = c.u32();
  // Each record takes at least 28 bytes, so these loops end with the data whatever the counts say.
  for (uint64_t p = 0; p < partCount; p++) {
    if (!c.has(kNameBytes)) { file.fault = Fault::PartCut; return file; }
    Part part;
    part.name = readName(c.at);
    c.at += kNameBytes;
    if (!c.has(4)) { file.fault = Fault::PartCut; return file; }
    const uint64_t n = c.u32();
    // With n = 3 this needs 84 bytes after the count.
    if (!c.has(n * kVertexBytes)) { file.fault = Fault::PartCut; return file; }
    // The bytes are there, so the arrays are bounded by the file size.
    part.positions.resize(n * 3);
    part.normals.resize(n * 3);
    part.colors.resize(n * 4);
    for (uint64_t v = 0; v < n; v++) {
      for (int k = 0; k < 3; k++) part.positions[v * 3 + k] = c.f32();
      for (int k = 0; k < 3; k++) part.normals[v * 3 + k] = c.f32();
      // The fourth byte of a record is the pattern id, stored as alpha 255 minus it, so pattern 16
      // becomes alpha 239.
      for (int k = 0; k < 3; k++) part.colors[v * 4 + k] = c.at[k];
      part.colors[v * 4 + 3] = (unsigned char)(255 - c.at[3]);
      c.at += 4;
      for (int k = 0; k < 3; k++) {
        // The check runs after the vertex's 28 bytes are consumed. On a fault the part is not
        // kept, but its name is reported.
        if (!std::isfinite(part.positions[v * 3 + k]) || !std::isfinite(part.normals[v * 3 + k])) {
          file.fault = Fault::NonFinite;
          file.faultPart = part.name;
          return file;
        }
      }
    }
    file.parts.push_back(std::move(part));
  }
  for (uint64_t a = 0; a < anchorCount; a++) {
    // One check covers the whole 36-byte record: a 24-byte name and three floats.
    if (!c.has(kAnchorBytes)) { file.fault = Fault::AnchorCut; return file; }
    Anchor anchor;
    anchor.name = readName(c.at);
    c.at += kNameBytes;
    anchor.point.x = c.f32();
    anchor.point.y = c.f32();
    anchor.point.z = c.f32();
    if (!std::isfinite(anchor.point.x) || !std::isfinite(anchor.point.y) || !std::isfinite(anchor.point.z)) {
      file.fault = Fault::NonFinite;
      file.faultPart = anchor.name;
      return file;
    }
    file.anchors.push_back(std::move(anchor));
  }
  return file;
}

// Each call opens a new part, even when the name repeats.
void Writer::part(const std::string& name) { parts_.push_back({name, {}}); }

void Writer::vertex(const Vertex& v) {
  // A vertex added before any part opens a part named body.
  if (parts_.empty()) part("body");
  parts_.back().vertices.push_back(v);
}

void Writer::anchor(const std::string& name, Vector3 point) { anchors_.push_back({name, point}); }

namespace {
void putU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int k = 0; k < 4; k++) out.push_back((unsigned char)(v >> (8 * k)));
}
void putF32(std::vector<unsigned char>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  putU32(out, bits);
}
void putName(std::vector<unsigned char>& out, const std::string& name) {
  // Longer names are cut to 24 bytes. Shorter ones are padded with zeros, which readName drops.
  for (int k = 0; k < kNameBytes; k++) out.push_back(k < (int)name.size() ? (unsigned char)name[k] : 0);
}
}  // namespace

std::vector<unsigned char> Writer::bytes() const {
  std::vector<unsigned char> out = {'K', 'G', 'N', '1'};
  putU32(out, (uint32_t)parts_.size());
  putU32(out, (uint32_t)anchors_.size());
  for (const PartData& p : parts_) {
    putName(out, p.name);
    putU32(out, (uint32_t)p.vertices.size());
    for (const Vertex& v : p.vertices) {
      putF32(out, v.position.x);
      putF32(out, v.position.y);
      putF32(out, v.position.z);
      putF32(out, v.normal.x);
      putF32(out, v.normal.y);
      putF32(out, v.normal.z);
      out.push_back(v.r);
      out.push_back(v.g);
      out.push_back(v.b);
      out.push_back(v.pattern);
    }
  }
  for (const Anchor& a : anchors_) {
    putName(out, a.name);
    putF32(out, a.point.x);
    putF32(out, a.point.y);
    putF32(out, a.point.z);
  }
  return out;
}

}  // namespace gfx::kgun

#include "gfx/body/simplify.h"

#include <algorithm>
#include <cmath>

namespace gfx::simplify {

namespace {

// Area-weighted sum of squared distances to planes: the symmetric 4 x 4 form over (p, 1),
// its upper triangle in rows, and the total weight.
struct Quadric {
  double q[10] = {};
  double weight = 0.0;

  void addPlane(double nx, double ny, double nz, double d, double w) {
    q[0] += w * nx * nx; q[1] += w * nx * ny; q[2] += w * nx * nz; q[3] += w * nx * d;
    q[4] += w * ny * ny; q[5] += w * ny * nz; q[6] += w * ny * d;
    q[7] += w * nz * nz; q[8] += w * nz * d;
    q[9] += w * d * d;
    weight += w;
  }
  void add(const Quadric& o) {
    for (int i = 0; i < 10; ++i) q[i] += o.q[i];
    weight += o.weight;
  }
};

// Mean squared distance of p to the planes of a and b together.
double meanError(const Quadric& a, const Quadric& b, Vector3 p) {
  double s[10];
  for (int i = 0; i < 10; ++i) s[i] = a.q[i] + b.q[i];
  const double x = p.x, y = p.y, z = p.z;
  const double e = s[0] * x * x + 2.0 * s[1] * x * y + 2.0 * s[2] * x * z + 2.0 * s[3] * x + s[4] * y * y +
                   2.0 * s[5] * y * z + 2.0 * s[6] * y + s[7] * z * z + 2.0 * s[8] * z + s[9];
  const double w = a.weight + b.weight;
  return w > 0.0 ? std::fmax(e, 0.0) / w : 0.0;
}

Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 crossV(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dotV(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Candidate {
  float cost;
  uint32_t from, to;
};
struct Dearer {
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.cost != b.cost) return a.cost > b.cost;
    if (a.from != b.from) return a.from > b.from;
    return a.to > b.to;
  }
};

class Collapser {
 public:
  explicit Collapser(const Input& in) : in_(in) {
    const int n = in.vertexCount;
    tris_.assign(in.indices, in.indices + in.indexCount);
    const int triCount = in.indexCount / 3;
    alive_.assign(static_cast<size_t>(triCount), 1);
    live_ = triCount;
    quadric_.assign(static_cast<size_t>(n), Quadric{});
    dead_.assign(static_cast<size_t>(n), 0);
    locked_.assign(static_cast<size_t>(n), 0);
    border_.assign(static_cast<size_t>(n), 0);
    around_.assign(static_cast<size_t>(n), {});
    {
      std::vector<uint32_t> count(static_cast<size_t>(n), 0);
      for (uint32_t v : tris_) ++count[v];
      for (int v = 0; v < n; ++v) around_[v].reserve(count[v] + 4);
    }
    for (int t = 0; t < triCount; ++t) {
      for (int c = 0; c < 3; ++c) around_[tris_[t * 3 + c]].push_back(static_cast<uint32_t>(t));
      const Vector3 a = pos(tris_[t * 3]), b = pos(tris_[t * 3 + 1]), c = pos(tris_[t * 3 + 2]);
      Vector3 nrm = crossV(sub(b, a), sub(c, a));
      const double len = std::sqrt(static_cast<double>(dotV(nrm, nrm)));
      if (len <= 0.0) continue;
      const double nx = nrm.x / len, ny = nrm.y / len, nz = nrm.z / len;
      const double d = -(nx * a.x + ny * a.y + nz * a.z);
      const double area = 0.5 * len;
      for (int k = 0; k < 3; ++k) quadric_[tris_[t * 3 + k]].addPlane(nx, ny, nz, d, area);
    }
    // Every triangle corner's edge (to the next corner) with the corner, sorted so the uses
    // of an edge lie together. Edges used once are the border of an open surface: its
    // vertices stay where they are, and planes at right angles to the face keep the
    // triangles next to it from pulling it in. Edges used more than twice are left alone.
    std::vector<std::pair<uint64_t, uint32_t>> edges;
    edges.reserve(static_cast<size_t>(in.indexCount));
    for (int k = 0; k < triCount * 3; ++k) {
      const int t = k / 3, c = k % 3;
      edges.emplace_back(edgeKey(tris_[k], tris_[t * 3 + (c + 1) % 3]), static_cast<uint32_t>(k));
    }
    std::sort(edges.begin(), edges.end());
    for (size_t e = 0; e < edges.size();) {
      size_t end = e + 1;
      while (end < edges.size() && edges[end].first == edges[e].first) ++end;
      const uint32_t a = static_cast<uint32_t>(edges[e].first >> 32), b = static_cast<uint32_t>(edges[e].first);
      if (end - e > 2) locked_[a] = locked_[b] = 1;
      if (end - e == 1) addBorder(edges[e].second);
      e = end;
    }
    touched_.assign(static_cast<size_t>(n), 0);
  }

  int live() const { return live_; }
  float error() const { return static_cast<float>(std::sqrt(worst_)); }

  // Collapses until at most `budget` triangles are left or nothing valid remains.
  // Collapses until at most `budget` triangles are left or nothing valid remains. Works in
  // rounds: every edge's cheaper direction is priced, and the cheaper half are taken in
  // order of cost, each only if neither end nor the ring around it changed earlier in the
  // round (so its price still holds).
  void reduceTo(int budget) {
    std::vector<Candidate> round;
    while (live_ > budget) {
      round.clear();
      for (size_t t = 0; t < alive_.size(); ++t) {
        if (!alive_[t]) continue;
        for (int c = 0; c < 3; ++c) {
          const uint32_t a = tris_[t * 3 + c], b = tris_[t * 3 + (c + 1) % 3];
          Candidate cand;
          if (a < b && best(a, b, cand)) round.push_back(cand);
        }
      }
      if (round.empty()) return;
      const auto cheaper = [](const Candidate& x, const Candidate& y) { return Dearer{}(y, x); };
      const size_t take = std::max<size_t>(round.size() / 2, 1);
      // Only the cheaper half is needed in order.
      std::nth_element(round.begin(), round.begin() + static_cast<std::ptrdiff_t>(take - 1), round.end(), cheaper);
      std::sort(round.begin(), round.begin() + static_cast<std::ptrdiff_t>(take), cheaper);
      ++stamp_;
      int done = 0;
      for (size_t i = 0; i < take && live_ > budget; ++i) {
        Candidate c = round[i];
        if (touched_[c.from] == stamp_ || touched_[c.to] == stamp_) continue;
        if (!valid(c.from, c.to)) {
          Candidate back;
          if (!cost(c.to, c.from, back) || !valid(back.from, back.to)) continue;
          c = back;
        }
        worst_ = std::fmax(worst_, meanError(quadric_[c.from], quadric_[c.to], pos(c.to)));
        // The ring of `to` changes shape: its vertices wait for the next round.
        neighbours(c.from, ringA_);
        for (uint32_t w : ringA_) touched_[w] = stamp_;
        collapse(c.from, c.to);
        touched_[c.from] = touched_[c.to] = stamp_;
        ++done;
      }
      if (done == 0) return;
    }
  }

  Level snapshot() const {
    Level level;
    std::vector<int32_t> remap(static_cast<size_t>(in_.vertexCount), -1);
    for (size_t t = 0; t < alive_.size(); ++t)
      if (alive_[t])
        for (int c = 0; c < 3; ++c) remap[tris_[t * 3 + c]] = 0;
    for (int v = 0; v < in_.vertexCount; ++v) {
      if (remap[v] < 0) continue;
      remap[v] = static_cast<int32_t>(level.vertices.size());
      level.vertices.push_back(static_cast<uint16_t>(v));
    }
    level.indices.reserve(static_cast<size_t>(live_) * 3);
    for (size_t t = 0; t < alive_.size(); ++t)
      if (alive_[t])
        for (int c = 0; c < 3; ++c) level.indices.push_back(static_cast<uint16_t>(remap[tris_[t * 3 + c]]));
    level.error = error();
    return level;
  }

 private:
  // The border edge from triangle corner k to the next corner.
  void addBorder(uint32_t k) {
    const uint32_t t = k / 3, c = k % 3;
    const uint32_t a = tris_[k], b = tris_[t * 3 + (c + 1) % 3];
    border_[a] = border_[b] = 1;
    const Vector3 pa = pos(a), pb = pos(b), pc = pos(tris_[t * 3 + (c + 2) % 3]);
    const Vector3 face = crossV(sub(pb, pa), sub(pc, pa));
    Vector3 side = crossV(sub(pb, pa), face);
    const double len = std::sqrt(static_cast<double>(dotV(side, side)));
    if (len <= 0.0) return;
    const double nx = side.x / len, ny = side.y / len, nz = side.z / len;
    const double d = -(nx * pa.x + ny * pa.y + nz * pa.z);
    const double w = 10.0 * static_cast<double>(dotV(sub(pb, pa), sub(pb, pa)));
    quadric_[a].addPlane(nx, ny, nz, d, w);
    quadric_[b].addPlane(nx, ny, nz, d, w);
  }

  static uint64_t edgeKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
  }
  Vector3 pos(uint32_t v) const { return in_.positions[v]; }

  // Cost of moving `from` onto `to`; false when that move is never allowed.
  bool cost(uint32_t from, uint32_t to, Candidate& out) const {
    if (locked_[from] || border_[from]) return false;
    const Vector3 p = pos(to);
    const double shape = meanError(quadric_[from], quadric_[to], p);
    double extra = 0.0;
    if (in_.attributes && in_.attributeWeight > 0.0f) {
      const float* a = in_.attributes + static_cast<size_t>(from) * in_.attributeStride;
      const float* b = in_.attributes + static_cast<size_t>(to) * in_.attributeStride;
      double diff = 0.0;
      for (int i = 0; i < in_.attributeStride; ++i) diff += double(a[i] - b[i]) * double(a[i] - b[i]);
      const Vector3 e = sub(pos(from), p);
      extra = in_.attributeWeight * diff * static_cast<double>(dotV(e, e));
    }
    out = Candidate{static_cast<float>(shape + extra), from, to};
    return true;
  }

  // The cheaper way to collapse the edge a-b, if any.
  bool best(uint32_t a, uint32_t b, Candidate& out) const {
    Candidate ab, ba;
    const bool okAB = cost(a, b, ab), okBA = cost(b, a, ba);
    if (!okAB && !okBA) return false;
    out = !okBA || (okAB && !Dearer{}(ab, ba)) ? ab : ba;
    return true;
  }


  // The live triangles around v that also hold w.
  int shared(uint32_t v, uint32_t w) const {
    int count = 0;
    for (uint32_t t : around_[v])
      if (alive_[t] && (tris_[t * 3] == w || tris_[t * 3 + 1] == w || tris_[t * 3 + 2] == w)) ++count;
    return count;
  }

  void neighbours(uint32_t v, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t t : around_[v]) {
      if (!alive_[t]) continue;
      for (int c = 0; c < 3; ++c) {
        const uint32_t w = tris_[t * 3 + c];
        if (w != v) out.push_back(w);
      }
    }
    // A handful of entries: insertion sort beats std::sort here.
    for (size_t i = 1; i < out.size(); ++i) {
      const uint32_t v = out[i];
      size_t j = i;
      for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
      out[j] = v;
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  bool valid(uint32_t from, uint32_t to) {
    const int common = shared(from, to);
    if (common == 0) return false;  // no longer an edge
    // The two rings may meet only at the triangles on the edge, or the surface pinches.
    neighbours(from, ringA_);
    neighbours(to, ringB_);
    size_t i = 0, j = 0;
    int meet = 0;
    while (i < ringA_.size() && j < ringB_.size()) {
      if (ringA_[i] < ringB_[j]) ++i;
      else if (ringB_[j] < ringA_[i]) ++j;
      else ++meet, ++i, ++j;
    }
    if (meet != common) return false;
    // A closed piece shrinking to a tetrahedron would fold shut.
    if (ringA_.size() <= 3 && ringB_.size() <= 3) return false;
    // No triangle around `from` may turn over or collapse to a sliver.
    const Vector3 p = pos(to);
    for (uint32_t t : around_[from]) {
      if (!alive_[t]) continue;
      const uint32_t* tri = &tris_[t * 3];
      if (tri[0] == to || tri[1] == to || tri[2] == to) continue;
      Vector3 q[3], r[3];
      for (int c = 0; c < 3; ++c) {
        q[c] = pos(tri[c]);
        r[c] = tri[c] == from ? p : q[c];
      }
      const Vector3 before = crossV(sub(q[1], q[0]), sub(q[2], q[0]));
      const Vector3 after = crossV(sub(r[1], r[0]), sub(r[2], r[0]));
      const float lb = dotV(before, before), la = dotV(after, after);
      if (la <= 0.0f) return false;
      const float d = dotV(before, after);
      if (d <= 0.0f || d * d < 0.04f * lb * la) return false;  // turned by more than about 78 degrees
    }
    return true;
  }

  void collapse(uint32_t from, uint32_t to) {
    for (uint32_t t : around_[from]) {
      if (!alive_[t]) continue;
      uint32_t* tri = &tris_[t * 3];
      if (tri[0] == to || tri[1] == to || tri[2] == to) {
        alive_[t] = 0;
        --live_;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        if (tri[c] == from) tri[c] = to;
      around_[to].push_back(t);
    }
    around_[from].clear();
    dead_[from] = 1;
    quadric_[to].add(quadric_[from]);
    // Tidy the list of `to` so it does not grow with dead triangles.
    auto& list = around_[to];
    list.erase(std::remove_if(list.begin(), list.end(), [this](uint32_t t) { return !alive_[t]; }), list.end());
  }

  const Input& in_;
  std::vector<uint32_t> tris_;
  std::vector<uint8_t> alive_;
  int live_ = 0;
  std::vector<Quadric> quadric_;
  std::vector<uint32_t> touched_;  // the round that last changed a vertex's ring
  uint32_t stamp_ = 0;
  std::vector<uint8_t> dead_, locked_, border_;
  std::vector<std::vector<uint32_t>> around_;
  std::vector<uint32_t> ringA_, ringB_;
  double worst_ = 0.0;
};

}  // namespace

std::vector<Level> buildLevels(const Input& in, const std::vector<int>& budgets) {
  std::vector<Level> levels;
  if (in.vertexCount <= 0 || in.indexCount < 3) {
    levels.resize(budgets.size());
    return levels;
  }
  Collapser collapser(in);
  for (int budget : budgets) {
    collapser.reduceTo(budget);
    levels.push_back(collapser.snapshot());
  }
  return levels;
}

}  // namespace gfx::simplify

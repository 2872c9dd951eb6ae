// The model readers fed random, truncated and mutated files under AddressSanitizer and
// UndefinedBehaviorSanitizer: any read outside the file, leak or overflow ends the run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "kgun_fuzz.h"

namespace {

using Bytes = std::vector<unsigned char>;

void quiet(int, const char*, va_list) {}

class KgunFuzz : public ::testing::Test {
 protected:
  void SetUp() override { SetTraceLogCallback(&quiet); }
  void TearDown() override { SetTraceLogCallback(nullptr); }
  // Runs one input from an exact-size heap copy, so one byte too far is caught.
  static void run(const Bytes& b) {
    std::vector<unsigned char> exact(b.begin(), b.end());
    kgunfuzz::fuzzOne(exact.empty() ? nullptr : exact.data(), exact.size());
  }
};

TEST_F(KgunFuzz, EveryTruncationOfEveryGun) {
  for (const Bytes& seed : kgunfuzz::seeds())
    for (size_t n = 0; n <= seed.size(); n++) run(Bytes(seed.begin(), seed.begin() + n));
}

TEST_F(KgunFuzz, CountsAndFloatsAtTheirLimits) {
  const uint32_t counts[] = {0, 1, 2, 3, 8, 255, 0x7FFFFFFFu, 0x80000000u, 153391690u, 153391689u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  const uint32_t floats[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu, 0x00000001u, 0x80000000u};
  for (const Bytes& seed : kgunfuzz::seeds()) {
    // Every count (a small integer where it stands) and every float field, patched in turn.
    for (size_t at = 4; at + 4 <= seed.size(); at += 4) {
      uint32_t was;
      std::memcpy(&was, &seed[at], 4);
      if (was < 1000) {
        for (uint32_t v : counts) {
          Bytes b = seed;
          std::memcpy(&b[at], &v, 4);
          run(b);
        }
        continue;
      }
      for (uint32_t v : floats) {
        Bytes b = seed;
        std::memcpy(&b[at], &v, 4);
        run(b);
      }
    }
  }
}

TEST_F(KgunFuzz, RandomAndMutatedFiles) {
  std::mt19937 rng(20260614);
  const std::vector<Bytes> seeds = kgunfuzz::seeds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    Bytes b;
    switch (rng() % 4) {
      case 0: {  // random bytes behind a valid magic
        b.resize(rng() % 400);
        for (auto& c : b) c = (unsigned char)rng();
        if (b.size() >= 4) std::memcpy(b.data(), "KGN1", 4);
        break;
      }
      case 1: {  // flipped bytes
        b = seeds[rng() % seeds.size()];
        for (int k = 0, n = 1 + (int)(rng() % 8); k < n; k++) b[rng() % b.size()] ^= (unsigned char)(1u << (rng() % 8));
        break;
      }
      case 2: {  // spliced: a prefix of one file and a suffix of another
        const Bytes& a = seeds[rng() % seeds.size()];
        const Bytes& c = seeds[rng() % seeds.size()];
        const size_t cut = rng() % a.size();
        b.assign(a.begin(), a.begin() + cut);
        b.insert(b.end(), c.begin() + rng() % c.size(), c.end());
        break;
      }
      default: {  // a random chunk removed or duplicated
        b = seeds[rng() % seeds.size()];
        const size_t from = rng() % b.size(), len = rng() % 64;
        if (rng() % 2) b.erase(b.begin() + from, b.begin() + std::min(b.size(), from + len));
        else b.insert(b.begin() + from, b.begin() + from, b.begin() + std::min(b.size(), from + len));
        break;
      }
    }
    run(b);
    runs++;
  }
  EXPECT_GT(runs, 100);
}

}  // namespace

// The determinism check values as they stand: every map's digest, the step hash and the
// room hash. Speed work on the builders and queries must leave every one of them as it is.
#include <gtest/gtest.h>

#include <memory>

#include "sim/check.h"
#include "sim/room.h"

namespace {

TEST(CheckValues, EveryMapDigestIsUnchanged) {
    struct Case {
        int32_t id;
        uint32_t digest;
    };
    const Case cases[] = {
        {0, 0x36cf9310u},  {1, 0xbf2c9b51u},  {2, 0x221c26ffu},  {3, 0x4a4e55cfu},
        {4, 0x87a2b03du},  {5, 0x9cacd1dau},  {6, 0x2ef4fea8u},  {7, 0x7d33f715u},
        {8, 0x210df5dfu},  {9, 0x7c5f0e90u},  {10, 0x22263956u}, {11, 0xe443d5c5u},
        {12, 0x7f2c5095u}, {13, 0x67600c38u}, {14, 0x7c747190u}, {200, 0x3bd73c52u},
    };
    auto m = std::make_unique<sim::Map>();
    for (const Case& c : cases) {
        sim::buildMap(*m, c.id);
        EXPECT_EQ(sim::mapDigest(*m), c.digest) << "map " << c.id;
    }
}

TEST(CheckValues, StepAndRoomHashesAreUnchanged) {
    EXPECT_EQ(sim::stepHash(7, 20000), 0xc1df0dd8u);
    auto room = std::make_unique<sim::Room>();
    EXPECT_EQ(sim::roomHash(*room, 42, 7200), 0x9a56401fu);
}

}  // namespace

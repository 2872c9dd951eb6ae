/*
 * Checks the byte reader and writer: little-endian order, an ok flag that clears once a value runs
 * past the buffer, and the bytes that a cut read or write still keeps.
 */
#include <gtest/gtest.h>

#include "sim/wire.h"

namespace {

TEST(Reader, ReadsLittleEndianAndStopsAtTheEnd) {
    const uint8_t msg[] = {0x34, 0x12, 0x78, 0x56};
    sim::Reader r{msg, 4};
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u16(), 0x5678);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.pos, 4);
}

TEST(Reader, ACutValueKeepsTheBytesThatWereThere) {
    const uint8_t msg[] = {0xAA, 0xBB};
    sim::Reader r{msg, 2};
    EXPECT_EQ(r.u32(), 0xBBAAu);
    EXPECT_FALSE(r.ok);
    const uint8_t neg[] = {0xFE, 0xFF, 0x80};
    sim::Reader s{neg, 3};
    EXPECT_EQ(s.i16(), -2);
    EXPECT_EQ(s.i8(), -128);
}

TEST(Writer, IncompleteOnceAByteDoesNotFit) {
    uint8_t buf[5] = {};
    sim::Writer w{buf, 5};
    w.u32(0x04030201u);
    EXPECT_TRUE(w.ok);
    // The u16 needs two bytes but only one is left: its low byte lands, len stops at 5, and later
    // writes add nothing.
    w.u16(0xBBAA);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.len, 5);
    EXPECT_EQ(buf[4], 0xAA);
    w.u8(1);
    EXPECT_EQ(w.len, 5);
    uint8_t f[4];
    sim::Writer wf{f, 4};
    wf.f32(1.0f);
    EXPECT_EQ(f[3], 0x3F);
    EXPECT_EQ(f[2], 0x80);
}

}  // namespace

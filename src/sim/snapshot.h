// The compact encodings of the Snapshot message and the record sizes of its lists.
// Each encoding rounds through encodeRound, so NaN and infinities give the same
// integers natively and in WebAssembly. Defined out of line in room_snapshot.cpp,
// which is compiled with the simulation's floating-point flags.
#pragma once
#include <cstdint>

#include "sim/records.h"
#include "sim/wire.h"

namespace sim {

constexpr int kSnapshotHeaderBytes = 72;
constexpr int kSnapshotPlayerBytes = 23;
constexpr int kSnapshotShotBytes = 62;
constexpr int kSnapshotKillBytes = 10;
constexpr int kSnapshotPadBytes = 2;
constexpr int kSnapshotItemBytes = 21;
constexpr int kSnapshotGunHitBytes = 13;
constexpr int kRosterEntryBytes = 9;  // plus the name
constexpr uint8_t kTicksPerSecond = 60;
constexpr uint8_t kTicksPerSnapshot = 2;

// Positions and velocities in 1/100, limited to +-327.67; NaN gives -32768.
int16_t centi16(float x);
// Pitch in 1/10000 rad, limited to +-3.2767.
int16_t pitch16(float x);
// Crouch height in 1/100, low 8 bits.
uint8_t crouch8(float x);
// Yaw wrapped to about [-pi, pi] in units of 2pi/65536, low 16 bits.
uint16_t yaw16(float yaw);
// A unit-vector component as +-127.
int8_t dir8(float x);
// Ticks until a pad's gun is back, in units of 4 ticks rounded up, at most 255.
uint8_t padWait(uint16_t timer);
// The ammo byte of another player: bit 0x80 while reloading.
uint8_t ammoByte(uint8_t ammo, uint8_t reloadTicks);

// The 21-byte SnapshotItem record of a thrown gun (also folded into the room hash).
void writeSnapshotItem(Writer& w, const Item& it);

}  // namespace sim

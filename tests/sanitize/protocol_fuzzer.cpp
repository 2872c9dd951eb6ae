// libFuzzer target for the room's message handling. The input is a list of steps, each
// an opcode byte, a slot byte and, for a message, a 16-bit length and that many bytes:
//   op % 8 = 0..4: deliver the message to the slot (the slot byte as a signed value)
//   5: tick, 6: drain every outbox, 7: fill the slot's outbox to leave `length` bytes free
// Every input starts from the same room: five humans (three joined) and three bots.
//
//   ./protocol_fuzzer -max_len=4096 corpus/
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "protocol_fuzz.h"
#include "sim/room.h"

namespace {

sim::Room* gTemplate;
sim::Room* gRoom;

void prepare() {
    gTemplate = new sim::Room;
    gRoom = new sim::Room;
    sim::Room& r = *gTemplate;
    r.init(7);
    r.setBots(3, 0.5f);
    for (int i = 0; i < 3; ++i) r.tick1();
    for (int i = 0; i < 5; ++i) r.join();
    const uint8_t hello[] = {sim::Msg::Hello, 116, 0, 3, 'F', 'u', 'z', 255, 0, 0};
    for (int slot = 3; slot < 6; ++slot) r.receive(slot, hello, sizeof(hello));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gTemplate == nullptr) prepare();
    std::memcpy(static_cast<void*>(gRoom), static_cast<const void*>(gTemplate), sizeof(sim::Room));
    sim::Room& r = *gRoom;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t op = data[pos] % 8;
        const int slot = static_cast<int8_t>(data[pos + 1]);
        pos += 2;
        if (op == 5) {
            r.tick1();
        } else if (op == 6) {
            for (sim::Slot& s : r.slots) s.outboxUsed = 0;
        } else {
            if (pos + 2 > size) break;
            int len = data[pos] | (data[pos + 1] << 8);
            pos += 2;
            if (op == 7) {
                if (slot >= 0 && slot < sim::kSlots) fuzz::fillOutbox(r, slot, len % (sim::kOutboxSize + 1));
                continue;
            }
            if (static_cast<size_t>(len) > size - pos) len = static_cast<int>(size - pos);
            fuzz::deliver(r, slot, data + pos, len);
            pos += static_cast<size_t>(len);
        }
        if (const char* broken = fuzz::brokenInvariant(r)) {
            std::fprintf(stderr, "room invariant broken: %s\n", broken);
            std::abort();
        }
    }
    return 0;
}

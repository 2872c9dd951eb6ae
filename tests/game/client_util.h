// A client over a transport that never opens, for tests that fill its lists by hand.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"

namespace testutil {

class SilentTransport : public net::Transport {
public:
    void send(const net::Bytes&, double) override {}
    void drain(std::vector<net::Received>&) override {}
    int state() const override { return 0; }
    std::string error() const override { return {}; }
};

inline std::unique_ptr<net::Client> silentClient() {
    return std::make_unique<net::Client>(std::make_unique<SilentTransport>(), "test");
}

inline net::ShotRecord record(float errorCm, int32_t predicted = -1, int32_t hit = -1, bool clamped = false,
                              bool late = false) {
    net::ShotRecord r{};
    r.errorCm = errorCm;
    r.predicted = predicted;
    r.hit = hit;
    r.judged = hit;
    r.clamped = clamped ? 1 : 0;
    r.late = late ? 1 : 0;
    return r;
}

}  // namespace testutil

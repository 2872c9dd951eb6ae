#include "net/conditioner.h"

#include <deque>
#include <random>

namespace net {
namespace {

class Conditioned final : public Transport {
public:
    struct Pending {
        double due;
        Bytes bytes;
    };

    Conditioned(std::unique_ptr<Transport> innerTransport, const Conditions* shared)
        : inner(std::move(innerTransport)), conditions(shared) {}

    void send(const Bytes& message) override {
        if (!full) outgoing.push_back({dueTime(lastOutDue), message});
    }

    // What was held before the limit was met can still be drained, as from any transport.
    void drain(std::vector<Bytes>& out) override {
        while (!incoming.empty() && incoming.front().due <= now) {
            incomingBytes -= incoming.front().bytes.size();
            out.push_back(std::move(incoming.front().bytes));
            incoming.pop_front();
        }
    }

    int state() const override { return full ? 2 : inner->state(); }
    std::string error() const override { return full ? inboxFullError() : inner->error(); }

    // Every message of the inner transport moves into this queue each frame, so the queue
    // keeps the limit the inner one would have kept had the game drained it directly.
    void update(double clock) override {
        now = clock;
        if (full) return;
        while (!outgoing.empty() && outgoing.front().due <= now) {
            inner->send(outgoing.front().bytes);
            outgoing.pop_front();
        }
        inner->update(now);
        std::vector<Bytes> arrived;
        inner->drain(arrived);
        for (Bytes& m : arrived) {
            if (incoming.size() >= kMaxInboxMessages || incomingBytes + m.size() > kMaxInboxBytes) {
                full = inner->state() != 2;  // the inner transport's own failure comes first
                outgoing.clear();
                return;
            }
            incomingBytes += m.size();
            incoming.push_back({dueTime(lastInDue), std::move(m)});
        }
    }

private:
    // Uniform in [0, 1) from one 32-bit draw, drawn again on the rare rounding to 1.
    float unit() {
        for (;;) {
            const float u = static_cast<float>(rng()) * 0x1p-32f;
            if (u < 1.0f) return u;
        }
    }

    // Due times never decrease within a direction, so order is kept and a stall
    // holds back everything behind it.
    double dueTime(double& last) {
        const float jitter = conditions->jitterMs * unit();
        double due = now + (static_cast<double>(jitter) + static_cast<double>(conditions->lagMs) * 0.5) / 1000.0;
        if (conditions->stallPercent > 0.0f && conditions->stallPercent > unit() * 100.0f) due += 0.2;
        if (last > due) due = last;
        last = due;
        return due;
    }

    std::unique_ptr<Transport> inner;
    const Conditions* conditions;
    std::mt19937 rng{1234};
    double now = 0.0;
    double lastOutDue = 0.0;
    double lastInDue = 0.0;
    std::deque<Pending> outgoing;
    std::deque<Pending> incoming;
    size_t incomingBytes = 0;
    bool full = false;  // the limit was met: the connection is given up
};

}  // namespace

std::unique_ptr<Transport> condition(std::unique_ptr<Transport> inner, const Conditions* conditions) {
    return std::make_unique<Conditioned>(std::move(inner), conditions);
}

}  // namespace net

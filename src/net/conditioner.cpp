// The network conditioner: a transport wrapper holding messages back by lag, jitter and stalls
// (see conditioner.h).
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
        double arrived = 0.0;  // when it reached the inner transport (incoming only)
    };

    Conditioned(std::unique_ptr<Transport> innerTransport, const Conditions* shared)
        : inner(std::move(innerTransport)), conditions(shared) {}

    // A message due already (no lag or jitter set) leaves at once, not a frame later: the
    // frame time is no part of the simulated network. One sent later than the latest update
    // says the caller's clock has moved on to then.
    void send(const Bytes& message, double at) override {
        if (full) return;
        // The simulated network runs on the caller's updates, and none has come yet: what is
        // sent before the first (the Hello, while the game may still be loading) goes to the
        // inner transport at once, which sends it as soon as the connection is open.
        if (!updated) {
            inner->send(message, at);
            return;
        }
        if (at > now) now = at;
        outgoing.push_back({dueTime(lastOutDue, at), message});
        forwardDue();
    }

    double sendTime(double updateClock) const override { return inner->sendTime(updateClock); }
    void leave(const std::string& reason, uint16_t code) override { inner->leave(reason, code); }
    double ranAgainAt() const override { return inner->ranAgainAt(); }
    double awaySeconds() const override { return inner->awaySeconds(); }
    double asleepSeconds() const override { return inner->asleepSeconds(); }
    bool catchingUp() const override { return inner->catchingUp(); }
    double readAllAt() const override { return inner->readAllAt(); }
    double connectionHeardAt() const override { return inner->connectionHeardAt(); }
    void busy(bool working, const std::string& work) override { inner->busy(working, work); }

    // A message arrives at its due time, however late the frame that takes it. What was held
    // before the limit was met can still be drained, as from any transport.
    void drain(std::vector<Received>& out) override {
        while (!incoming.empty() && incoming.front().due <= now) {
            incomingBytes -= incoming.front().bytes.size();
            out.push_back({std::move(incoming.front().bytes), incoming.front().due});
            incoming.pop_front();
        }
    }

    int state() const override { return full ? 2 : inner->state(); }
    std::string error() const override { return full ? fullText : inner->error(); }

    // Every message of the inner transport moves into this queue each frame, so the queue keeps
    // the bounds the inner one would have kept had the game taken its messages there, judged by
    // the same rule. The room sent all that is held since the oldest of it reached the inner
    // transport (the game had taken what came before): bounds met sooner than the game may wait
    // are the room's flood. Met later, the game let messages wait (the bounds hold, on top of its
    // wait, the longest a message is held for its due time: conditioner.h).
    void update(double clock) override {
        now = clock;
        updated = true;
        if (full) return;
        forwardDue();
        inner->update(now);
        std::vector<Received> arrived;
        inner->drain(arrived);
        for (Received& m : arrived) {
            const bool byCount = incoming.size() >= kMaxInboxMessages;
            if (byCount || incomingBytes + m.bytes.size() > kMaxInboxBytes) {
                full = inner->state() != 2;  // the inner transport's own failure comes first
                outgoing.clear();
                if (!full) return;
                const double since = m.at - (incoming.empty() ? m.at : incoming.front().arrived);
                const InboxFull verdict = inboxFull(byCount, since, kGameWaitSeconds);
                fullText = verdict.error;
                inner->leave(verdict.reason, verdict.code);  // the room is told why, not left waiting
                return;
            }
            incomingBytes += m.bytes.size();
            incoming.push_back({dueTime(lastInDue, m.at), std::move(m.bytes), m.at});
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

    // A message handed over late still counts from its due time, so the room's answer does.
    void forwardDue() {
        while (!outgoing.empty() && outgoing.front().due <= now) {
            inner->send(outgoing.front().bytes, outgoing.front().due);
            outgoing.pop_front();
        }
    }

    // The delay counts from when the message was sent or arrived. Due times never decrease
    // within a direction, so order is kept and a stall holds back everything behind it.
    double dueTime(double& last, double from) {
        const float jitter = conditions->jitterMs * unit();
        double due = from + (static_cast<double>(jitter) + static_cast<double>(conditions->lagMs) * 0.5) / 1000.0;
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
    std::string fullText;  // and the words for it
    bool updated = false;  // update() has been called
};

}  // namespace

std::unique_ptr<Transport> condition(std::unique_ptr<Transport> inner, const Conditions* conditions) {
    return std::make_unique<Conditioned>(std::move(inner), conditions);
}

}  // namespace net

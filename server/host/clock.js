'use strict';
// The host's running time: real time less the hold-ups of the host itself (a loaded machine,
// a long collection, a stopped process). While the host is held up, what its connections send
// waits unread, so no one's silence may grow; what came before and after a hold-up still adds
// up. A pulse beats every PULSE_MS while the host is watched; a beat later than HELD_UP_MS
// ends a hold-up, and all of its gap but one PULSE_MS is taken off the running time. A pulse
// of another pace gives its own two times.

const PULSE_MS = 100;
const HELD_UP_MS = 500;

class RunningClock {
  constructor(pulseMs = PULSE_MS, heldUpMs = HELD_UP_MS) {
    this.pulseMs = pulseMs;
    this.heldUpMs = heldUpMs;
    this.beatAt = 0; // real time of the last beat
    this.runAt = 0; // running time at the last beat
    this.read = 0; // the latest running time read
  }

  // The pulse begins at `now` (it stops while nothing is watched): the running time goes on
  // from where it was last read.
  start(now) {
    this.runAt = this.read;
    this.beatAt = now;
  }

  // A beat of the pulse at `now`.
  beat(now) {
    this.runAt = this.at(now);
    this.beatAt = now;
  }

  // The running time at real time `now` (not before the last beat). While the beat is overdue
  // by more than a hold-up, the host is being held up and the clock stands at the beat's due
  // time; so what is read as the host runs again, before its pulse does, is stamped as heard
  // there, the hold-up counting as no time at all. A read never goes back: one made while the
  // beat was overdue by less proves the host ran until then, and the clock stands there.
  at(now) {
    const since = now - this.beatAt;
    const t = this.runAt + (since > this.heldUpMs ? this.pulseMs : Math.max(0, since));
    if (t > this.read) this.read = t;
    return this.read;
  }
}

module.exports = { RunningClock, PULSE_MS, HELD_UP_MS };

// The recording switch inside the 2D calls (see draw_record.h).
#pragma once

#include "draw_record.h"

namespace gamelib {

bool recordingOn();

// One per 2D call: `record` appends the call when it is the outermost call while recording, and
// says whether the call must stop there (recording without drawing).
class RecordHook {
public:
    RecordHook() = default;
    ~RecordHook();
    RecordHook(const RecordHook&) = delete;
    RecordHook& operator=(const RecordHook&) = delete;

    template <class Fill>
    bool record(DrawCall call, Fill fill) {
        if (!recordingOn()) return false;
        DrawRecord* r = begin(call);
        if (!r) return false;  // a call made by another 2D call: drawn, not recorded
        fill(*r);
        return finish();
    }

private:
    DrawRecord* begin(DrawCall call);
    bool finish();
    bool entered_ = false;
};

}  // namespace gamelib

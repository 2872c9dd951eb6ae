// Keyboard and mouse state from SDL events. PollInputEvents (run at the end of EndDrawing) moves the
// current state to "previous" and applies the events since the last poll, so "pressed" means
// "went down since the last poll" — also for a tap that went down and up again between two
// polls, which a slow frame would otherwise swallow.
#include <SDL.h>

#include <cstring>

#include "internal.h"
#include "raylib.h"

namespace {

// Key codes index the per-key arrays directly, so every code the scancode mapping returns must
// stay below this bound. validKey also rejects 0 (KEY_NULL), so unmapped keys are dropped.
constexpr int kMaxKeys = 512;
constexpr int kMaxButtons = 8;
// Capacity of both the pressed-key queue and the typed-character queue. Entries past 16 in one
// poll are dropped, not wrapped.
constexpr int kQueue = 16;

// All input lives in this one static instance. PollInputEvents copies Now into Before, clears Hit,
// Lift, Repeat, the queues, delta and wheel, then fills them again from events. The query
// functions only read.
struct InputState {
    unsigned char keyNow[kMaxKeys] = {};
    unsigned char keyBefore[kMaxKeys] = {};
    // Set only by auto-repeat key-down events, which leave keyNow, keyHit and the key queue
    // untouched.
    unsigned char keyRepeat[kMaxKeys] = {};
    unsigned char keyHit[kMaxKeys] = {};   // went down since the last poll
    unsigned char keyLift[kMaxKeys] = {};  // went up since the last poll
    int keyQueue[kQueue] = {};
    int keyQueueCount = 0;
    int charQueue[kQueue] = {};
    int charQueueCount = 0;
    // Its first press (not repeats) asks the window to close. Since onKey never handles key 0,
    // SetExitKey(0) means no key closes the window.
    int exitKey = KEY_ESCAPE;

    unsigned char buttonNow[kMaxButtons] = {};
    unsigned char buttonBefore[kMaxButtons] = {};
    unsigned char buttonHit[kMaxButtons] = {};
    unsigned char buttonLift[kMaxButtons] = {};
    // When free, the pointer position from the last motion event. When captured, a virtual
    // position that adds up relative motion and may leave the window bounds.
    Vector2 position = {0.0f, 0.0f};
    // Both delta and wheel are summed over one poll's events and reset to zero at the start of the
    // next poll.
    Vector2 delta = {0.0f, 0.0f};
    Vector2 wheel = {0.0f, 0.0f};
    // Set by DisableCursor and cleared by EnableCursor. It chooses how motion updates position,
    // and whether SetMousePosition moves the real pointer.
    bool captured = false;
    bool cursorHidden = false;
};

InputState I;

// SDL scancodes (physical positions) to the library's key codes (US layout).
int keyFromScancode(SDL_Scancode sc) {
    // Each range relies on contiguous numbering in both SDL and the library, e.g. SDL_SCANCODE_C
    // is two past A, giving KEY_A + 2. The 0 keys are handled separately because SDL places them
    // after 9.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KEY_A + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KEY_ONE + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return KEY_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return KEY_KP_1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0: return KEY_ZERO;
        case SDL_SCANCODE_RETURN: return KEY_ENTER;
        case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
        case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
        case SDL_SCANCODE_TAB: return KEY_TAB;
        case SDL_SCANCODE_SPACE: return KEY_SPACE;
        case SDL_SCANCODE_MINUS: return KEY_MINUS;
        case SDL_SCANCODE_EQUALS: return KEY_EQUAL;
        case SDL_SCANCODE_LEFTBRACKET: return KEY_LEFT_BRACKET;
        case SDL_SCANCODE_RIGHTBRACKET: return KEY_RIGHT_BRACKET;
        case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
        case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
        case SDL_SCANCODE_GRAVE: return KEY_GRAVE;
        case SDL_SCANCODE_COMMA: return KEY_COMMA;
        case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
        case SDL_SCANCODE_SLASH: return KEY_SLASH;
        case SDL_SCANCODE_CAPSLOCK: return KEY_CAPS_LOCK;
        case SDL_SCANCODE_PRINTSCREEN: return KEY_PRINT_SCREEN;
        case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL_LOCK;
        case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
        case SDL_SCANCODE_INSERT: return KEY_INSERT;
        case SDL_SCANCODE_HOME: return KEY_HOME;
        case SDL_SCANCODE_PAGEUP: return KEY_PAGE_UP;
        case SDL_SCANCODE_DELETE: return KEY_DELETE;
        case SDL_SCANCODE_END: return KEY_END;
        case SDL_SCANCODE_PAGEDOWN: return KEY_PAGE_DOWN;
        case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
        case SDL_SCANCODE_LEFT: return KEY_LEFT;
        case SDL_SCANCODE_DOWN: return KEY_DOWN;
        case SDL_SCANCODE_UP: return KEY_UP;
        case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUM_LOCK;
        case SDL_SCANCODE_KP_DIVIDE: return KEY_KP_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY: return KEY_KP_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS: return KEY_KP_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS: return KEY_KP_ADD;
        case SDL_SCANCODE_KP_ENTER: return KEY_KP_ENTER;
        case SDL_SCANCODE_KP_0: return KEY_KP_0;
        case SDL_SCANCODE_KP_PERIOD: return KEY_KP_DECIMAL;
        case SDL_SCANCODE_KP_EQUALS: return KEY_KP_EQUAL;
        case SDL_SCANCODE_APPLICATION: return KEY_KB_MENU;
        case SDL_SCANCODE_LCTRL: return KEY_LEFT_CONTROL;
        case SDL_SCANCODE_LSHIFT: return KEY_LEFT_SHIFT;
        case SDL_SCANCODE_LALT: return KEY_LEFT_ALT;
        case SDL_SCANCODE_LGUI: return KEY_LEFT_SUPER;
        case SDL_SCANCODE_RCTRL: return KEY_RIGHT_CONTROL;
        case SDL_SCANCODE_RSHIFT: return KEY_RIGHT_SHIFT;
        case SDL_SCANCODE_RALT: return KEY_RIGHT_ALT;
        case SDL_SCANCODE_RGUI: return KEY_RIGHT_SUPER;
        // KEY_NULL (0) fails validKey, so such keys leave no trace in any state or queue.
        default: return KEY_NULL;
    }
}

int buttonFromSdl(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
        case SDL_BUTTON_X1: return MOUSE_BUTTON_SIDE;
        case SDL_BUTTON_X2: return MOUSE_BUTTON_EXTRA;
        // -1 fails validButton, so any other button is ignored.
        default: return -1;
    }
}

bool validKey(int key) { return key > 0 && key < kMaxKeys; }
bool validButton(int b) { return b >= 0 && b < kMaxButtons; }

void onKey(const SDL_KeyboardEvent &e, bool down) {
    int key = keyFromScancode(e.keysym.scancode);
    if (!validKey(key)) return;
    // A release counts only if the key was down, so an up event for a key never seen down reports
    // no release.
    if (!down) {
        if (I.keyNow[key]) I.keyLift[key] = 1;
        I.keyNow[key] = 0;
        return;
    }
    // Repeats return before the queue and the exit-key check, so holding a key queues it once and
    // closes the window once.
    if (e.repeat) {
        I.keyRepeat[key] = 1;
        return;
    }
    // keyHit is not cleared by a release, so a key that goes down and up between two polls reads
    // as both pressed and released for that frame, while keyNow is already 0.
    if (!I.keyNow[key]) I.keyHit[key] = 1;
    I.keyNow[key] = 1;
    if (I.keyQueueCount < kQueue) I.keyQueue[I.keyQueueCount++] = key;
    if (key == I.exitKey) gamelib::requestClose();
}

// Each decoded codepoint moves text on by its UTF-8 byte length, e.g. a two-byte 'é' adds one
// queue entry. Codepoints past 16 are dropped.
void onText(const char *text) {
    while (*text) {
        int size = 0;
        int cp = GetCodepointNext(text, &size);
        text += size;
        if (I.charQueueCount < kQueue) I.charQueue[I.charQueueCount++] = cp;
    }
}

// Uses the window that the current GL context is bound to. When no context is current this is
// null, and SetMousePosition then only updates the stored position.
SDL_Window *focusWindow() { return SDL_GL_GetCurrentWindow(); }

}  // namespace

// The reset must come before draining events, because the loop below writes the fresh Hit, Lift,
// delta and wheel values. Clearing the resize flag first lets a SIZE_CHANGED event in this poll
// set it again.
void PollInputEvents(void) {
    std::memcpy(I.keyBefore, I.keyNow, sizeof I.keyNow);
    std::memset(I.keyRepeat, 0, sizeof I.keyRepeat);
    std::memset(I.keyHit, 0, sizeof I.keyHit);
    std::memset(I.keyLift, 0, sizeof I.keyLift);
    std::memset(I.buttonHit, 0, sizeof I.buttonHit);
    std::memset(I.buttonLift, 0, sizeof I.buttonLift);
    std::memcpy(I.buttonBefore, I.buttonNow, sizeof I.buttonNow);
    I.keyQueueCount = 0;
    I.charQueueCount = 0;
    I.delta = Vector2{0.0f, 0.0f};
    I.wheel = Vector2{0.0f, 0.0f};
    gamelib::clearResizedFlag();

    // Checked once per poll, before the events, so a hang-up closes the window just like SDL_QUIT
    // does.
    if (gamelib::hungUp()) gamelib::requestClose();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: gamelib::requestClose(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) gamelib::requestClose();
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) gamelib::windowResized();
                break;
            case SDL_KEYDOWN: onKey(e.key, true); break;
            case SDL_KEYUP: onKey(e.key, false); break;
            case SDL_TEXTINPUT: onText(e.text.text); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Buttons outside SDL's five are mapped to -1 and skipped.
                int b = buttonFromSdl(e.button.button);
                if (validButton(b)) {
                    const unsigned char down = e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
                    // Both flags compare against buttonNow before it is overwritten, so a second
                    // down event for a held button is not a new press.
                    if (down && !I.buttonNow[b]) I.buttonHit[b] = 1;
                    if (!down && I.buttonNow[b]) I.buttonLift[b] = 1;
                    I.buttonNow[b] = down;
                }
                break;
            }
            case SDL_MOUSEMOTION:
                // Relative motion sums across events, e.g. moves of (3,1) and (2,-4) give a delta
                // of (5,-3).
                I.delta.x += (float)e.motion.xrel;
                I.delta.y += (float)e.motion.yrel;
                // Captured: an unbounded virtual position; free: the pointer position.
                if (I.captured) {
                    I.position.x += (float)e.motion.xrel;
                    I.position.y += (float)e.motion.yrel;
                } else {
                    I.position = Vector2{(float)e.motion.x, (float)e.motion.y};
                }
                break;
            case SDL_MOUSEWHEEL:
                // Precise values are floats, so fractional steps from smooth-scrolling devices add
                // up without rounding.
                I.wheel.x += e.wheel.preciseX;
                I.wheel.y += e.wheel.preciseY;
                break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------------------------
bool IsKeyPressed(int key) { return validKey(key) && I.keyHit[key]; }
bool IsKeyPressedRepeat(int key) { return validKey(key) && I.keyRepeat[key]; }
bool IsKeyDown(int key) { return validKey(key) && I.keyNow[key]; }
bool IsKeyReleased(int key) { return validKey(key) && I.keyLift[key]; }
// The inverse of IsKeyDown, so an out-of-range key always reads as up.
bool IsKeyUp(int key) { return !IsKeyDown(key); }

// Pops the oldest queued key and shifts the rest forward, e.g. with 3 queued, memmove moves 2
// ints. Returns 0 when empty. Unread keys are lost at the next poll.
int GetKeyPressed(void) {
    if (I.keyQueueCount == 0) return 0;
    int key = I.keyQueue[0];
    std::memmove(I.keyQueue, I.keyQueue + 1, (size_t)(I.keyQueueCount - 1) * sizeof(int));
    I.keyQueueCount--;
    return key;
}

// Unicode codepoints typed since the last poll, oldest first; 0 when none is left.
int GetCharPressed(void) {
    if (I.charQueueCount == 0) return 0;
    int cp = I.charQueue[0];
    std::memmove(I.charQueue, I.charQueue + 1, (size_t)(I.charQueueCount - 1) * sizeof(int));
    I.charQueueCount--;
    return cp;
}

void SetExitKey(int key) { I.exitKey = key; }

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------
bool IsMouseButtonPressed(int button) { return validButton(button) && I.buttonHit[button]; }
bool IsMouseButtonDown(int button) { return validButton(button) && I.buttonNow[button]; }
bool IsMouseButtonReleased(int button) { return validButton(button) && I.buttonLift[button]; }
// Like IsKeyUp, an invalid button reads as up.
bool IsMouseButtonUp(int button) { return !IsMouseButtonDown(button); }
// The cast truncates toward zero, e.g. -0.7 becomes 0. When captured, the value can lie far
// outside the window.
int GetMouseX(void) { return (int)I.position.x; }
int GetMouseY(void) { return (int)I.position.y; }
Vector2 GetMousePosition(void) { return I.position; }
Vector2 GetMouseDelta(void) { return I.delta; }
// Returns the horizontal wheel only when it alone moved, e.g. (2,0) gives 2, (2,1) gives 1 and
// (0,0) gives 0.
float GetMouseWheelMove(void) { return I.wheel.x != 0.0f && I.wheel.y == 0.0f ? I.wheel.x : I.wheel.y; }
Vector2 GetMouseWheelMoveV(void) { return I.wheel; }

// The stored position always changes. The real pointer is warped only while free, since a captured
// position is virtual.
void SetMousePosition(int x, int y) {
    I.position = Vector2{(float)x, (float)y};
    SDL_Window *w = focusWindow();
    if (w && !I.captured) SDL_WarpMouseInWindow(w, x, y);
}

// cursorHidden only records the last call here or in Enable/DisableCursor. It is not read back
// from SDL.
void ShowCursor(void) {
    SDL_ShowCursor(SDL_ENABLE);
    I.cursorHidden = false;
}

void HideCursor(void) {
    SDL_ShowCursor(SDL_DISABLE);
    I.cursorHidden = true;
}

bool IsCursorHidden(void) { return I.cursorHidden; }

// Free cursor, back at the window centre.
void EnableCursor(void) {
    // captured is cleared before SetMousePosition, so the real pointer is actually warped to the
    // centre.
    SDL_SetRelativeMouseMode(SDL_FALSE);
    I.captured = false;
    I.cursorHidden = false;
    SetMousePosition(GetScreenWidth() / 2, GetScreenHeight() / 2);
}

// Captured cursor: hidden, relative motion, unbounded virtual position starting at the centre.
void DisableCursor(void) {
    // Called while still free, so the real pointer is warped to the centre before relative mode
    // starts. The virtual position then grows from there, e.g. 800x600 starts it at (400,300).
    SetMousePosition(GetScreenWidth() / 2, GetScreenHeight() / 2);
    // Failure only logs a warning. captured is still set, so motion from then on adds relative
    // deltas to the virtual position.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
        TraceLog(LOG_WARNING, "INPUT: Relative mouse mode not available: %s", SDL_GetError());
    I.captured = true;
    I.cursorHidden = true;
}

// A half-open range, e.g. with a width of 800, x = 799.5 is on screen and x = 800 is not.
bool IsCursorOnScreen(void) {
    return I.position.x >= 0.0f && I.position.y >= 0.0f && I.position.x < (float)GetScreenWidth() &&
           I.position.y < (float)GetScreenHeight();
}

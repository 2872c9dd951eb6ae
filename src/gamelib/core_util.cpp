// Logging, memory, files, text formatting, random values and the clock: everything here works
// without a window, so the headless modes can use it.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "raylib.h"

namespace {

int gLogLevel = LOG_INFO;
// When set, every message that passes the level filter goes to this callback instead of stdout,
// including LOG_FATAL, which then does not exit.
TraceLogCallback gLogCallback = nullptr;

using Clock = std::chrono::steady_clock;
// Origin of GetTime, taken at static initialisation; gamelib::resetClock moves it to the current
// instant.
Clock::time_point gClockStart = Clock::now();

// xoshiro128** state, seeded from the clock until SetRandomSeed.
unsigned int gRng[4];
// Stays false until the first seeding, so an unseeded generator seeds itself from the steady clock
// on first use and sequences differ between runs.
bool gRngSeeded = false;

// Steps the 64-bit counter *x and mixes it down to 32 bits; seedRng calls it four times on one
// seed so each state word differs.
unsigned int splitmix32(unsigned long long *x) {
    unsigned long long z = (*x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (unsigned int)((z ^ (z >> 31)) >> 32);
}

// The zero check matters because an all-zero state maps to itself under the shifts and XORs in
// nextRandom, so every later value would be 0.
void seedRng(unsigned long long seed) {
    for (unsigned int &s : gRng) s = splitmix32(&seed);
    if ((gRng[0] | gRng[1] | gRng[2] | gRng[3]) == 0) gRng[0] = 1;
    gRngSeeded = true;
}

unsigned int rotl(unsigned int x, int k) { return (x << k) | (x >> (32 - k)); }

unsigned int nextRandom() {
    if (!gRngSeeded) seedRng((unsigned long long)Clock::now().time_since_epoch().count());
    unsigned int result = rotl(gRng[1] * 5, 7) * 9;
    unsigned int t = gRng[1] << 9;
    gRng[2] ^= gRng[0];
    gRng[3] ^= gRng[1];
    gRng[1] ^= gRng[2];
    gRng[0] ^= gRng[3];
    gRng[2] ^= t;
    gRng[3] = rotl(gRng[3], 11);
    return result;
}

// Ring of static buffers for functions returning text.
constexpr int kTextRing = 4;
constexpr int kTextBufferSize = 1024;
char gTextRing[kTextRing][kTextBufferSize];
int gTextRingIndex = 0;

// Hands out the four buffers in turn, so a result of TextFormat, TextSubtext or
// GetFileNameWithoutExt survives only three more such calls. The first byte is cleared so early
// returns give "".
char *nextTextBuffer() {
    char *b = gTextRing[gTextRingIndex];
    gTextRingIndex = (gTextRingIndex + 1) % kTextRing;
    b[0] = '\0';
    return b;
}

constexpr int kPathMax = 4096;

}  // namespace

namespace gamelib {
void resetClock() { gClockStart = Clock::now(); }
}  // namespace gamelib

// ---------------------------------------------------------------------------------------------
// Logging
// ---------------------------------------------------------------------------------------------
void SetTraceLogLevel(int logLevel) { gLogLevel = logLevel; }
void SetTraceLogCallback(TraceLogCallback callback) { gLogCallback = callback; }

// Filters by level, then either forwards the raw format and va_list to the callback, or prints a
// level prefix, the text and a newline to stdout and flushes; unknown levels get no prefix, and
// only this printing path exits on LOG_FATAL.
void TraceLog(int logLevel, const char *text, ...) {
    if (logLevel < gLogLevel) return;
    va_list args;
    va_start(args, text);
    if (gLogCallback) {
        gLogCallback(logLevel, text, args);
        va_end(args);
        return;
    }
    const char *prefix = "";
    switch (logLevel) {
        case LOG_TRACE: prefix = "TRACE: "; break;
        case LOG_DEBUG: prefix = "DEBUG: "; break;
        case LOG_INFO: prefix = "INFO: "; break;
        case LOG_WARNING: prefix = "WARNING: "; break;
        case LOG_ERROR: prefix = "ERROR: "; break;
        case LOG_FATAL: prefix = "FATAL: "; break;
        default: break;
    }
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, text, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
    if (logLevel == LOG_FATAL) std::exit(EXIT_FAILURE);
}

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------
void *MemAlloc(unsigned int size) { return std::calloc(size, 1); }
void *MemRealloc(void *ptr, unsigned int size) { return std::realloc(ptr, size); }
void MemFree(void *ptr) { std::free(ptr); }

// Frees only the pixel buffer; the Image is passed by value, so the caller's copy still holds the
// freed pointer.
void UnloadImage(Image image) { std::free(image.data); }

// ---------------------------------------------------------------------------------------------
// Clock and random values
// ---------------------------------------------------------------------------------------------
double GetTime(void) {
    return std::chrono::duration<double>(Clock::now() - gClockStart).count();
}

// Polls GetTime with 200 microsecond sleeps, so it can overshoot by about one sleep; zero or
// negative waits return at once.
void WaitTime(double seconds) {
    if (seconds <= 0.0) return;
    double end = GetTime() + seconds;
    while (GetTime() < end) usleep(200);
}

void SetRandomSeed(unsigned int seed) { seedRng(seed); }

// Both ends are inclusive and swapped if reversed. Example: min 1, max 6 gives range 6 and limit
// 4294967292, so the four highest draws are rejected and the result is 1 + r % 6.
int GetRandomValue(int min, int max) {
    if (min > max) {
        int t = min;
        min = max;
        max = t;
    }
    // Computed in 64 bits so the full int span works: INT_MIN..INT_MAX gives range 2^32, limit
    // 2^32, and no draw is ever rejected.
    unsigned long long range = (unsigned long long)((long long)max - (long long)min) + 1ull;
    // Rejection sampling keeps the distribution uniform for ranges that do not divide 2^32.
    unsigned long long limit = (0x100000000ull / range) * range;
    unsigned long long r;
    do {
        r = nextRandom();
    } while (r >= limit);
    return (int)((long long)min + (long long)(r % range));
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------
unsigned char *LoadFileData(const char *fileName, int *dataSize) {
    if (dataSize) *dataSize = 0;
    if (!fileName) return nullptr;
    FILE *f = std::fopen(fileName, "rb");
    if (!f) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open file", fileName);
        return nullptr;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // Sizes over INT_MAX are refused because the size is reported as an int; a negative ftell
    // means the size could not be found.
    if (size < 0 || size > 0x7FFFFFFFL) {
        std::fclose(f);
        return nullptr;
    }
    // An empty file still gets a one-byte block, so it returns a non-null buffer with *dataSize 0
    // instead of failing.
    unsigned char *data = (unsigned char *)std::malloc(size > 0 ? (size_t)size : 1);
    size_t got = data ? std::fread(data, 1, (size_t)size, f) : 0;
    std::fclose(f);
    if (!data || got != (size_t)size) {
        std::free(data);
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to read file", fileName);
        return nullptr;
    }
    if (dataSize) *dataSize = (int)size;
    return data;
}

void UnloadFileData(unsigned char *data) { std::free(data); }

// Success needs every byte written and a clean fclose, since buffered write errors can surface
// only on close.
bool SaveFileData(const char *fileName, void *data, int dataSize) {
    if (!fileName || dataSize < 0) return false;
    FILE *f = std::fopen(fileName, "wb");
    if (!f) return false;
    size_t put = std::fwrite(data, 1, (size_t)dataSize, f);
    bool ok = std::fclose(f) == 0 && put == (size_t)dataSize;
    return ok;
}

// Grows the LoadFileData buffer by one byte for the terminator; an empty file gives "", and an
// embedded zero byte cuts the string short.
char *LoadFileText(const char *fileName) {
    int size = 0;
    unsigned char *data = LoadFileData(fileName, &size);
    if (!data) return nullptr;
    char *text = (char *)std::realloc(data, (size_t)size + 1);
    if (!text) {
        std::free(data);
        return nullptr;
    }
    text[size] = '\0';
    return text;
}

void UnloadFileText(char *text) { std::free(text); }

bool SaveFileText(const char *fileName, char *text) {
    return text && SaveFileData(fileName, text, (int)std::strlen(text));
}

bool FileExists(const char *fileName) {
    struct stat st;
    return fileName && stat(fileName, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const char *dirPath) {
    struct stat st;
    return dirPath && stat(dirPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives 0 both for an empty file and for one that cannot be stat'ed.
int GetFileLength(const char *fileName) {
    struct stat st;
    if (!fileName || stat(fileName, &st) != 0) return 0;
    return (int)st.st_size;
}

const char *GetFileExtension(const char *fileName) {
    const char *dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    // A leading dot (".profile") is not an extension; the result points into fileName and includes
    // the dot.
    if (!dot || dot == fileName) return nullptr;
    return dot;
}

// Example: "IMG.PNG" with ".png;.jpg" takes own ".PNG" (4 chars), matches the 4-char first entry
// case-insensitively, and returns true; entries must include the dot.
bool IsFileExtension(const char *fileName, const char *ext) {
    const char *own = GetFileExtension(fileName);
    if (!own || !ext) return false;
    // `ext` may list several extensions separated by ';' (".png;.jpg").
    size_t ownLen = std::strlen(own);
    const char *p = ext;
    while (*p) {
        const char *end = std::strchr(p, ';');
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len == ownLen && strncasecmp(own, p, len) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

const char *GetFileName(const char *filePath) {
    if (!filePath) return nullptr;
    const char *slash = std::strrchr(filePath, '/');
    const char *back = std::strrchr(filePath, '\\');
    // Whichever separator comes last wins, so "a/b\\c.txt" gives "c.txt".
    if (back > slash) slash = back;
    return slash ? slash + 1 : filePath;
}

const char *GetFileNameWithoutExt(const char *filePath) {
    char *b = nextTextBuffer();
    const char *name = GetFileName(filePath);
    if (!name) return b;
    std::snprintf(b, kTextBufferSize, "%s", name);
    char *dot = std::strrchr(b, '.');
    if (dot && dot != b) *dot = '\0';
    return b;
}

// Returns a static buffer overwritten on each call. Examples: "/usr/a.txt" gives "/usr", "/a.txt"
// gives "/", and "a.txt" gives ".".
const char *GetDirectoryPath(const char *filePath) {
    static char dir[kPathMax];
    dir[0] = '\0';
    if (!filePath) return dir;
    const char *name = GetFileName(filePath);
    if (name == filePath) {
        std::snprintf(dir, sizeof dir, ".");
        return dir;
    }
    // name points just past the separator, so minus one drops it; 0 means the separator was the
    // first character.
    size_t len = (size_t)(name - filePath) - 1;
    if (len == 0) len = 1;  // keep the root "/"
    if (len >= sizeof dir) len = sizeof dir - 1;
    std::memcpy(dir, filePath, len);
    dir[len] = '\0';
    return dir;
}

const char *GetWorkingDirectory(void) {
    static char dir[kPathMax];
    if (!getcwd(dir, sizeof dir)) dir[0] = '\0';
    return dir;
}

const char *GetApplicationDirectory(void) {
    static char dir[kPathMax];
    // readlink does not terminate its output, so the length is capped to leave room for the
    // terminator written below.
    ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 2);
    if (n <= 0) {
        std::snprintf(dir, sizeof dir, "./");
        return dir;
    }
    dir[n] = '\0';
    char *slash = std::strrchr(dir, '/');
    if (slash) slash[1] = '\0';
    else std::snprintf(dir, sizeof dir, "./");
    return dir;
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------
const char *TextFormat(const char *text, ...) {
    char *b = nextTextBuffer();
    va_list args;
    va_start(args, text);
    // vsnprintf returns the full length it wanted, so n >= 1024 means the text was cut; the memcpy
    // then puts "..." and the terminator in the last four bytes.
    int n = std::vsnprintf(b, kTextBufferSize, text, args);
    va_end(args);
    // Mark truncation visibly, like the original library does.
    if (n >= kTextBufferSize) std::memcpy(b + kTextBufferSize - 4, "...", 4);
    return b;
}

// Unbounded: dst needs strlen(src) + 1 bytes. A null src writes "" and returns 0; a null dst
// writes nothing.
int TextCopy(char *dst, const char *src) {
    if (!dst) return 0;
    int n = 0;
    if (src) {
        while (src[n]) {
            dst[n] = src[n];
            n++;
        }
    }
    dst[n] = '\0';
    return n;
}

bool TextIsEqual(const char *text1, const char *text2) {
    // A null on either side, even both, counts as unequal.
    return text1 && text2 && std::strcmp(text1, text2) == 0;
}

unsigned int TextLength(const char *text) { return text ? (unsigned int)std::strlen(text) : 0u; }

// Works on bytes. Example: "hello", 1, 3 gives "ell"; a position past the end or a length of 0
// gives "", and the result is cut to 1023 bytes.
const char *TextSubtext(const char *text, int position, int length) {
    char *b = nextTextBuffer();
    int len = (int)TextLength(text);
    if (position < 0) position = 0;
    if (position >= len || length <= 0) return b;
    if (length > len - position) length = len - position;
    if (length >= kTextBufferSize) length = kTextBufferSize - 1;
    std::memcpy(b, text + position, (size_t)length);
    b[length] = '\0';
    return b;
}

// Parses base 10 and stops at the first non-digit, so "12px" gives 12.
int TextToInteger(const char *text) { return text ? (int)std::strtol(text, nullptr, 10) : 0; }
float TextToFloat(const char *text) { return text ? std::strtof(text, nullptr) : 0.0f; }

// Decodes one UTF-8 codepoint; invalid bytes decode as '?' with size 1.
int GetCodepointNext(const char *text, int *codepointSize) {
    const unsigned char *p = (const unsigned char *)text;
    int size = 1, cp = 0x3f;
    if (p[0] < 0x80) {
        cp = p[0];
    } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
        cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        size = 2;
    } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, size 3.
        cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        size = 3;
    } else if ((p[0] & 0xF8) == 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
               (p[3] & 0xC0) == 0x80) {
        cp = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        size = 4;
    }
    if (codepointSize) *codepointSize = size;
    return cp;
}

// Uses a static buffer overwritten on each call; negative input encodes as '?', and values above
// 0x10FFFF give "" with size 0.
const char *CodepointToUTF8(int codepoint, int *utf8Size) {
    static char out[6];
    int size = 0;
    if (codepoint < 0) codepoint = 0x3f;
    if (codepoint <= 0x7F) {
        out[0] = (char)codepoint;
        size = 1;
    } else if (codepoint <= 0x7FF) {
        out[0] = (char)(0xC0 | (codepoint >> 6));
        out[1] = (char)(0x80 | (codepoint & 0x3F));
        size = 2;
    } else if (codepoint <= 0xFFFF) {
        out[0] = (char)(0xE0 | (codepoint >> 12));
        out[1] = (char)(0x80 | ((codepoint >> 6) & 0x3F));
        out[2] = (char)(0x80 | (codepoint & 0x3F));
        size = 3;
    } else if (codepoint <= 0x10FFFF) {
        out[0] = (char)(0xF0 | (codepoint >> 18));
        out[1] = (char)(0x80 | ((codepoint >> 12) & 0x3F));
        out[2] = (char)(0x80 | ((codepoint >> 6) & 0x3F));
        out[3] = (char)(0x80 | (codepoint & 0x3F));
        size = 4;
    }
    out[size] = '\0';
    if (utf8Size) *utf8Size = size;
    return out;
}

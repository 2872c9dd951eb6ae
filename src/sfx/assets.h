// The asset folder (recorded sounds, music, gun models) and paths inside it.
#pragma once

namespace assets {

// The asset folder without a trailing separator, or null when none exists. Found once, then
// remembered for the rest of the run; a miss is not remembered, so a later call searches again.
// Main thread only.
char* dir();

// "<asset folder>/<rel>" (rel uses "/" separators), or null when there is no asset folder (or
// the result would not fit). The text lives in a small ring of buffers of this function's own:
// later TextFormat calls do not touch it, but it is replaced after a few more calls of path().
const char* path(const char* rel);

namespace detail {

// The folder search from explicit roots: `exeDir` ends with a separator; `buildDir` may be
// null. Copies the first existing candidate into `found` (1024 bytes) and returns true.
bool search(const char* exeDir, const char* buildDir, char* found);

}  // namespace detail

}  // namespace assets

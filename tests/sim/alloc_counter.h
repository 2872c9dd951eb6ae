// Counts calls of the global operator new in the sim test binary, for tests that
// require a piece of code to allocate nothing. One definition for the whole binary.
#pragma once
#include <cstdint>

namespace testalloc {

int64_t newCalls();  // calls of any global operator new so far

}  // namespace testalloc

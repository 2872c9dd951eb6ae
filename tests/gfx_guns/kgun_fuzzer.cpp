// libFuzzer entry for the model readers, run by hand on a folder holding copies of the models
// (kgun_fuzzer CORPUS_DIR): with no -max_len, inputs may be as long as the largest model.

#include <cstdarg>

#include "kgun_fuzz.h"

static void quiet(int, const char*, va_list) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetTraceLogCallback(&quiet);
  kgunfuzz::fuzzOne(data, size);
  return 0;
}

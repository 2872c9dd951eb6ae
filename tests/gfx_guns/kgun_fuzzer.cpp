// libFuzzer entry for the model readers (run by hand: kgun_fuzzer -max_len=8192 CORPUS_DIR).

#include <cstdarg>

#include "kgun_fuzz.h"

static void quiet(int, const char*, va_list) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetTraceLogCallback(&quiet);
  kgunfuzz::fuzzOne(data, size);
  return 0;
}

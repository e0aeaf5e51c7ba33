// follow-replay: replays recorded follow traces (see following/follow_trace.h) through the
// inference and prints, per trace, the games it followed: the follow signature. The time taken
// goes to stderr.
//
//   follow-replay TRACE...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "following/follow_trace.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: follow-replay TRACE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "follow-replay: cannot read %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::string error;
    const auto frames = pellinor::ParseTrace(in, error);
    if (!frames) {
      std::fprintf(stderr, "follow-replay: %s: %s\n", argv[i], error.c_str());
      status = 1;
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string signature = pellinor::ReplaySignature(*frames);
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    if (argc > 2) std::printf("== %s\n", argv[i]);
    std::fputs(signature.c_str(), stdout);
    std::fprintf(stderr, "%s: %zu frames replayed in %.1f ms\n", argv[i], frames->size(),
                 took.count());
  }
  return status;
}

// unpack_bench FILE DIR: unpacks the trailer of FILE into DIR/DelZip190.dll,
// DIR/Data.zip and DIR/flash.ocx, as the player does at start. Timed from
// outside by bench/run_all.sh, like its anchor.
#include <cstdio>
#include <exception>
#include <string>

#include "base/Trailer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unpack_bench FILE DIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  try {
    vantaro::UnpackPayload(argv[1], {dir + "/DelZip190.dll", dir + "/Data.zip", dir + "/flash.ocx"});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unpack_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

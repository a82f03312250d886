// vantaro-pack: appends a presentation to a copy of the player.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "payload/Packer.h"
#include "payload/WorkFolders.h"

int main(int argc, char** argv) {
  using namespace vantaro;
  try {
    bool help = false;
    TPackOptions options = ParsePackArguments(std::vector<std::string>(argv + 1, argv + argc),
                                              AppFilePath("vantaro-player"), help);
    if (help) {
      std::fputs(PackUsage().c_str(), stdout);
      return 0;
    }
    TPackResult result = Pack(options);
    for (const std::string& warning : result.Warnings)
      std::fprintf(stderr, "vantaro-pack: warning: %s\n", warning.c_str());
    return 0;
  } catch (const EUsageError& e) {
    std::fprintf(stderr, "vantaro-pack: %s\nTry \"vantaro-pack --help\".\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantaro-pack: %s\n", e.what());
    return 1;
  }
}

#pragma once
// The player code source: the SWF runtime's web build that every player
// created from now on runs. Either the build compiled into the program, or a
// bundle read from a stream at start-up.
//
// Bundle format: a ZIP archive of the runtime's web build with "ruffle.js" at
// its root, next to the chunks it loads (*.js) and the WebAssembly modules
// (*.wasm). Only root-level .js and .wasm entries are kept; anything else in
// the archive (source maps, licences, folders) is ignored.
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace vantaro {

struct TPlayerCodeBundle {
  std::map<std::string, std::string> Files;  // root-level name -> content
};

struct TPlayerCodeLimits {
  std::uint64_t MaxStreamBytes = 256u << 20;
  std::uint64_t MaxFileBytes = 128u << 20;
  std::uint64_t MaxTotalBytes = 256u << 20;
  std::uint64_t MaxEntries = 4096;
};

// Reads the whole stream and returns the bundle it holds, or nullptr when it
// is no usable bundle: not a ZIP archive, damaged, encrypted, over the limits,
// without a non-empty "ruffle.js" or without a WebAssembly module. Never throws
// for bad content.
std::shared_ptr<const TPlayerCodeBundle> ReadPlayerCodeBundle(std::istream& in,
                                                              const TPlayerCodeLimits& limits = {});

// Process-wide: when the stream holds a usable bundle it becomes the player
// code of every player created afterwards (true); anything else changes
// nothing (false). Everything needed is read before it returns.
bool UsePlayerCodeFromStream(std::istream& in);

// The bundle in force, or nullptr for the runtime built into the program.
std::shared_ptr<const TPlayerCodeBundle> CurrentPlayerCode();

// Back to the built-in runtime (for tests).
void ResetPlayerCode();

}  // namespace vantaro

#pragma once
// The front of a portable presentation: the launcher, then the runtime image
// with the device-font faces this presentation's movies name added to it.
#include <string>
#include <vector>

#include "payload/Packer.h"

namespace vantaro {

// Writes launcher + image to frontPath, working in the private folder
// workDir. The faces are the ones the player picks at start for the
// presentation in options (folder, or archive extracted into workDir).
// Gives the font files added; throws EPackError.
std::vector<std::string> WritePortableFront(const TPackOptions& options, const std::string& workDir,
                                            const std::string& frontPath);

// Where a piece of the front (the launcher, the runtime image) lies for the
// packer in programFolder: beside it in a build tree (portable/NAME), or
// where the package installs it (../lib/vantaro-player/portable/NAME). The
// first when neither is there, for the message about it.
std::string PortablePiece(const std::string& programFolder, const std::string& name);

}  // namespace vantaro

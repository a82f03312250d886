#pragma once
// The file types the player's Open dialog offers, and which files each one
// lists. A packed presentation made on Linux is a program without an
// extension, so "programs" are told by their execute permission.
#include <string>
#include <vector>

namespace vantaro {

struct TOpenFilter {
  std::string Label;
  std::vector<std::string> Extensions;  // lower case, without the dot
  bool Programs = false;                // also any executable file
  bool Everything = false;
};

// In the order the dialog offers them; the first is chosen at the start.
const std::vector<TOpenFilter>& OpenFilters();

// Whether a file (not a folder) named `name` is listed under `filter`;
// `executable`: its execute permission is set.
bool OpenFilterAccepts(const TOpenFilter& filter, const std::string& name, bool executable);

}  // namespace vantaro

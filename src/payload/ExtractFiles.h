#pragma once
// The extraction's own file helpers over the file layer: paths for
// messages, the final rename, and the folders beneath the target kept open
// while entries are written.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// `base` followed by the first n components, "/" between them.
std::string JoinPath(std::string base, const std::vector<std::string>& comps, size_t n);

// Gives the file `from` in the folder `dirFd` the name `to`: renamed over
// what is there when `replace`, else hard-linked, which never replaces
// anything, and the old name removed; 0 or an errno value.
int RenameFile(int dirFd, const std::string& from, const std::string& to, bool replace);

// Folders under the target, opened one component at a time with
// OpenChildDir from the target's own descriptor, so no link already in the
// tree is ever followed. Only the last few folders used keep a descriptor (and their
// path); the levels walked through on the way are closed at once, so neither
// descriptors nor memory grow with the depth of a chain.
class TFolderTree {
 public:
  enum class TResult { Ok, Link, Failed };

  explicit TFolderTree(int baseFd) : FBase(baseFd) {}
  ~TFolderTree();
  TFolderTree(const TFolderTree&) = delete;
  TFolderTree& operator=(const TFolderTree&) = delete;

  // The descriptor of the first n folders of `comps`, created when missing;
  // it stays valid until the next call. On failure `bad` is the index of the
  // component and `err` the reason.
  TResult Open(const std::vector<std::string>& comps, size_t n, int& fd, size_t& bad, int& err);

 private:
  static constexpr size_t kSlots = 16;
  struct TSlot {
    std::string Key;  // the folder's path below the target
    size_t Depth = 0;
    int Fd = -1;
    uint64_t Used = 0;
  };

  void Keep(const std::string& key, size_t depth, int fd);

  int FBase;
  std::vector<TSlot> FSlots;
  uint64_t FClock = 0;
};

}  // namespace vantaro

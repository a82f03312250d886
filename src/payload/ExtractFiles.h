#pragma once
// The extraction's low-level file helpers: the text of an errno value, names
// quoted for messages, whole writes, and folders opened beneath the target
// one component at a time without following a link.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

std::string ErrnoText(int e);

// A name or path for a message: printable, and short enough for one line.
std::string Quoted(std::string_view s);

// `base` followed by the first n components, "/" between them.
std::string JoinPath(std::string base, const std::vector<std::string>& comps, size_t n);

// Writes all of `data`, again after a short write or EINTR; 0 or an errno value.
int WriteAll(int fd, std::string_view data);

// Gives the file `from` in the folder `dirFd` the name `to`: renamed over
// what is there when `replace`, else hard-linked, which never replaces
// anything, and the old name removed; 0 or an errno value.
int RenameFile(int dirFd, const std::string& from, const std::string& to, bool replace);

// Folders under the target, opened one component at a time with O_NOFOLLOW
// from the target's own descriptor, so no link already in the tree is ever
// followed. Only the last few folders used keep a descriptor (and their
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

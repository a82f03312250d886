/*
 * Builds slash-joined paths, gives files their final names and hands out folder descriptors from a
 * cache of at most 16. Open looks for the longest cached prefix of the wanted path, opens the
 * remaining levels one by one and passes the last descriptor to Keep, which holds it until a later
 * call evicts it or the destructor closes it. The base descriptor is used but not closed here.
 * FClock orders the slots by use, so the one unused longest goes first.
 */
#include "payload/ExtractFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/FileIo.h"

namespace vantaro {

std::string JoinPath(std::string base, const std::vector<std::string>& comps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += comps[i];
  }
  return base;
}

int RenameFile(int dirFd, const std::string& from, const std::string& to, bool replace) {
  if (replace) return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
  if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return errno;
  unlinkat(dirFd, from.c_str(), 0);
  return 0;
}

TFolderTree::~TFolderTree() {
  for (TSlot& s : FSlots) close(s.Fd);
}

TFolderTree::TResult TFolderTree::Open(const std::vector<std::string>& comps, size_t n, int& fd, size_t& bad,
                                       int& err) {
  fd = FBase;
  if (n == 0) return TResult::Ok;
  const std::string key = JoinPath(std::string(), comps, n);
  // Start from the deepest folder of the path that is still open.
  size_t from = 0;
  TSlot* start = nullptr;
  for (TSlot& s : FSlots) {
    if (s.Depth <= from || s.Depth > n || key.compare(0, s.Key.size(), s.Key) != 0) continue;
    // The match must end at a component boundary: a slot for "ab" is a text prefix of "abc/d" but
    // not its parent, since key[2] is 'c' and not '/'.
    if (s.Key.size() != key.size() && key[s.Key.size()] != '/') continue;
    from = s.Depth;
    start = &s;
  }
  if (start) {
    start->Used = ++FClock;
    fd = start->Fd;
    if (from == n) return TResult::Ok;
  }
  TFd owned;
  for (size_t i = from; i < n; ++i) {
    TOpened next = OpenChildDir(fd, comps[i], true);
    if (next.Result != TOpenResult::Ok) {
      bad = i;
      err = next.Errno;
      return next.Result == TOpenResult::Link ? TResult::Link : TResult::Failed;
    }
    owned = std::move(next.Fd);
    fd = owned.Get();
  }
  Keep(key, n, owned.Take());
  return TResult::Ok;
}

void TFolderTree::Keep(const std::string& key, size_t depth, int fd) {
  TSlot* slot = nullptr;
  if (FSlots.size() < kSlots) {
    slot = &FSlots.emplace_back();
  } else {
    slot = &*std::min_element(FSlots.begin(), FSlots.end(),
                              [](const TSlot& a, const TSlot& b) { return a.Used < b.Used; });
    close(slot->Fd);
  }
  slot->Key = key;
  slot->Depth = depth;
  slot->Fd = fd;
  slot->Used = ++FClock;
}

}  // namespace vantaro

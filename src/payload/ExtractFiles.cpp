#include "payload/ExtractFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "payload/TFd.h"
#include "payload/ZipNames.h"

namespace vantaro {

std::string ErrnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

std::string Quoted(std::string_view s) { return "\"" + ShortenedName(PrintableName(s)) + "\""; }

std::string JoinPath(std::string base, const std::vector<std::string>& comps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += comps[i];
  }
  return base;
}

int WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t n = data.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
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
    const char* c = comps[i].c_str();
    if (mkdirat(fd, c, 0777) != 0 && errno != EEXIST) {
      bad = i;
      err = errno;
      return TResult::Failed;
    }
    TFd next(openat(fd, c, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) {
      bad = i;
      err = errno;
      struct stat st;
      if (err == ELOOP || (fstatat(fd, c, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
        return TResult::Link;
      return TResult::Failed;
    }
    owned = std::move(next);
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

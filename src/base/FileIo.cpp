/*
 * Turns raw POSIX calls into whole transfers, listings and typed results, so that an interrupted
 * call or a short count stays inside these functions. Paths beneath a folder are walked by
 * descriptor: OpenBeneath opens each component relative to the one before through OpenChildDir and
 * OpenChildFile, and Classify sorts their failed opens into link, missing or other. errno is the
 * state they share, so it is saved right after the call that failed, before another can change it.
 */
#include "base/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/AsciiCase.h"

namespace vantaro {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

namespace {

// pos < 0: at the file position.
int WriteLoop(int fd, const void* data, std::size_t size, off_t pos) {
  const auto* p = static_cast<const unsigned char*>(data);
  // A short count is no failure: if the system takes 4 of 10 bytes, p moves on by 4 and the loop
  // asks for the other 6. With size 0 no call is made and the result is 0.
  while (size > 0) {
    const ssize_t n = pos < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this a descriptor that keeps taking nothing would loop forever.
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<std::size_t>(n);
    // A negative pos must stay negative: adding a count of 4 to -1 would give 3 and switch the
    // next round to pwrite.
    if (pos >= 0) pos += n;
  }
  return 0;
}

}  // namespace

int WriteAll(int fd, const void* data, std::size_t size) { return WriteLoop(fd, data, size, -1); }

int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t pos) {
  return WriteLoop(fd, data, size, static_cast<off_t>(pos));
}

bool ReadAllAt(int fd, void* data, std::size_t size, std::uint64_t pos) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file. Bytes read before it stay in data, so the buffer may be partly
    // filled after false.
    if (n <= 0) return false;
    p += n;
    pos += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

TFileBytes ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  TFileBytes out;
  auto fail = [&](int err) {
    out.Result = TReadResult::Failed;
    out.Errno = err;
    out.Bytes.clear();
    return std::move(out);
  };
  // O_NONBLOCK: a FIFO planted under the name must not hang the caller.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return fail(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    out.Result = TReadResult::TooLarge;
    return out;
  }
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    // Checked before the append, so Bytes never exceeds maxBytes. With a limit of 20000, a first
    // read of 16384 fits and a second of 4000 would make 20384, which gives TooLarge.
    if (out.Bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      out.Bytes.clear();
      out.Result = TReadResult::TooLarge;
      return out;
    }
    out.Bytes.append(buf, static_cast<std::size_t>(n));
  }
  out.Result = TReadResult::Ok;
  return out;
}

TNames ListNames(int dirFd) {
  TNames out;
  // A descriptor of its own: closedir closes it, and the caller's keeps its position.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!dir) {
    out.Errno = errno;
    if (listFd >= 0) ::close(listFd);
    return out;
  }
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // zeroed before each call.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      out.Names.emplace_back(entry->d_name);
    errno = 0;
  }
  out.Errno = errno;
  ::closedir(dir);
  return out;
}

TFd OpenDir(const std::string& path) { return TFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

namespace {

// After a failed openat of `name`: a link there, missing, or another failure.
void Classify(int dirFd, const std::string& name, int err, TOpened& out) {
  out.Errno = err;
  struct stat st {};
  // The type is looked up as well because opening a link with O_DIRECTORY and O_NOFOLLOW can fail
  // with ENOTDIR instead of ELOOP.
  if (err == ELOOP || (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    out.Result = TOpenResult::Link;
  else if (err == ENOENT)
    out.Result = TOpenResult::Missing;
  else
    out.Result = TOpenResult::Failed;
}

}  // namespace

TOpened OpenChildDir(int parentFd, const std::string& name, bool create) {
  TOpened out;
  // EEXIST passes, though the name may belong to a file or a link; the open below settles that.
  if (create && ::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    out.Errno = errno;
    return out;
  }
  out.Fd.Reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!out.Fd.Valid()) {
    Classify(parentFd, name, errno, out);
    return out;
  }
  out.Result = TOpenResult::Ok;
  return out;
}

TOpened OpenChildFile(int parentFd, const std::string& name) {
  TOpened out;
  TFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    Classify(parentFd, name, errno, out);
    return out;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    out.Errno = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.Result = TOpenResult::NotFile;
    out.Mode = st.st_mode & S_IFMT;
    return out;
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    out.Errno = errno;
    return out;
  }
  out.Result = TOpenResult::Ok;
  out.Fd = std::move(fd);
  return out;
}

TOpened OpenBeneath(int rootFd, std::span<const std::string> components, TBeneath end) {
  if (components.empty()) {
    TOpened out;
    if (end == TBeneath::File) {
      out.Errno = EISDIR;
      return out;
    }
    out.Fd.Reset(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    out.Result = out.Fd.Valid() ? TOpenResult::Ok : TOpenResult::Failed;
    out.Errno = out.Fd.Valid() ? 0 : errno;
    return out;
  }
  TFd dir;
  int dirFd = rootFd;
  // For File, the components a, b, c give 2 folders to walk, and c is then opened as a file with
  // At 2.
  const std::size_t folders = end == TBeneath::File ? components.size() - 1 : components.size();
  for (std::size_t i = 0; i < folders; ++i) {
    TOpened next = OpenChildDir(dirFd, components[i], end == TBeneath::MadeFolders);
    if (next.Result != TOpenResult::Ok) {
      next.At = i;
      return next;
    }
    // Closes the folder before it, which is no longer needed once the child is open. rootFd is
    // only borrowed and is never closed here.
    dir = std::move(next.Fd);
    dirFd = dir.Get();
  }
  if (end != TBeneath::File) {
    TOpened out;
    out.Result = TOpenResult::Ok;
    out.Fd = std::move(dir);
    out.At = folders;
    return out;
  }
  TOpened file = OpenChildFile(dirFd, components.back());
  file.At = folders;
  return file;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  // An empty dir stays empty and means the current folder; "data" becomes "data/".
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";

  // Only regular files count: a link could point anywhere outside the folder.
  auto isRegular = [](const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };

  if (isRegular(prefix + name)) return prefix + name;

  const TFd d = OpenDir(dir.empty() ? "." : dir);
  if (!d.Valid()) return "";
  std::vector<std::string> matches;
  for (std::string& entry : ListNames(d.Get()).Names)
    if (EqualsNoCase(entry, name)) matches.push_back(std::move(entry));
  // readdir's order is arbitrary; the smallest name keeps the choice stable.
  std::sort(matches.begin(), matches.end());
  // The smallest match may be a folder or a link, so the next ones are tried: with a folder README
  // and a file Readme, the name readme finds Readme.
  for (const std::string& m : matches)
    if (isRegular(prefix + m)) return prefix + m;
  return "";
}

}  // namespace vantaro

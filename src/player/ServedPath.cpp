#include "player/ServedPath.h"

#include "payload/Codepage.h"
#include "player/MovieAddress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantaro {

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

TUniqueFd::~TUniqueFd() { Reset(); }

int TUniqueFd::Release() {
  const int fd = FFd;
  FFd = -1;
  return fd;
}

void TUniqueFd::Reset(int fd) {
  if (FFd >= 0) ::close(FFd);
  FFd = fd;
}

std::string MoviePathOfAddress(const std::string& address) { return PathOfMovieAddress(address); }

std::optional<TMovieLocation> SplitMoviePath(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t folderEnd = slash;
  while (folderEnd > 0 && path[folderEnd - 1] == '/') --folderEnd;
  // The root folder keeps its one "/".
  return TMovieLocation{path.substr(0, folderEnd == 0 ? 1 : folderEnd), std::move(name)};
}

namespace {

// Decodes one raw component; empty when an escape is broken.
std::optional<std::string> DecodeComponent(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = HexDigit(raw[i + 1]);
    const int lo = HexDigit(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool ServableComponent(const std::string& c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
         c.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> SplitServedPath(std::string_view encodedPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = encodedPath.find('/', start);
    const std::string_view raw = encodedPath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    auto decoded = DecodeComponent(raw);
    if (!decoded || !ServableComponent(*decoded)) return std::nullopt;
    parts.push_back(std::move(*decoded));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

namespace {

// After a failed openat: a link there is refused, anything else is missing.
TServeResult ClassifyFailure(int dirFd, const std::string& name, int err) {
  struct stat st{};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return TServeResult::Forbidden;
  if (err == EACCES || err == EPERM || err == ELOOP) return TServeResult::Forbidden;
  return TServeResult::NotFound;
}

}  // namespace

TServedFile OpenServedFile(int rootFd, const std::vector<std::string>& components) {
  TServedFile out;
  if (rootFd < 0 || components.empty()) return out;
  for (const auto& c : components) {
    if (!ServableComponent(c)) {
      out.Result = TServeResult::Forbidden;
      return out;
    }
  }
  TUniqueFd dir;
  int dirFd = rootFd;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const int fd = ::openat(dirFd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      out.Result = ClassifyFailure(dirFd, components[i], errno);
      return out;
    }
    dir.Reset(fd);
    dirFd = dir.Get();
  }
  // O_NONBLOCK: opening a FIFO must not hang the main thread; it is refused below.
  const std::string& last = components.back();
  TUniqueFd file(::openat(dirFd, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) {
    out.Result = ClassifyFailure(dirFd, last, errno);
    return out;
  }
  struct stat st{};
  if (::fstat(file.Get(), &st) != 0) return out;
  if (!S_ISREG(st.st_mode)) {
    out.Result = S_ISDIR(st.st_mode) ? TServeResult::NotFound : TServeResult::Forbidden;
    return out;
  }
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
  out.Result = TServeResult::Ok;
  out.Fd = std::move(file);
  return out;
}

TUniqueFd OpenServedRoot(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return TUniqueFd();
  return TUniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace vantaro

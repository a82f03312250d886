#pragma once
// The core's POSIX file layer: an owned descriptor, whole writes and reads,
// folder listings, and the walk beneath a folder that never follows a
// symbolic link. These helpers return results; the layers above turn them
// into their own messages.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace vantaro {

// An owned descriptor, closed when it goes out of scope.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(other.Take()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Gives the descriptor away.
  int Take() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes the one held and holds fd instead.
  void Reset(int fd = -1) {
    if (FFd >= 0) close(FFd);
    FFd = fd;
  }
  // Closes now and reports whether the system took the data (delayed write
  // errors show here on some file systems).
  bool Close() { return close(Take()) == 0; }

 private:
  int FFd = -1;
};

// The system's text for an errno value ("No such file or directory").
std::string ErrnoText(int err);

// s in double quotes, for messages.
std::string Quoted(std::string_view s);

// Writes all of data, retrying after interruptions. 0, or the errno value of
// the failure (ENOSPC when the system takes no byte).
int WriteAll(int fd, const void* data, std::size_t size);
// The same at offset pos, leaving the file position alone.
int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t pos);

// Reads exactly size bytes at offset pos; false on an error or an early end.
bool ReadAllAt(int fd, void* data, std::size_t size, std::uint64_t pos);

enum class TReadResult { Ok, TooLarge, Failed };
struct TFileBytes {
  TReadResult Result = TReadResult::Failed;
  std::string Bytes;  // the whole file when Ok
  int Errno = 0;      // when Failed: EISDIR for a folder, EINVAL for another non-file
};
// The whole regular file at path, at most maxBytes (checked before and while
// reading, as the file may grow). A FIFO or device is refused without
// blocking.
TFileBytes ReadRegularFile(const std::string& path, std::size_t maxBytes);

struct TNames {
  std::vector<std::string> Names;  // unsorted, without "." and ".."
  int Errno = 0;                   // non-zero when the folder cannot be listed
};
// The names in the folder behind dirFd, read in full (dirFd stays open and
// its position is untouched).
TNames ListNames(int dirFd);

// Opens a folder given by path for walking beneath it; a link in the path
// itself is followed (the caller named it). -1 inside when it cannot be opened.
TFd OpenDir(const std::string& path);

enum class TOpenResult {
  Ok,
  Link,     // a symbolic link where a folder or file was expected
  Missing,  // nothing by that name
  NotFile,  // the end is there but no regular file: Mode says what it is
  Failed,   // Errno says why; a file where a folder is expected is ENOTDIR
};

struct TOpened {
  TOpenResult Result = TOpenResult::Failed;
  TFd Fd;               // open when Ok
  int Errno = 0;        // the system's reason when an open or a check failed
  std::size_t At = 0;   // index of the component where a walk stopped
  mode_t Mode = 0;      // the type found, when NotFile
};

// Opens the folder `name` of the folder behind parentFd, never through a
// link. create: make it first when missing (mode 0777 before the umask).
TOpened OpenChildDir(int parentFd, const std::string& name, bool create);

// Opens the regular file `name` of the folder behind parentFd for reading,
// never through a link; a FIFO is not waited for, and the descriptor given
// back is blocking.
TOpened OpenChildFile(int parentFd, const std::string& name);

enum class TBeneath {
  File,         // every component a folder but the last, a regular file
  Folder,       // every component an existing folder
  MadeFolders,  // every component a folder, made when missing
};

// Opens `components` below the folder behind rootFd one at a time with
// OpenChildDir (and OpenChildFile for a File's last one), so no link in the
// tree is ever followed, also one swapped in during the walk. Empty
// components give a new descriptor of the root itself for a folder.
TOpened OpenBeneath(int rootFd, std::span<const std::string> components, TBeneath end);

// Full path (dir + "/" + entry) of the regular file in `dir` whose name equals
// `name` without regard to ASCII letter case: the exact name first, else the
// byte-wise smallest such name. Symbolic links and other non-regular entries
// never count. "" when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

}  // namespace vantaro

#pragma once
// An owned POSIX file descriptor, closed when it goes out of scope. Part of
// the file layer (payload/FileIo.h), which includes it.
#include <unistd.h>

namespace vantaro {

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

}  // namespace vantaro

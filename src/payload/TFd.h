#pragma once
// An owned POSIX file descriptor, closed when it goes out of scope.
#include <unistd.h>

namespace vantaro {

class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(other.Take()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      if (FFd >= 0) close(FFd);
      FFd = other.Take();
    }
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }

  int Get() const { return FFd; }
  // Gives the descriptor away.
  int Take() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes now and reports whether the system took the data (delayed write
  // errors show here on some file systems).
  bool Close() { return close(Take()) == 0; }

 private:
  int FFd;
};

}  // namespace vantaro

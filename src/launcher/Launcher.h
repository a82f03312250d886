#pragma once
// The launcher's steps around the inner player: a private folder, the runtime
// image mounted with FUSE or else extracted, and their removal.
#include <cstdint>
#include <memory>
#include <string>

namespace vantaro {

// The folder for private folders: TMPDIR when it names an absolute path,
// else /tmp.
std::string TempRoot();

// A new folder "vantaro-portable-XXXXXX" under root, mode 0700. false with
// a message naming root and the reason when it cannot be made.
bool MakePrivateFolder(const std::string& root, std::string& folder, std::string& message);

// Removes path and everything beneath it without following any link.
void RemoveTree(const std::string& path);

// Whether a FUSE mount can be tried: /dev/fuse opens for reading and
// writing, and VANTARO_PORTABLE_EXTRACT is not set.
bool FuseUsable();

// Extracts the squashfs image at offset of fd into the folder target
// (which must not exist yet): folders, files and links, without set-id bits.
// false with a message when the image cannot be read or written out.
bool ExtractImage(int fd, std::uint64_t offset, const std::string& target, std::string& message);

// The image mounted read-only (nosuid, nodev, for this user only) at an
// empty folder, served by a thread of this process until Unmount.
class TImageMount {
 public:
  TImageMount();
  ~TImageMount();
  TImageMount(const TImageMount&) = delete;
  TImageMount& operator=(const TImageMount&) = delete;

  bool Mount(int fd, std::uint64_t offset, const std::string& mountPoint, std::string& message);
  // Detaches the mount and stops serving it; safe to call twice.
  void Unmount();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace vantaro

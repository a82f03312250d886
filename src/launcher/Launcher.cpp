/*
 * Makes a squashfs image lying at an offset in an open file available as a folder, either unpacked
 * by ExtractImage or served through FUSE by TImageMount. Unpacking walks the image in order and
 * keeps a stack of open folders, so entries are created relative to descriptors and not to full
 * paths. A mount runs its request loop on a thread of its own until Unmount, which the destructor
 * calls too. MakePrivateFolder and RemoveTree make and clear a temporary folder.
 */
#include "launcher/Launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/FileIo.h"

extern "C" {
#include <squashfuse/ll.h>
#include <squashfuse/traverse.h>
}

namespace vantaro {

namespace {

// Empties the folder behind dirFd depth first, carrying on past failures. The names are read in
// full beforehand, so deleting does not disturb the listing.
void RemoveBeneath(int dirFd, int depth) {
  TNames names = ListNames(dirFd);
  for (const std::string& name : names.Names) {
    if (unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    // Each level keeps a descriptor and a stack frame, so folders nested deeper than this are left
    // in place.
    if (depth > 512) continue;
    TFd child(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.Valid()) continue;
    fchmod(child.Get(), 0700);  // a folder left without write access still empties
    RemoveBeneath(child.Get(), depth + 1);
    child.Reset();
    unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

std::string SqfsText(sqfs_err err) {
  switch (err) {
    case SQFS_BADFORMAT: return "it is not a squashfs image";
    case SQFS_BADVERSION: return "its squashfs version is not supported";
    case SQFS_BADCOMP: return "its compression is not supported";
    default: return "it cannot be read";
  }
}

// A name that stays inside its folder.
bool PlainName(const char* name) {
  return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/');
}

bool ExtractFile(sqfs* fs, sqfs_inode& inode, int dirFd, const char* name, mode_t mode) {
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
  TFd out(openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!out.Valid()) return false;
  std::vector<char> buffer(1 << 20);
  const std::uint64_t size = inode.xtra.reg.file_size;
  for (std::uint64_t pos = 0; pos < size;) {
    // n goes in as the count wanted and comes back as the count read. With full reads, a file of
    // 2,500,000 bytes takes 1,048,576 twice and then 402,848.
    sqfs_off_t n = static_cast<sqfs_off_t>(std::min<std::uint64_t>(buffer.size(), size - pos));
    if (sqfs_read_range(fs, &inode, static_cast<sqfs_off_t>(pos), &n, buffer.data()) != SQFS_OK || n <= 0) return false;
    if (WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n)) != 0) return false;
    pos += static_cast<std::uint64_t>(n);
  }
  return out.Close();
}

// Entered at once: the entries that follow go into it until its end.
bool ExtractDir(int parent, const char* name, mode_t mode, std::vector<TFd>& dirs, int& writeErrno) {
  // Owner-writable while it fills; the private folder keeps others out.
  if (mkdirat(parent, name, 0700) != 0) { writeErrno = errno; return false; }
  TFd dir(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) { writeErrno = errno; return false; }
  // Sets the mode past the umask and keeps the owner's access, so that entries can still be added:
  // 0555 becomes 0755.
  fchmod(dir.Get(), mode | 0700);
  dirs.push_back(std::move(dir));
  return true;
}

bool ExtractLink(sqfs* fs, sqfs_inode& inode, int parent, const char* name, int& writeErrno) {
  std::size_t size = 0;
  if (sqfs_readlink(fs, &inode, nullptr, &size) != SQFS_OK) return false;
  std::string link(size + 1, '\0');
  size = link.size();
  if (sqfs_readlink(fs, &inode, link.data(), &size) != SQFS_OK) return false;
  if (symlinkat(link.c_str(), parent, name) != 0) { writeErrno = errno; return false; }
  return true;
}

// One entry into the innermost open folder. false on a fault: with
// writeErrno set when writing failed, else the image is at fault.
bool ExtractEntry(sqfs* fs, sqfs_inode& inode, const char* name, std::vector<TFd>& dirs, int& writeErrno) {
  const int parent = dirs.back().Get();
  const mode_t mode = inode.base.mode & 0777;
  switch (inode.base.inode_type) {
    case SQUASHFS_DIR_TYPE:
    case SQUASHFS_LDIR_TYPE:
      return ExtractDir(parent, name, mode, dirs, writeErrno);
    case SQUASHFS_REG_TYPE:
    case SQUASHFS_LREG_TYPE:
      if (ExtractFile(fs, inode, parent, name, mode | 0400)) return true;
      writeErrno = errno;
      return false;
    case SQUASHFS_SYMLINK_TYPE:
    case SQUASHFS_LSYMLINK_TYPE:
      return ExtractLink(fs, inode, parent, name, writeErrno);
    default:
      return true;  // devices, pipes and sockets have no place in the runtime
  }
}

// The whole image into the folder target, which exists and is empty.
bool ExtractTree(sqfs* fs, const std::string& target, int& writeErrno) {
  std::vector<TFd> dirs;
  dirs.emplace_back(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  sqfs_traverse trv;
  if (!dirs.back().Valid() || sqfs_traverse_open(&trv, fs, sqfs_inode_root(fs)) != SQFS_OK) return false;
  bool ok = true;
  sqfs_err err = SQFS_OK;
  while (ok && sqfs_traverse_next(&trv, &err)) {
    if (trv.dir_end) {
      // The bottom of the stack is the target itself and stays, so dirs.back() is valid for each
      // entry.
      if (dirs.size() > 1) dirs.pop_back();
      continue;
    }
    const char* name = sqfs_dentry_name(&trv.entry);
    sqfs_inode inode;
    // The name is checked before it reaches a system call; a bad one stops the walk with
    // writeErrno still 0, which is reported as a damaged image.
    ok = PlainName(name) && sqfs_inode_get(fs, &inode, sqfs_dentry_inode(&trv.entry)) == SQFS_OK &&
         ExtractEntry(fs, inode, name, dirs, writeErrno);
  }
  // The walk also stops when reading fails, and only err tells that from the end of the image.
  if (err != SQFS_OK) ok = false;
  sqfs_traverse_close(&trv);
  return ok;
}

}  // namespace

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

bool MakePrivateFolder(const std::string& root, std::string& folder, std::string& message) {
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path += (path == "/" ? "" : "/");
  // mkdtemp replaces the X's in this buffer, so path then holds the real name. A root of
  // "/var/tmp//" gives "/var/tmp/vantaro-portable-" and six characters.
  path += "vantaro-portable-XXXXXX";
  // mkdtemp makes it 0700, whatever the umask.
  if (!mkdtemp(path.data())) {
    message = "Cannot create a private folder in " + Quoted(root) + ". " + ErrnoText(errno);
    return false;
  }
  folder = path;
  return true;
}

void RemoveTree(const std::string& path) {
  // Enough for a file or a link, which is removed without being followed; a folder fails here and
  // is emptied below.
  if (unlink(path.c_str()) == 0) return;
  TFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Valid()) RemoveBeneath(dir.Get(), 0);
  dir.Reset();
  rmdir(path.c_str());
}

bool FuseUsable() {
  const char* forced = std::getenv("VANTARO_PORTABLE_EXTRACT");
  // Any non-empty value, even "0", makes the answer no.
  if (forced && *forced) return false;
  TFd fuse(open("/dev/fuse", O_RDWR | O_CLOEXEC));
  return fuse.Valid();
}

bool ExtractImage(int fd, std::uint64_t offset, const std::string& target, std::string& message) {
  const std::string cannot = "Cannot unpack the player into " + Quoted(target) + ". ";
  sqfs fs;
  std::memset(&fs, 0, sizeof fs);
  // The library works on a duplicate, which closes only after sqfs_destroy; the caller's fd stays
  // open.
  TFd own(dup(fd));
  if (const sqfs_err err = sqfs_init(&fs, own.Get(), static_cast<std::size_t>(offset)); err != SQFS_OK) {
    message = "The player image cannot be opened: " + SqfsText(err) + ".";
    return false;
  }
  // An existing target fails with EEXIST, so unpacking starts from an empty folder. A failure
  // after this point leaves the partial tree behind.
  if (mkdir(target.c_str(), 0700) != 0) {
    message = cannot + ErrnoText(errno);
    sqfs_destroy(&fs);
    return false;
  }
  int writeErrno = 0;
  const bool ok = ExtractTree(&fs, target, writeErrno);
  sqfs_destroy(&fs);
  if (!ok) {
    message = writeErrno ? cannot + ErrnoText(writeErrno) : "The player image is damaged.";
    return false;
  }
  return true;
}

// What Mount builds up and Unmount takes down. FsOpen, Session and Mounted record how far Mount
// got, so a failed one can be undone from the step it reached. FUSE is given the address of Ll, so
// the state must stay in place while a session exists.
struct TImageMount::TState {
  sqfs_ll Ll{};
  bool FsOpen = false;
  TFd Fd;
  fuse_session* Session = nullptr;
  bool Mounted = false;
  std::thread Loop;
};

TImageMount::TImageMount() : FState(std::make_unique<TState>()) {}

TImageMount::~TImageMount() { Unmount(); }

// A failure returns at once and leaves the cleanup to Unmount. Call Unmount before mounting again,
// as assigning over a running Loop would end the program.
bool TImageMount::Mount(int fd, std::uint64_t offset, const std::string& mountPoint, std::string& message) {
  TState& s = *FState;
  s.Fd.Reset(dup(fd));
  std::memset(&s.Ll, 0, sizeof s.Ll);
  if (const sqfs_err err = sqfs_init(&s.Ll.fs, s.Fd.Get(), static_cast<std::size_t>(offset)); err != SQFS_OK) {
    message = "The player image cannot be opened: " + SqfsText(err) + ".";
    return false;
  }
  s.FsOpen = true;
  if (sqfs_ll_init(&s.Ll) != SQFS_OK) {
    message = "The player image cannot be opened: it cannot be read.";
    return false;
  }
  fuse_lowlevel_ops ops;
  std::memset(&ops, 0, sizeof ops);
  ops.getattr = sqfs_ll_op_getattr;
  ops.opendir = sqfs_ll_op_opendir;
  ops.releasedir = sqfs_ll_op_releasedir;
  ops.readdir = sqfs_ll_op_readdir;
  ops.lookup = sqfs_ll_op_lookup;
  ops.open = sqfs_ll_op_open;
  ops.create = sqfs_ll_op_create;
  ops.release = sqfs_ll_op_release;
  ops.read = sqfs_ll_op_read;
  ops.readlink = sqfs_ll_op_readlink;
  ops.listxattr = sqfs_ll_op_listxattr;
  ops.getxattr = sqfs_ll_op_getxattr;
  ops.forget = sqfs_ll_op_forget;
  ops.statfs = stfs_ll_op_statfs;
  // Read-only, no set-id or device files; without allow_other only this
  // user can enter it.
  char arg0[] = "vantaro", argO[] = "-o", opts[] = "ro,nosuid,nodev,fsname=vantaro-portable,subtype=vantaro";
  char* argv[] = {arg0, argO, opts, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  s.Session = fuse_session_new(&args, &ops, sizeof ops, &s.Ll);
  if (!s.Session) {
    message = "FUSE cannot start.";
    return false;
  }
  if (fuse_session_mount(s.Session, mountPoint.c_str()) != 0) {
    message = "The player image cannot be mounted with FUSE.";
    return false;
  }
  s.Mounted = true;
  s.Loop = std::thread([session = s.Session] { fuse_session_loop(session); });
  return true;
}

void TImageMount::Unmount() {
  TState& s = *FState;
  if (s.Session) {
    fuse_session_exit(s.Session);
    // Unmounting ends the loop's wait for the next request.
    if (s.Mounted) fuse_session_unmount(s.Session);
    s.Mounted = false;
    // The loop uses the session and the image until it returns, so both are freed only after the
    // join.
    if (s.Loop.joinable()) s.Loop.join();
    fuse_session_destroy(s.Session);
    s.Session = nullptr;
  }
  // Outside the session block, since Mount can fail after opening the image but before a session
  // exists. With the flags cleared, a second call does nothing.
  if (s.FsOpen) sqfs_ll_destroy(&s.Ll);
  s.FsOpen = false;
}

}  // namespace vantaro

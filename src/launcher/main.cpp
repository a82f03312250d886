// The launcher at the front of a portable presentation: it finds the runtime
// image behind its own program image, mounts it (or, without FUSE, extracts
// it into a private folder), runs the player inside it on this very file,
// and leaves nothing behind however the player ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "launcher/PortableImage.h"
#include "base/FileIo.h"

extern char** environ;

namespace {

using namespace vantaro;

int Fail(const std::string& message) {
  std::fprintf(stderr, "vantaro: %s\n", message.c_str());
  return 2;
}

std::string SelfPath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// The environment of the inner player: its libraries and font
// configuration come from the runtime folder; its temporary files go into
// the private
// folder, so that they go with it even when the player cannot remove them.
std::vector<std::string> PlayerEnvironment(const std::string& root, const std::string& tmp) {
  std::vector<std::string> env;
  std::string libraryPath = root + "/lib";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0) {
      if (entry.size() > 16) libraryPath += ":" + entry.substr(16);
      continue;
    }
    if (entry.rfind("FONTCONFIG_FILE=", 0) == 0 || entry.rfind("FONTCONFIG_PATH=", 0) == 0 ||
        entry.rfind("TMPDIR=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("LD_LIBRARY_PATH=" + libraryPath);
  env.push_back("FONTCONFIG_FILE=" + root + "/fonts/fonts.conf");
  env.push_back("TMPDIR=" + tmp);
  return env;
}

// Runs the player and waits for it; the close signals reach the player, and
// the launcher outlives it to clean up. Gives the exit status to pass on.
int RunPlayer(const std::string& root, const std::string& tmp, const std::string& self, const sigset_t& blocked,
              const sigset_t& old) {
  const std::string player = root + "/bin/vantaro-player";
  std::vector<std::string> env = PlayerEnvironment(root, tmp);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = player, arg1 = self;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return Fail("Cannot start the player. " + ErrnoText(errno));
  if (pid == 0) {
    // Its own group, so that helpers it leaves behind can be ended with it;
    // and it ends when the launcher does.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    execve(player.c_str(), argv, envp.data());
    const int err = errno;
    std::fprintf(stderr, "vantaro: %sCannot start the player %s. %s\n", err == EIO ? "The player image is damaged. " : "",
                 Quoted(player).c_str(), ErrnoText(err).c_str());
    _exit(2);
  }
  setpgid(pid, pid);
  // A close signal ignored at start (nohup) stays ignored by the player too
  // and is not passed on.
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) sigaddset(&ignored, sig);
  }
  int status = 0;
  for (;;) {
    siginfo_t info;
    if (sigwaitinfo(&blocked, &info) < 0) continue;
    if (info.si_signo != SIGCHLD) {
      if (!sigismember(&ignored, info.si_signo)) kill(pid, info.si_signo);
      continue;
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
  }
  // Whatever of the player's group is still there goes with it.
  kill(-pid, SIGKILL);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int main() {
  const std::string self = SelfPath();
  TFd fd(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (self.empty() || !fd.Valid()) return Fail("Cannot read the program file itself. " + ErrnoText(errno));
  TImageLocation location;
  std::string message;
  if (!LocatePortableImage(fd.Get(), self, location, message)) return Fail(message);

  // The close signals wait for sigwaitinfo from here on, so that the private
  // folder is always removed; the FUSE thread inherits the mask.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &old);

  std::string folder;
  if (!MakePrivateFolder(TempRoot(), folder, message)) return Fail(message);

  int status = 2;
  {
    TImageMount mount;
    std::string root;
    std::string mountMessage;
    if (FuseUsable()) {
      const std::string point = folder + "/mnt";
      if (mkdir(point.c_str(), 0700) == 0 && mount.Mount(fd.Get(), location.Offset, point, mountMessage)) root = point;
      else mount.Unmount();
    }
    if (root.empty()) {
      const std::string target = folder + "/root";
      if (ExtractImage(fd.Get(), location.Offset, target, message)) root = target;
    }
    if (root.empty()) {
      if (!mountMessage.empty()) std::fprintf(stderr, "vantaro: %s\n", mountMessage.c_str());
      Fail(message);
    } else if (const std::string tmp = folder + "/tmp"; mkdir(tmp.c_str(), 0700) != 0) {
      Fail("Cannot create a private folder in " + Quoted(folder) + ". " + ErrnoText(errno));
    } else {
      status = RunPlayer(root, tmp, self, blocked, old);
    }
    mount.Unmount();
  }
  RemoveTree(folder);
  return status;
}

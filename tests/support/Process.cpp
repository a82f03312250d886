/*
 * Runs a function in a forked child and carries its text back to the parent through a pipe.
 */
#include "Process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vantaro::test {

std::string InChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    const std::string text = fn();
    (void)!write(fds[1], text.data(), text.size());
    // Skips exit handlers and the flushing of stdio buffers inherited from the parent.
    _exit(0);
  }
  // While the parent held this end open, its read would never reach end of file.
  close(fds[1]);
  std::string text;
  char buf[4096];
  // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\nchild did not end normally";
  return text;
}

}  // namespace vantaro::test

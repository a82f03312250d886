#pragma once
// A private folder under the temporary directory ($TMPDIR, else /tmp) for
// the length of a test, removed with everything in it afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace vantaro::test {

class TTempDir {
 public:
  // The folder is named "<prefix>.XXXXXX"; throws when it cannot be made.
  explicit TTempDir(std::string_view prefix = "vantaro-test");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return FPath / rel; }

 private:
  std::filesystem::path FPath;
};

// Gives the owner back full access to every folder below `dir` (a test may
// have taken it away) and removes the tree; errors are ignored.
void RemoveTree(const std::filesystem::path& dir);

}  // namespace vantaro::test

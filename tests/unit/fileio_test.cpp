// The core's file layer: the walk beneath a folder that never follows a link
// (shared by the served paths, the packer, the work folders and the
// extraction), whole-file reads with a cap, writes, listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Files.h"
#include "TempDir.h"
#include "base/FileIo.h"
#include "player/ServedPath.h"

namespace fs = std::filesystem;
using namespace vantaro;

namespace {

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  return parts;
}

const char* Name(TOpenResult r) {
  switch (r) {
    case TOpenResult::Ok: return "Ok";
    case TOpenResult::Link: return "Link";
    case TOpenResult::Missing: return "Missing";
    case TOpenResult::NotFile: return "NotFile";
    case TOpenResult::Failed: return "Failed";
  }
  return "?";
}

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = Base / "root";
    Outside = Base / "outside";
    fs::create_directories(Root / "a" / "b" / "dir");
    fs::create_directories(Outside);
    Write(Root / "a" / "b" / "file", "FILE");
    Write(Root / "a" / "plain", "PLAIN");
    Write(Outside / "secret", "SECRET");
    ASSERT_EQ(mkfifo((Root / "a" / "b" / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("a", Root / "top");               // a link at depth 0
    fs::create_directory_symlink("b", Root / "a" / "mid");         // at depth 1
    fs::create_symlink("file", Root / "a" / "b" / "leaf");         // at the end
    fs::create_directory_symlink(Outside, Root / "a" / "b" / "out");  // out of the tree
    fs::create_symlink("nowhere", Root / "a" / "b" / "dangling");
    RootFd = OpenDir(Root.string());
    ASSERT_TRUE(RootFd.Valid());
  }
  static void Write(const fs::path& p, const std::string& s) { ASSERT_TRUE(test::WriteFile(p, s)) << p; }

  test::TTempDir Base{"fileio"};
  fs::path Root, Outside;
  TFd RootFd;
};

}  // namespace

// One rule for every caller: a link at any depth, where a folder or the file
// is expected, is refused, and so is a FIFO or a file where a folder is
// expected; nothing outside the tree is ever opened or made. The served
// column is what the player's URL scheme makes of the same walk.
TEST_F(FileIoTest, NoLinkIsFollowedBeneathTheRoot) {
  struct Case {
    const char* path;
    TBeneath end;
    TOpenResult result;
    size_t at;
    int err;             // checked for Failed
    TServeResult served;  // checked for File
  };
  using R = TOpenResult;
  using S = TServeResult;
  const Case cases[] = {
      // A file at the end: the packer's and the served paths' walk.
      {"a/b/file", TBeneath::File, R::Ok, 2, 0, S::Ok},
      {"top/b/file", TBeneath::File, R::Link, 0, 0, S::Forbidden},
      {"a/mid/file", TBeneath::File, R::Link, 1, 0, S::Forbidden},
      {"a/b/leaf", TBeneath::File, R::Link, 2, 0, S::Forbidden},
      {"a/b/out/secret", TBeneath::File, R::Link, 2, 0, S::Forbidden},
      {"a/b/dangling", TBeneath::File, R::Link, 2, 0, S::Forbidden},
      {"a/b/fifo", TBeneath::File, R::NotFile, 2, 0, S::Forbidden},  // and does not block
      {"a/b/dir", TBeneath::File, R::NotFile, 2, 0, S::NotFound},
      {"a/nothere/file", TBeneath::File, R::Missing, 1, 0, S::NotFound},
      {"a/b/nothere", TBeneath::File, R::Missing, 2, 0, S::NotFound},
      {"a/plain/x", TBeneath::File, R::Failed, 1, ENOTDIR, S::NotFound},
      // Existing folders.
      {"a/b/dir", TBeneath::Folder, R::Ok, 3, 0, {}},
      {"top", TBeneath::Folder, R::Link, 0, 0, {}},
      {"a/mid/dir", TBeneath::Folder, R::Link, 1, 0, {}},
      {"a/b/out", TBeneath::Folder, R::Link, 2, 0, {}},
      {"a/b/fifo", TBeneath::Folder, R::Failed, 2, ENOTDIR, {}},
      {"a/plain", TBeneath::Folder, R::Failed, 1, ENOTDIR, {}},
      {"a/nothere", TBeneath::Folder, R::Missing, 1, 0, {}},
      // Folders made on the way: the extraction's walk.
      {"a/new/deeper", TBeneath::MadeFolders, R::Ok, 3, 0, {}},
      {"top/new", TBeneath::MadeFolders, R::Link, 0, 0, {}},
      {"a/mid/new", TBeneath::MadeFolders, R::Link, 1, 0, {}},
      {"a/b/out/new", TBeneath::MadeFolders, R::Link, 2, 0, {}},
      {"a/b/dangling/new", TBeneath::MadeFolders, R::Link, 2, 0, {}},
      {"a/b/fifo/new", TBeneath::MadeFolders, R::Failed, 2, ENOTDIR, {}},
      {"a/plain/new", TBeneath::MadeFolders, R::Failed, 1, ENOTDIR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> parts = Split(c.path);
    TOpened opened = OpenBeneath(RootFd.Get(), parts, c.end);
    EXPECT_STREQ(Name(opened.Result), Name(c.result));
    EXPECT_EQ(opened.Fd.Valid(), c.result == R::Ok);
    EXPECT_EQ(opened.At, c.at);
    if (c.result == R::Failed) {
      EXPECT_EQ(opened.Errno, c.err);
    }
    if (c.end == TBeneath::File) {
      if (c.result == R::Ok) {
        char bytes[5] = {};
        EXPECT_TRUE(ReadAllAt(opened.Fd.Get(), bytes, 4, 0));
        EXPECT_STREQ(bytes, "FILE");
      }
      EXPECT_EQ(OpenServedFile(RootFd.Get(), parts).Result, c.served);
    }
    // One step on its own gives the same verdict as the walk there.
    if (c.end != TBeneath::File && c.result != R::Ok) {
      TOpened parent = OpenBeneath(RootFd.Get(), std::span(parts).first(c.at), TBeneath::Folder);
      ASSERT_EQ(parent.Result, R::Ok);
      EXPECT_STREQ(Name(OpenChildDir(parent.Fd.Get(), parts[c.at], c.end == TBeneath::MadeFolders).Result),
                   Name(c.result));
    }
  }
  EXPECT_TRUE(fs::is_directory(Root / "a" / "new" / "deeper"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Outside), fs::directory_iterator()), 1) << "nothing made outside";
  EXPECT_FALSE(fs::exists(Root / "a" / "b" / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(Root / "a" / "b" / "dangling"));
}

TEST_F(FileIoTest, AnEmptyWalkIsTheRootItselfForFoldersOnly) {
  TOpened self = OpenBeneath(RootFd.Get(), {}, TBeneath::Folder);
  ASSERT_EQ(self.Result, TOpenResult::Ok);
  EXPECT_NE(self.Fd.Get(), RootFd.Get());
  EXPECT_EQ(OpenBeneath(RootFd.Get(), {}, TBeneath::File).Result, TOpenResult::Failed);
}

TEST_F(FileIoTest, WholeFileReadsAreCappedAndTakeOnlyRegularFiles) {
  struct Case {
    fs::path path;
    size_t max;
    TReadResult result;
    int err;
    const char* bytes;
  };
  const Case cases[] = {
      {Root / "a" / "b" / "file", 4, TReadResult::Ok, 0, "FILE"},
      {Root / "a" / "b" / "file", 3, TReadResult::TooLarge, 0, ""},
      {Root / "a" / "b" / "leaf", 4, TReadResult::Ok, 0, "FILE"},  // the caller named the path
      {Root / "a" / "b" / "fifo", 4, TReadResult::Failed, EINVAL, ""},
      {Root / "a" / "b" / "dir", 4, TReadResult::Failed, EISDIR, ""},
      {Root / "missing", 4, TReadResult::Failed, ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " max " + std::to_string(c.max));
    const TFileBytes read = ReadRegularFile(c.path.string(), c.max);
    EXPECT_EQ(read.Result, c.result);
    EXPECT_EQ(read.Errno, c.err);
    EXPECT_EQ(read.Bytes, c.bytes);
  }
}

TEST_F(FileIoTest, ListingAndWritingReportTheSystemsReason) {
  TOpened b = OpenBeneath(RootFd.Get(), Split("a/b"), TBeneath::Folder);
  ASSERT_EQ(b.Result, TOpenResult::Ok);
  const TNames listed = ListNames(b.Fd.Get());
  EXPECT_EQ(listed.Errno, 0);
  EXPECT_EQ(std::set<std::string>(listed.Names.begin(), listed.Names.end()),
            (std::set<std::string>{"file", "fifo", "dir", "leaf", "out", "dangling"}));
  EXPECT_NE(ListNames(-1).Errno, 0);

  TFd out(open((Root / "written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(out.Valid());
  EXPECT_EQ(WriteAll(out.Get(), "abcdef", 6), 0);
  EXPECT_EQ(WriteAllAt(out.Get(), "XY", 2, 1), 0);
  EXPECT_TRUE(out.Close());
  TFd in(open((Root / "written").c_str(), O_RDONLY | O_CLOEXEC));
  char back[4] = {};
  EXPECT_TRUE(ReadAllAt(in.Get(), back, 3, 0));
  EXPECT_EQ(std::string(back, 3), "aXY");
  EXPECT_FALSE(ReadAllAt(in.Get(), back, 4, 4)) << "the file ends first";

  TFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (full.Valid()) {
    EXPECT_EQ(WriteAll(full.Get(), "x", 1), ENOSPC);
  }
  EXPECT_EQ(ErrnoText(ENOSPC), "No space left on device");
  EXPECT_EQ(Quoted("a b"), "\"a b\"");
}

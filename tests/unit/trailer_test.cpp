/*
 * Packs a player image, an archive, a library and player code into one file and checks what
 * UnpackPayload makes of it. The lengths stand behind their pieces, so unpacking runs from the end
 * of the file backwards: code, then library, then archive. The three outputs are created before
 * the first piece is copied, in the order library, archive, code. A failure therefore leaves
 * finished pieces whole and the rest as empty files, and the cases below rely on both orders.
 */
#include "base/Trailer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "Files.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace vantaro;
using test::Le64;
using test::RandomBytes;
using test::ReadFileIfAny;
using test::WriteFile;

namespace {

// A well-formed trailer after `player`.
std::string Packed(const std::string& player, const std::string& archive, const std::string& dll,
                   const std::string& code) {
  // Each piece is followed by its own length in 8 bytes, so the last 8 bytes of the file give the
  // code's length (L3). L2 for the library and L1 for the archive are found only by stepping back
  // over the pieces behind them. The player image has no length, as it is whatever remains in
  // front.
  return player + archive + Le64(archive.size()) + dll + Le64(dll.size()) + code + Le64(code.size());
}

class TrailerTest : public ::testing::Test {
 protected:
  const test::TTempDir Temp{"trailer_test"};
  const fs::path Dir = Temp.Path();
  const fs::path Source = Dir / "player";
  // Not const, unlike the other members, because some tests point one output somewhere else.
  TPayloadTargets Targets{(Dir / "DelZip190.dll").string(), (Dir / "Data.zip").string(),
                          (Dir / "flash.ocx").string()};
};

// Outputs expected afterwards; nullopt: the file must not exist.
struct TCase {
  const char* Name;
  std::string File;
  const char* Error;  // nullptr: success
  // The order differs from the arguments of Packed, which takes the archive before the library. An
  // empty string means the file exists with nothing in it, which is not the same as nullopt.
  std::optional<std::string> Dll, Archive, Code;
};

const std::string kArchive = "PK\x03\x04 presentation archive";
const std::string kDll = "MZ engine library";
const std::string kCode = "MZ player code";
// That is 184337 bytes. The cases also use kBig.substr(5), which is 184332 bytes, or three chunks
// and 12 bytes.
const std::string kBig = RandomBytes(3 * 61440 + 17, 1);  // spans several chunks, ends mid-chunk
const std::string kChunk = RandomBytes(61440, 2);          // exactly one chunk

// In "L1 places the archive before the start" the archive is the 2 bytes "PK" and its length at
// offset 2 is overwritten with 3, one more than there is. In "L3 wraps to a position inside" the 8
// bytes of the field plus UINT64_MAX wrap to 7, which would look like a position 7 bytes before
// the end of the 72-byte file. The lengths therefore have to be compared with what is left before
// anything is added to them.
std::vector<TCase> Cases() {
  // Every bad length gives this same message. Which field was wrong shows only in which outputs
  // were filled.
  const char* kRead = "Stream read error";
  return {
      {"normal", Packed("PLAYER IMAGE", kArchive, kDll, kCode), nullptr, kDll, kArchive, kCode},
      {"pieces spanning chunks", Packed("ELF", kBig, kChunk, kBig.substr(5)), nullptr, kChunk, kBig,
       kBig.substr(5)},
      {"trailer is the whole file", Packed("", kArchive, kDll, kCode), nullptr, kDll, kArchive, kCode},
      {"all pieces empty", Packed("PLAYER", "", "", ""), nullptr, "", "", ""},
      {"middle piece empty", Packed("PLAYER", kArchive, "", kCode), nullptr, "", kArchive, kCode},
      {"no trailer: L3 places the piece before the start", RandomBytes(992, 3) + Le64(5000), kRead, "", "", ""},
      {"shorter than a length field", "12345", kRead, "", "", ""},
      {"empty file", "", kRead, "", "", ""},
      {"L2 field before the start", kCode + Le64(kCode.size()), kRead, "", "", kCode},
      {"L2 places the library before the start", "ab" + Le64(100) + kCode + Le64(kCode.size()), kRead, "", "",
       kCode},
      {"L1 field before the start", kDll + Le64(kDll.size()) + kCode + Le64(kCode.size()), kRead, kDll, "",
       kCode},
      {"L1 places the archive before the start", Packed("", "PK", kDll, kCode).replace(2, 8, Le64(3)), kRead,
       kDll, "", kCode},
      // Lengths whose sum with the distance already covered wraps to a small
      // number must not bring the reader back inside the file.
      {"L3 wraps", RandomBytes(64, 4) + Le64(UINT64_MAX - 7), kRead, "", "", ""},
      {"L3 wraps to a position inside", RandomBytes(64, 5) + Le64(UINT64_MAX), kRead, "", "", ""},
      {"L2 wraps", RandomBytes(64, 6) + Le64(UINT64_MAX - 15) + kCode + Le64(kCode.size()), kRead, "", "", kCode},
      {"L1 wraps", RandomBytes(64, 7) + Le64(UINT64_MAX) + kDll + Le64(kDll.size()) + kCode + Le64(kCode.size()),
       kRead, kDll, "", kCode},
      {"huge L3", RandomBytes(64, 8) + Le64(1ull << 63), kRead, "", "", ""},
  };
}

TEST_F(TrailerTest, UnpacksOrFailsAsTheLengthsSay) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    WriteFile(Source, c.File);
    // Stale, longer outputs from an earlier run must never survive in part.
    for (const std::string& t : {Targets.ZipDllPath, Targets.ArchivePath, Targets.PlayerCodePath})
      WriteFile(t, std::string(300000, 'x'));
    if (c.Error) {
      try {
        UnpackPayload(Source, Targets);
        // ADD_FAILURE does not leave the function, so the outputs of this case and the remaining
        // cases are still checked.
        ADD_FAILURE() << "no error";
      } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), c.Error);
      }
    } else {
      EXPECT_NO_THROW(UnpackPayload(Source, Targets));
    }
    // ReadFileIfAny gives an optional, so one comparison covers both whether the file exists and
    // what it holds.
    EXPECT_EQ(ReadFileIfAny(Targets.ZipDllPath), c.Dll);
    EXPECT_EQ(ReadFileIfAny(Targets.ArchivePath), c.Archive);
    EXPECT_EQ(ReadFileIfAny(Targets.PlayerCodePath), c.Code);
    EXPECT_EQ(ReadFileIfAny(Source), c.File) << "the source is never written";
  }
}

TEST_F(TrailerTest, OutputsAreCreatedPrivate) {
  WriteFile(Source, Packed("P", kArchive, kDll, kCode));
  // With the umask cleared, the files get exactly the mode they were created with. Under a umask
  // of 077 even a request for 0666 would come out as 0600 and pass.
  const mode_t old = ::umask(0);
  UnpackPayload(Source, Targets);
  ::umask(old);
  for (const std::string& t : {Targets.ZipDllPath, Targets.ArchivePath, Targets.PlayerCodePath})
    EXPECT_EQ(fs::status(t).permissions(), fs::perms::owner_read | fs::perms::owner_write) << t;
}

// The source is opened before any output is created, so a wrong source path leaves no empty files
// behind.
TEST_F(TrailerTest, MissingSourceCreatesNothing) {
  try {
    UnpackPayload((Dir / "absent").string(), Targets);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + (Dir / "absent").string() + "\". No such file or directory");
  }
  EXPECT_FALSE(fs::exists(Targets.ZipDllPath));
  EXPECT_FALSE(fs::exists(Targets.ArchivePath));
  EXPECT_FALSE(fs::exists(Targets.PlayerCodePath));
}

TEST_F(TrailerTest, OutputThatCannotBeCreatedStopsBeforeTheNextOnes) {
  WriteFile(Source, Packed("P", kArchive, kDll, kCode));
  const std::string missing = (Dir / "gone" / "Data.zip").string();
  Targets.ArchivePath = missing;
  try {
    UnpackPayload(Source, Targets);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + missing + "\". No such file or directory");
  }
  // The library's output comes first and already exists, though empty. The archive's fails, so the
  // code's, which is third, is never created.
  EXPECT_EQ(ReadFileIfAny(Targets.ZipDllPath), "");
  EXPECT_FALSE(fs::exists(Targets.PlayerCodePath));
}

TEST_F(TrailerTest, LinkPlantedAtAnOutputIsNotWrittenThrough) {
  WriteFile(Source, Packed("P", kArchive, kDll, kCode));
  const fs::path victim = Dir / "victim";
  WriteFile(victim, "keep me");
  fs::create_symlink(victim, Targets.PlayerCodePath);
  // The link itself makes the creation fail. Following it would have truncated the victim before a
  // single byte was copied.
  EXPECT_THROW(UnpackPayload(Source, Targets), EFCreateError);
  EXPECT_EQ(ReadFileIfAny(victim), "keep me");
}

TEST_F(TrailerTest, FullDiskIsAWriteError) {
  // /dev/full takes O_TRUNC and fails every write with ENOSPC.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  WriteFile(Source, Packed("P", kArchive, kDll, kCode));
  // The library is the second piece to be copied, so the failure falls between a finished piece
  // and one not yet begun.
  Targets.ZipDllPath = "/dev/full";
  try {
    UnpackPayload(Source, Targets);
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  // The piece before the failing one is complete.
  EXPECT_EQ(ReadFileIfAny(Targets.PlayerCodePath), kCode);
  // The archive's file was created with the others, but copying stopped before its turn.
  EXPECT_EQ(ReadFileIfAny(Targets.ArchivePath), "");
}

// A trailer larger than 2 GiB: positions beyond the 32-bit range must be
// found. The file is sparse and the big piece goes to /dev/null, so this
// costs no disk space.
TEST_F(TrailerTest, TrailerAbove2GiB) {
  // That is 2147495993, which is above the largest signed 32-bit value, 2147483647.
  const std::uint64_t big = (1ull << 31) + 12345;
  const std::string head = kArchive + Le64(kArchive.size()) + kDll + Le64(kDll.size());
  {
    int fd = open(Source.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The layout is 100 bytes of filler, the archive and library with their lengths, the big code
    // piece, and its 8-byte length. Only the head and that last length are written; the rest is a
    // hole that reads as zeros.
    const std::uint64_t size = 100 + head.size() + big + 8;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      close(fd);
      GTEST_SKIP() << "no room for a sparse file";
    }
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 100), static_cast<ssize_t>(head.size()));
    const std::string l3 = Le64(big);
    ASSERT_EQ(pwrite(fd, l3.data(), 8, static_cast<off_t>(size - 8)), 8);
    close(fd);
  }
  Targets.PlayerCodePath = "/dev/null";
  ASSERT_NO_THROW(UnpackPayload(Source, Targets));
  // The library and archive lie in front of the big piece, so they come out right only if the step
  // back over it keeps all 64 bits.
  EXPECT_EQ(ReadFileIfAny(Targets.ZipDllPath), kDll);
  EXPECT_EQ(ReadFileIfAny(Targets.ArchivePath), kArchive);
}

}  // namespace

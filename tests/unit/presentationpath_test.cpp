#include "payload/PresentationPath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CommandLine.h"
#include "Files.h"
#include "RawZip.h"
#include "TempDir.h"
#include "payload/ZipWriter.h"

namespace fs = std::filesystem;
using namespace vantaro;
using test::Le64;
using test::ReadFile;
using test::WriteFile;

namespace {

// An archive written by libzip, left at `at` and returned.
std::string Zip(const testzip::TZipFiles& entries, const fs::path& at) {
  const std::string bytes = testzip::LibzipArchive(entries);
  WriteFile(at, bytes);
  return bytes;
}
// A Windows-shaped program image: "MZ", a PE header, nothing that runs.
std::string PeStub(const std::string& marker) {
  std::string s = "MZ" + std::string(58, '\0') + std::string("\x40\0\0\0", 4) + std::string("PE\0\0\x4c\x01", 6);
  return s + marker + std::string(512, '\0');
}

class PresentationPathTest : public ::testing::Test {
 protected:
  const test::TTempDir Temp{"presentationpath_test"};
  const fs::path Dir = Temp.Path();
};

TEST_F(PresentationPathTest, RecognisesWhatAPathHolds) {
  const std::string archive = Zip({{"VantaroShower.swf", "FWS"}, {"exeConfig.xml", "<ExeConfig/>"}}, Dir / "a.zip");
  const std::string engine = PeStub("DZ_Exec"), control = PeStub("Shockwave Flash");
  const std::string windows = PeStub("stub") + archive + Le64(archive.size()) + engine + Le64(engine.size()) +
                              control + Le64(control.size());
  WriteFile(Dir / "Show.exe", windows);
  WriteFile(Dir / "linux", "\x7f" "ELF" + std::string(100, 'x') + archive + Le64(archive.size()) + Le64(0) + Le64(0));
  WriteFile(Dir / "bare", "\x7f" "ELF" + std::string(100, 'x') + std::string(8, '\xff'));
  WriteFile(Dir / "plain.exe", PeStub("no payload"));
  // Lengths that fit, but the archive piece is no ZIP archive.
  WriteFile(Dir / "odd.exe", PeStub("x") + "NOTAZIP!" + Le64(8) + Le64(0) + Le64(0));
  WriteFile(Dir / "text.txt", "hello world");
  WriteFile(Dir / "tiny", "MZ");
  Zip({{"show/VantaroShower.swf", "FWS"}}, Dir / "nested.zip");
  WriteFile(Dir / "broken.zip", std::string("PK\x03\x04", 4) + "garbage");
  fs::create_directories(Dir / "folder" / "files");
  WriteFile(Dir / "folder" / "VantaroShower.swf", "FWS");
  fs::create_directories(Dir / "lower");
  WriteFile(Dir / "lower" / "vantaroshower.swf", "FWS");
  fs::create_directories(Dir / "empty");
  mkfifo((Dir / "fifo").c_str(), 0600);

  struct TCase {
    std::string Path;
    TPresentationKind Kind;
    std::string Reason;
  };
  const std::string d = Dir.string() + "/";
  const TCase cases[] = {
      {"", TPresentationKind::OwnPayload, ""},
      {d + "Show.exe", TPresentationKind::Packed, ""},
      {d + "linux", TPresentationKind::Packed, ""},
      {d + "a.zip", TPresentationKind::Archive, ""},
      {d + "folder", TPresentationKind::Folder, ""},
      {d + "lower", TPresentationKind::Folder, ""},
      {d + "missing", TPresentationKind::Unusable, "No such file or directory"},
      {d + "bare", TPresentationKind::Unusable, "it is a program that carries no presentation"},
      {d + "plain.exe", TPresentationKind::Unusable, "it is a program that carries no presentation"},
      {d + "odd.exe", TPresentationKind::Unusable, "it is a program that carries no presentation"},
      {d + "text.txt", TPresentationKind::Unusable, "it is neither a packed presentation nor a ZIP archive"},
      {d + "tiny", TPresentationKind::Unusable, "it is not a presentation (too short)"},
      {d + "nested.zip", TPresentationKind::Unusable, "the archive has no \"VantaroShower.swf\" at its root"},
      {d + "broken.zip", TPresentationKind::Unusable, "it is a damaged ZIP archive ("},
      {d + "empty", TPresentationKind::Unusable, "the folder has no \"VantaroShower.swf\" at its root"},
      {d + "fifo", TPresentationKind::Unusable, "it is neither a file nor a folder"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const TPresentationSource s = RecognisePresentation(c.Path);
    EXPECT_EQ(s.Kind, c.Kind);
    EXPECT_EQ(s.Reason.substr(0, c.Reason.size()), c.Reason);
    if (c.Kind == TPresentationKind::Unusable) {
      EXPECT_EQ(UnusableMessage(s).substr(0, 14 + c.Path.size()), "Cannot play \"" + c.Path + "\"");
    }
  }
}

TEST_F(PresentationPathTest, EverySourceBecomesTheSameThreePieces) {
  const std::string archive = Zip({{"VantaroShower.swf", "FWS movie"}}, Dir / "a.zip");
  const std::string engine = PeStub("DZ_Exec"), control = PeStub("Shockwave Flash");
  WriteFile(Dir / "Show.exe", PeStub("stub") + archive + Le64(archive.size()) + engine + Le64(engine.size()) +
                                  control + Le64(control.size()));
  fs::create_directories(Dir / "folder" / "sub");
  WriteFile(Dir / "folder" / "VantaroShower.swf", "FWS movie");
  WriteFile(Dir / "folder" / "sub" / "pic.png", "png");
  fs::create_directories(Dir / "work");
  const TPayloadTargets t{(Dir / "work" / "DelZip190.dll").string(), (Dir / "work" / "Data.zip").string(),
                          (Dir / "work" / "flash.ocx").string()};

  UnpackPresentation(RecognisePresentation((Dir / "Show.exe").string()), "/nonexistent", t);
  EXPECT_EQ(ReadFile(t.ArchivePath), archive);
  EXPECT_EQ(ReadFile(t.ZipDllPath), engine) << "the Windows pieces are written as they are";
  EXPECT_EQ(ReadFile(t.PlayerCodePath), control);

  CopyArchivePiece((Dir / "Show.exe").string(), (Dir / "piece.zip").string());
  EXPECT_EQ(ReadFile(Dir / "piece.zip"), archive);

  UnpackPresentation(RecognisePresentation((Dir / "a.zip").string()), "/nonexistent", t);
  EXPECT_EQ(ReadFile(t.ArchivePath), archive);
  EXPECT_EQ(ReadFile(t.ZipDllPath), "");
  EXPECT_EQ(ReadFile(t.PlayerCodePath), "");

  WriteFile(t.ZipDllPath, "stale");
  UnpackPresentation(RecognisePresentation((Dir / "folder").string()), "/nonexistent", t);
  EXPECT_EQ(ReadFile(t.ZipDllPath), "");
  int err = 0;
  zip_t* za = zip_open(t.ArchivePath.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  EXPECT_EQ(zip_get_num_entries(za, 0), 3);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(za, "VantaroShower.swf", 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE) << "a preview is not compressed";
  zip_discard(za);
  EXPECT_EQ(fs::directory_iterator(Dir / "folder") != fs::directory_iterator(), true);
  EXPECT_FALSE(fs::exists(Dir / "folder" / "Data.zip")) << "the folder is only read";

  // The own payload is read from the program file.
  EXPECT_THROW(UnpackPresentation({}, (Dir / "missing").string(), t), EFOpenError);
}

TEST_F(PresentationPathTest, ManyEntriesGetZip64Records) {
  const fs::path path = Dir / "many.zip";
  {
    std::ofstream touch(path);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  TZipWriter writer(fd, path.string());
  for (int i = 0; i < 70000; ++i) writer.AddFolder({"d" + std::to_string(i) + "/", true, 0, 040755});
  writer.Finish();
  close(fd);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  ASSERT_NE(za, nullptr) << err;
  EXPECT_EQ(zip_get_num_entries(za, 0), 70000);
  EXPECT_STREQ(zip_get_name(za, 69999, 0), "d69999/");
  zip_discard(za);
}

TEST(DosDateTime, HeldToItsRange) {
  struct TCase {
    std::int64_t T;
    unsigned Date, Time;
  };
  const TCase cases[] = {
      {0, (0u << 9) | (1u << 5) | 1u, 0},                                    // before 1980
      {1700000000, (43u << 9) | (11u << 5) | 14u, (22u << 11) | (13u << 5) | 10u},
      {1700000001, (43u << 9) | (11u << 5) | 14u, (22u << 11) | (13u << 5) | 10u},  // two-second steps
      {9999999999, (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},  // after 2107
  };
  for (const TCase& c : cases) {
    std::uint16_t date, time;
    DosDateTime(c.T, date, time);
    EXPECT_EQ(date, c.Date) << c.T;
    EXPECT_EQ(time, c.Time) << c.T;
  }
}

TEST(PlayerCommandLine, Forms) {
  struct TCase {
    std::vector<std::string> Args;
    bool Help, Version;
    std::string Path;
    bool Error;
  };
  const TCase cases[] = {
      {{}, false, false, "", false},
      {{"show.exe"}, false, false, "show.exe", false},
      {{"--help"}, true, false, "", false},
      {{"x", "-h"}, true, false, "x", false},
      {{"--version"}, false, true, "", false},
      {{"--", "-odd name"}, false, false, "-odd name", false},
      {{"--frob"}, false, false, "", true},
      {{"a", "b"}, false, false, "a", true},
  };
  for (const TCase& c : cases) {
    const TPlayerCommandLine cl = ParsePlayerArguments(c.Args);
    EXPECT_EQ(cl.Help, c.Help);
    EXPECT_EQ(cl.Version, c.Version);
    EXPECT_EQ(cl.Path, c.Path);
    EXPECT_EQ(!cl.Error.empty(), c.Error);
  }
  EXPECT_NE(PlayerUsage().find("a packed presentation"), std::string::npos);
  EXPECT_EQ(VersionText("vantaro-pack").rfind("vantaro-pack ", 0), 0u);
}

}  // namespace

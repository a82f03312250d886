/*
 * Packs small presentations into real files in a temporary folder, takes the output apart again
 * and compares the pieces byte for byte with what went in. The fixture writes the input files and
 * sets the player and output paths; a test adds a folder, archive or movie, calls Pack, and often
 * Unpack, then reads the inner archive through ReadZip. Refusals and failures are checked from
 * both sides: the exception's text, and the output folder, which must hold no scratch files. The
 * tests at the end need no packing: they check the command line parser and the lookup of the
 * portable pieces.
 */
#include "payload/Packer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Files.h"
#include "RawZip.h"
#include "TempDir.h"
#include "PackArguments.h"
#include "PortablePack.h"
#include "base/Trailer.h"

namespace fs = std::filesystem;
using namespace vantaro;
using test::RandomBytes;
using test::ReadFile;
using test::WriteFile;

namespace {

// Bare names from one level, not recursive, in a set so that the order in which the file system
// lists them does not matter. Comparing it with the expected set shows at once a temporary file
// left beside the output.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// One archive entry as ReadZip found it. Data and Method come from libzip; Utf8Flag stays false
// unless the raw central directory has an entry with exactly the same name bytes.
struct TEntry {
  std::string Data;
  zip_uint16_t Method = 0;
  bool Utf8Flag = false;
};

// Every entry of a ZIP file with its content, method and the general purpose
// flag bit 11 ("name is UTF-8") read straight from the central directory.
std::map<std::string, TEntry> ReadZip(const fs::path& path) {
  // Keyed by name, so two entries with one name would fall together here. Tests that care about
  // the number or order of entries use Pack's count or walk the archive by index.
  std::map<std::string, TEntry> entries;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // The failure is only recorded, and the empty map then makes the caller's comparisons fail too,
  // instead of passing a null archive to libzip.
  if (!za) {
    ADD_FAILURE() << "not a ZIP archive: " << path;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    TEntry& e = entries[st.name];
    e.Method = st.comp_method;
    e.Data.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    // Folders and empty files have nothing to read, so only a nonzero size is checked against the
    // count that zip_fread returns.
    if (st.size) {
      EXPECT_EQ(zip_fread(f, e.Data.data(), st.size), static_cast<zip_int64_t>(st.size));
    }
    zip_fclose(f);
  }
  // Closes the archive without writing anything back. The raw pass below then reads the same file
  // independently of libzip.
  zip_discard(za);

  const std::string raw = ReadFile(path);
  // The end record lies behind all entries, so the search runs from the back; a search from the
  // front could stop at the same four bytes inside an entry's data.
  std::size_t eocd = raw.rfind(std::string("PK\x05\x06", 4));
  // Fields are little-endian: the bytes 34 12 give 0x1234. Going through uint8_t keeps a byte of
  // 0x80 or more from being sign-extended where char is signed.
  auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(raw[at])) | std::size_t(std::uint8_t(raw[at + 1])) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // In the end record, offset 16 holds the start of the central directory and offset 10 the number
  // of its entries.
  std::size_t at = u32(eocd + 16);
  // A directory record is 46 fixed bytes followed by name, extra field and comment, whose lengths
  // stand at 28, 30 and 32. With a 17-byte name and no extras the next record starts 63 bytes on;
  // leaving out one of the lengths would put all later reads out of step.
  for (std::size_t n = u16(eocd + 10); n > 0; --n) {
    std::string name = raw.substr(at + 46, u16(at + 28));
    // libzip may hand out a converted name that differs from the raw bytes. Checking with count
    // first keeps operator[] from adding an entry that libzip did not report.
    if (entries.count(name)) entries[name].Utf8Flag = (u16(at + 8) & 0x800) != 0;
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return entries;
}

// Gives each test its own folder, with a player, an engine and a player code file ready in it.
// Only the player and output paths are preset; a test that wants the engine or the player code
// packed sets those paths itself, and each test chooses its presentation.
class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the output goes into this folder, so that Listing can tell leftovers of the packing
    // from the inputs.
    fs::create_directories(Dir / "out");
    WriteFile(Dir / "player", PlayerBytes);
    WriteFile(Dir / "engine", EngineBytes);
    WriteFile(Dir / "code", CodeBytes);
    Options.PlayerPath = (Dir / "player").string();
    Options.OutputPath = (Dir / "out" / "show").string();
  }
  // Unpacks the packed output the way the player does.
  void Unpack() {
    fs::create_directories(Dir / "work");
    // The order of the three targets matters: engine, archive, player code. The tests rely on it
    // when they compare DelZip190.dll with EngineBytes and flash.ocx with CodeBytes.
    UnpackPayload(Options.OutputPath, {(Dir / "work" / "DelZip190.dll").string(),
                                       (Dir / "work" / "Data.zip").string(),
                                       (Dir / "work" / "flash.ocx").string()});
  }

  // Declared before Dir because members are initialised in declaration order and Dir is taken from
  // Temp.Path().
  const test::TTempDir Temp{"packer_test"};
  const fs::path Dir = Temp.Path();
  TPackOptions Options;
  // The literal is split because E is a hexadecimal digit: written as one piece, the escape would
  // run on and swallow it.
  const std::string PlayerBytes = "\x7f" "ELF" + RandomBytes(5000, 1);
  const std::string EngineBytes = RandomBytes(3000, 2);
  const std::string CodeBytes = RandomBytes(70000, 3);
};

// The full round trip: three extra pieces and a folder with Chinese names, a hidden file, an empty
// folder and links go in, and each is looked up again after unpacking.
TEST_F(PackerTest, PacksAFolderThatThePlayerCanUnpack) {
  const fs::path show = Dir / "presentation";
  const std::string swf = "CWS" + RandomBytes(20000, 4);
  // 4000 equal characters shrink well, while the picture's random bytes do not. The checks below
  // expect the first deflated and the second stored.
  const std::string config = "<ExeConfig><ExeCaption>" + std::string(4000, 'c') + "</ExeCaption></ExeConfig>";
  const std::string picture = RandomBytes(1000, 5);
  fs::create_directories(show / "files" / "图片");
  // A folder without files still has to come back, as the entry "empty/".
  fs::create_directories(show / "empty");
  WriteFile(show / "VantaroShower.swf", swf);
  WriteFile(show / "exeConfig.xml", config);
  WriteFile(show / "files" / "图片" / "画 1.png", picture);
  WriteFile(show / ".hidden", "h");
  // Links must never carry anything from outside the folder into the archive.
  fs::create_directories(Dir / "secret");
  WriteFile(Dir / "secret" / "key", "secret");
  fs::create_symlink(Dir / "secret" / "key", show / "files" / "link_file");
  fs::create_directory_symlink(Dir / "secret", show / "link_dir");

  Options.FolderPath = show.string();
  Options.ZipDllPath = (Dir / "engine").string();
  Options.PlayerCodePath = (Dir / "code").string();
  TPackResult result = Pack(Options);

  // One warning for each of the two links, the one to a file and the one to a folder. The list of
  // names further down shows that neither became an entry.
  EXPECT_EQ(result.Warnings.size(), 2u);
  for (const std::string& w : result.Warnings) EXPECT_NE(w.find("symbolic link"), std::string::npos) << w;
  // All permission bits are compared, so the output must be executable whatever the mode of the
  // player file it was made from.
  EXPECT_EQ(fs::status(Options.OutputPath).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::file_size(Options.OutputPath), result.OutputSize);
  // The player's own bytes come first and unchanged, with the payload behind them, so the output
  // still starts as an executable.
  EXPECT_EQ(ReadFile(Options.OutputPath).substr(0, PlayerBytes.size()), PlayerBytes);
  EXPECT_EQ(Listing(Dir / "out"), std::set<std::string>{"show"}) << "nothing left beside the output";

  Unpack();
  EXPECT_EQ(ReadFile(Dir / "work" / "DelZip190.dll"), EngineBytes);
  EXPECT_EQ(ReadFile(Dir / "work" / "flash.ocx"), CodeBytes);
  EXPECT_EQ(fs::file_size(Dir / "work" / "Data.zip"), result.ArchiveSize);
  std::map<std::string, TEntry> entries = ReadZip(Dir / "work" / "Data.zip");

  std::set<std::string> names;
  for (const auto& [name, e] : entries) names.insert(name);
  // Folders are entries of their own, with a trailing slash. The whole set is compared, so an
  // extra entry fails the test as much as a missing one.
  EXPECT_EQ(names, (std::set<std::string>{".hidden", "VantaroShower.swf", "empty/", "exeConfig.xml", "files/",
                                          "files/图片/", "files/图片/画 1.png"}));
  EXPECT_EQ(entries["VantaroShower.swf"].Data, swf);
  EXPECT_EQ(entries["exeConfig.xml"].Data, config);
  EXPECT_EQ(entries["exeConfig.xml"].Method, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries["files/图片/画 1.png"].Data, picture);
  EXPECT_EQ(entries["files/图片/画 1.png"].Method, ZIP_CM_STORE);
  // Without this flag a ZIP reader may take the name as code page 437 and garble it. The folder's
  // name needs it just as the file's does.
  EXPECT_TRUE(entries["files/图片/画 1.png"].Utf8Flag);
  EXPECT_TRUE(entries["files/图片/"].Utf8Flag);
}

TEST_F(PackerTest, PacksAReadyZipAsItIsAndLeavesMissingPiecesEmpty) {
  const fs::path zipPath = Dir / "ready.zip";
  {
    int err = 0;
    zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Static because libzip does not copy the buffer: the last argument of 0 leaves it with the
    // caller, and it is read only in zip_close. The size leaves out the terminating zero.
    static const char kMovie[] = "FWS movie";
    zip_file_add(za, "VantaroShower.swf", zip_source_buffer(za, kMovie, sizeof kMovie - 1, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  // Longer than the new output on purpose: if the old file were overwritten in place, its tail
  // would remain and the size check at the end would fail.
  WriteFile(Options.OutputPath, "an older, longer output that must be replaced whole" + std::string(100000, 'x'));
  Options.ZipPath = zipPath.string();
  TPackResult result = Pack(Options);
  EXPECT_TRUE(result.Warnings.empty());

  Unpack();
  EXPECT_EQ(ReadFile(Dir / "work" / "Data.zip"), ReadFile(zipPath));
  EXPECT_EQ(ReadFile(Dir / "work" / "DelZip190.dll"), "");
  EXPECT_EQ(ReadFile(Dir / "work" / "flash.ocx"), "");
  // The engine and player code are absent, so besides the player and the archive only 24 bytes are
  // left.
  EXPECT_EQ(fs::file_size(Options.OutputPath), PlayerBytes.size() + fs::file_size(zipPath) + 24);
}

// A ZIP archive with the given entries (a name ending in "/" is a folder).
void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Truncating lets a test build a second archive at a path it has used before, without the
  // earlier entries coming back.
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // An ASSERT in a helper leaves only the helper. The calling test carries on, with the failure
  // recorded.
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    if (name.back() == '/') {
      zip_dir_add(za, name.c_str(), 0);
      continue;
    }
    // The last argument of zip_source_buffer is 1, so libzip takes the buffer over and releases it
    // with free; it must therefore come from malloc. The extra byte keeps the request nonzero for
    // an empty entry.
    char* copy = static_cast<char*>(malloc(data.size() + 1));
    memcpy(copy, data.data(), data.size());
    zip_file_add(za, name.c_str(), zip_source_buffer(za, copy, data.size(), 1), 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Each case runs as a folder and as an archive, first without Force, where Pack must refuse and
// leave nothing, then with it, where the same complaint becomes the first warning.
TEST_F(PackerTest, PresentationsThePlayerCannotShowAreRefusedUnlessForced) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;  // relative paths in the folder (and entries of the archive)
    std::string Hint;                // the refusal contains this
  };
  const TCase cases[] = {
      {"no movie", {"index.html", "files/a.png"}, "the player would have nothing to show"},
      {"movie one folder down", {"show/VantaroShower.swf", "show/exeConfig.xml"}, "one folder down"},
  };
  for (const TCase& c : cases) {
    for (bool folder : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (folder ? " (folder)" : " (zip)"));
      const fs::path dir = Dir / "in";
      // Takes away the files of the case before. Otherwise a movie or folder left from it could
      // change what this case is refused for.
      fs::remove_all(dir);
      std::vector<std::pair<std::string, std::string>> entries;
      for (const std::string& f : c.Files) {
        fs::create_directories((dir / f).parent_path());
        WriteFile(dir / f, "FWS");
        entries.emplace_back(f, "FWS");
      }
      // Works on a copy, so that Force and the input paths set here do not reach the next round.
      TPackOptions o = Options;
      if (folder) {
        o.FolderPath = dir.string();
      } else {
        MakeZip(Dir / "in.zip", entries);
        o.ZipPath = (Dir / "in.zip").string();
      }
      // The forced run of the round before left an output here. It has to go, or the check that a
      // refusal writes nothing would fail.
      fs::remove(o.OutputPath);
      try {
        Pack(o);
        ADD_FAILURE() << "not refused";
      } catch (const ERefused& e) {
        EXPECT_NE(std::string(e.what()).find(c.Hint), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
        // For an archive the refusal also shows a command to pack the inner folder again; this is
        // expected for the archive alone.
        if (c.Hint == "one folder down" && !folder) {
          EXPECT_NE(std::string(e.what()).find("zip -r p.zip show/"), std::string::npos) << e.what();
        }
      }
      EXPECT_FALSE(fs::exists(o.OutputPath));
      EXPECT_EQ(Listing(Dir / "out"), std::set<std::string>{}) << "no scratch files left";

      // Nothing but Force changes between the two calls, so the different outcome is due to it.
      o.Force = true;
      TPackResult result = Pack(o);
      ASSERT_FALSE(result.Warnings.empty());
      EXPECT_NE(result.Warnings[0].find(c.Hint), std::string::npos) << result.Warnings[0];
      EXPECT_TRUE(fs::exists(o.OutputPath));
    }
  }
}

// The player finds its movie in any letter case, so such a presentation
// packs without a word.
TEST_F(PackerTest, AMovieInAnotherLetterCaseIsPacked) {
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "zip");
    TPackOptions o = Options;
    if (folder) {
      fs::create_directories(Dir / "lower");
      WriteFile(Dir / "lower" / "vantaroshower.swf", "FWS");
      o.FolderPath = (Dir / "lower").string();
    } else {
      MakeZip(Dir / "lower.zip", {{"VANTAROSHOWER.SWF", "FWS"}});
      o.ZipPath = (Dir / "lower.zip").string();
    }
    // Otherwise the output of the folder round would satisfy the existence check of the archive
    // round.
    fs::remove(o.OutputPath);
    const TPackResult result = Pack(o);
    // The message part is evaluated only when the check fails, and then the list is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(result.Warnings.empty()) << result.Warnings.front();
    EXPECT_TRUE(fs::exists(o.OutputPath));
  }
}

// Writing such an output would destroy the file it is made from. The bytes are compared after all
// cases, so damage by any of them shows.
TEST_F(PackerTest, AnOutputThatNamesAnInputIsRefusedAndTheInputKept) {
  MakeZip(Dir / "show.zip", {{"VantaroShower.swf", "FWS"}});
  const std::string zipBytes = ReadFile(Dir / "show.zip");
  // A second name for the same file: comparing the two paths as text would not notice that they
  // meet.
  fs::create_symlink(Dir / "show.zip", Dir / "link.zip");
  const std::pair<const char*, std::function<void(TPackOptions&)>> cases[] = {
      {"the archive", [&](TPackOptions& o) { o.OutputPath = (Dir / "show.zip").string(); }},
      {"the archive through a link", [&](TPackOptions& o) { o.OutputPath = (Dir / "link.zip").string(); }},
      {"the player", [&](TPackOptions& o) { o.OutputPath = o.PlayerPath; }},
      {"the engine", [&](TPackOptions& o) { o.ZipDllPath = (Dir / "engine").string(), o.OutputPath = o.ZipDllPath; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    TPackOptions o = Options;
    o.ZipPath = (Dir / "show.zip").string();
    // Applied last, since it must see the finished options: the player case copies the path
    // already set in them.
    change(o);
    EXPECT_THROW(Pack(o), ERefused);
  }
  EXPECT_EQ(ReadFile(Dir / "show.zip"), zipBytes);
  EXPECT_EQ(ReadFile(Dir / "player"), PlayerBytes);
  EXPECT_EQ(ReadFile(Dir / "engine"), EngineBytes);
}

// Packs one folder repeatedly and expects equal output, first with the files' own times, then with
// a fixed one after a file's time has changed. The order, times and attributes of the entries are
// then read from the archive itself.
TEST_F(PackerTest, TheSameFolderGivesTheSameBytes) {
  const fs::path show = Dir / "show";
  fs::create_directories(show / "b" / "c");
  WriteFile(show / "VantaroShower.swf", "FWS" + RandomBytes(3000, 7));
  WriteFile(show / "b" / "c" / "z.txt", std::string(5000, 'z'));
  WriteFile(show / "a.txt", "a");
  WriteFile(show / "big.bin", RandomBytes(3 << 20, 8));  // streamed, not read whole
  Options.FolderPath = show.string();
  Pack(Options);
  const std::string first = ReadFile(Options.OutputPath);
  Pack(Options);
  EXPECT_EQ(ReadFile(Options.OutputPath), first) << "two runs, same bytes";

  // With one fixed time, the files' own times no longer matter.
  Options.EntryTime = 1700000000;  // 2023-11-14 22:13:20 UTC
  Pack(Options);
  const std::string fixed = ReadFile(Options.OutputPath);
  // 1000 hours is over 41 days, far more than the two-second step of MS-DOS times, so a file time
  // that slipped through would change the bytes.
  fs::last_write_time(show / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(1000));
  Pack(Options);
  EXPECT_EQ(ReadFile(Options.OutputPath), fixed);

  Unpack();
  int err = 0;
  zip_t* za = zip_open((Dir / "work" / "Data.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    names.emplace_back(st.name);
    zip_uint8_t opsys;
    zip_uint32_t attr;
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attr);
    // The origin is recorded as Unix for folders and files alike, which tells a reader how to take
    // the external attributes.
    EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
  }
  zip_discard(za);
  // Names are in byte order, not in the order of the directory listing: V (0x56) comes before a
  // (0x61), and "b/c/z.txt" before "big.bin" because the slash is 0x2F. A folder comes before what
  // it holds.
  EXPECT_EQ(names, (std::vector<std::string>{"VantaroShower.swf", "a.txt", "b/", "b/c/", "b/c/z.txt", "big.bin"}));
  // The MS-DOS time of every local header: 2023-11-14 22:13:20.
  const std::string raw = ReadFile(Dir / "work" / "Data.zip");
  std::size_t headers = 0;
  for (std::size_t at = raw.find("PK\x03\x04"); at != std::string::npos; at = raw.find("PK\x03\x04", at + 4)) {
    // The fields read below end at offset 13, so a match too near the end of the file is not a
    // header and must not be read.
    if (at + 14 > raw.size()) break;
    const unsigned time = std::uint8_t(raw[at + 10]) | std::uint8_t(raw[at + 11]) << 8;
    const unsigned date = std::uint8_t(raw[at + 12]) | std::uint8_t(raw[at + 13]) << 8;
    // The year is counted from 1980, so 2023 is 43; the month sits above bit 5 and the day in the
    // low five bits.
    if (date != ((43u << 9) | (11u << 5) | 14u)) continue;  // a signature inside compressed data
    // Seconds are kept in steps of two: 22:13:20 becomes 22, 13 and 10. The hour is the UTC one.
    EXPECT_EQ(time, (22u << 11) | (13u << 5) | 10u);
    ++headers;
  }
  // Four files and two folders. The count also keeps the loop from passing without having found a
  // header.
  EXPECT_EQ(headers, 6u);
  EXPECT_EQ(ReadZip(Dir / "work" / "Data.zip")["big.bin"].Data, ReadFile(show / "big.bin"));
}

TEST_F(PackerTest, ProgressCountsFilesAndBytes) {
  const fs::path show = Dir / "show";
  fs::create_directories(show / "d");
  WriteFile(show / "VantaroShower.swf", std::string(100, 'm'));
  WriteFile(show / "d" / "x", std::string(20, 'x'));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  Options.FolderPath = show.string();
  // Both numbers are running totals. The movie's 100 bytes give {1, 100} and the 20 of "d/x" give
  // {2, 120}; the folder "d" causes no call, though it counts as an entry in the result.
  Options.Progress = [&](std::uint64_t files, std::uint64_t bytes) { seen.emplace_back(files, bytes); };
  TPackResult result = Pack(Options);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 100}, {2, 120}}));
  EXPECT_EQ(result.Entries, 3u);  // two files and the folder
}

TEST_F(PackerTest, AMalformedSettingsFileIsNamedWithLineAndColumn) {
  const fs::path show = Dir / "show";
  fs::create_directories(show);
  WriteFile(show / "VantaroShower.swf", "FWS");
  // The position is where the name of the wrong end tag begins, counted from 1. On the third line
  // two spaces, the 12 characters of the start tag, x and the two of "</" come before it, which
  // gives column 18. The CR LF counts as one line break, and the warning keeps the file's own
  // spelling of its name.
  WriteFile(show / "ExeConfig.XML", "<?xml version=\"1.0\"?>\r\n<ExeConfig>\n  <ExeCaption>x</ExeCaptio>\n</ExeConfig>");
  Options.FolderPath = show.string();
  TPackResult result = Pack(Options);
  ASSERT_EQ(result.Warnings.size(), 1u);
  EXPECT_NE(result.Warnings[0].find("\"ExeConfig.XML\" is malformed at line 3, column 18"), std::string::npos)
      << result.Warnings[0];

  // The same rule in an archive: 11 characters of the outer tag, 3 of the inner one and "</" make
  // 16, so the name starts at column 17.
  MakeZip(Dir / "show.zip", {{"VantaroShower.swf", "FWS"}, {"exeConfig.xml", "<ExeConfig><a></ExeConfig>"}});
  // A folder and an archive together are refused, so the folder has to be cleared before the
  // archive is set.
  Options.FolderPath.clear();
  Options.ZipPath = (Dir / "show.zip").string();
  result = Pack(Options);
  ASSERT_EQ(result.Warnings.size(), 1u);
  EXPECT_NE(result.Warnings[0].find("line 1, column 17"), std::string::npos) << result.Warnings[0];

  MakeZip(Dir / "show.zip", {{"VantaroShower.swf", "FWS"}, {"exeConfig.xml", "<ExeConfig/>"}});
  EXPECT_TRUE(Pack(Options).Warnings.empty());
}

// Names with terminal controls (ESC, BEL, CSI) reach the user's terminal
// only as U+FFFD, whether they come from a folder or an archive.
TEST_F(PackerTest, NamesInMessagesCarryNoControlBytes) {
  // CSI is U+009B, in UTF-8 the bytes C2 9B. Its literal is split because 3 and 1 are hexadecimal
  // digits and would be read as part of the escape.
  const std::string esc = "\x1b]2;owned\x07", csi = "\xc2\x9b" "31m", clear = "\x1b[2J";
  // Demands U+FFFD (EF BF BD) besides the absence of controls, so a message that merely dropped
  // the name does not pass.
  auto clean = [](const std::string& text) {
    // Unsigned, because the bytes of UTF-8 characters would be negative in a signed char and so
    // count as less than 0x20.
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7F) return false;
    return text.find("\xc2\x9b") == std::string::npos && text.find("\xEF\xBF\xBD") != std::string::npos;
  };
  const fs::path show = Dir / "show";
  fs::create_directories(show);
  WriteFile(show / "VantaroShower.swf", "FWS");
  fs::create_symlink(Dir / "player", show / ("link" + esc));
  // Opening a FIFO for reading waits until something writes to it, so the packer has to pass it
  // over with a warning rather than read it.
  ASSERT_EQ(mkfifo((show / ("fifo" + csi)).c_str(), 0600), 0);
  // The byte FF cannot occur in UTF-8, so this name is bad in two ways: its encoding and its
  // escape sequence.
  WriteFile(show / ("raw\xff" + clear), "x");
  WriteFile(show / "exeConfig.xml", "<ExeConfig><a></ExeConfig>");
  Options.FolderPath = show.string();
  TPackResult result = Pack(Options);
  ASSERT_EQ(result.Warnings.size(), 4u);  // the link, the FIFO, the name not UTF-8, the settings
  for (const std::string& w : result.Warnings) {
    // The settings warning names a file without controls, so it has no U+FFFD to show and the
    // check would wrongly fail for it.
    if (w.find("settings") == std::string::npos) {
      EXPECT_TRUE(clean(w)) << w;
    }
  }

  // An archive whose movie lies in a folder with a control in its name
  // (libzip may read such a name as code page 437, where ESC is an arrow).
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
  } archives[] = {
      {"movie one folder down", {{"s" + clear + "/VantaroShower.swf", "FWS"}}},
  };
  for (const auto& a : archives) {
    MakeZip(Dir / "in.zip", a.entries);
    TPackOptions o = Options;
    o.FolderPath.clear();
    o.ZipPath = (Dir / "in.zip").string();
    try {
      Pack(o);
      ADD_FAILURE() << a.what << ": not refused";
    } catch (const ERefused& e) {
      for (unsigned char c : std::string(e.what())) EXPECT_FALSE(c < 0x20 || c == 0x7F) << a.what << ": " << e.what();
    }
  }
}

// Each case spoils one option and expects an EPackError whose text starts as given, the earlier
// output still in place, and no scratch file.
TEST_F(PackerTest, BadInputsFailCleanlyAndKeepTheOldOutput) {
  const std::string d = Dir.string();
  fs::create_directories(Dir / "emptyfolder" / "sub");
  WriteFile(Dir / "notzip.zip", "just text, no archive");
  // Starts like a local file header but has no central directory, so libzip cannot open it.
  WriteFile(Dir / "broken.zip", std::string("PK\x03\x04", 4) + "garbage");
  fs::create_directories(Dir / "out" / "isdir");
  fs::create_directories(Dir / "show");
  WriteFile(Dir / "show" / "VantaroShower.swf", "FWS");
  // Ends like a projector: the four marker bytes, then a length of four zero bytes. The explicit
  // count of 8 is needed because a plain literal would end at the first zero.
  WriteFile(Dir / "liar.exe", "MZ program" + std::string("\x56\x34\x12\xFA\0\0\0\0", 8));

  struct TCase {
    const char* Name;
    std::function<void(TPackOptions&)> Change;
    std::string Message;  // the message starts with this
  };
  // Cases with another kind of input clear FolderPath first, because the loop has already set it;
  // the one for both inputs leaves it set. The folder without files sets Force as well, to show
  // that Force does not lift this error.
  const TCase cases[] = {
      {"missing player", [&](TPackOptions& o) { o.PlayerPath = d + "/nope"; },
       "The player \"" + d + "/nope\" cannot be read: No such file or directory."},
      {"player is a folder", [&](TPackOptions& o) { o.PlayerPath = d + "/show"; },
       "The player \"" + d + "/show\" is not a file."},
      {"missing engine", [&](TPackOptions& o) { o.ZipDllPath = d + "/nope"; },
       "The engine library \"" + d + "/nope\" cannot be read: No such file or directory."},
      {"missing player code", [&](TPackOptions& o) { o.PlayerCodePath = d + "/nope"; },
       "The player code \"" + d + "/nope\" cannot be read: No such file or directory."},
      {"missing folder", [&](TPackOptions& o) { o.FolderPath = d + "/nope"; },
       "The presentation folder \"" + d + "/nope\" cannot be read: No such file or directory."},
      {"folder is a file", [&](TPackOptions& o) { o.FolderPath = d + "/player"; },
       "The presentation folder \"" + d + "/player\" is not a folder."},
      {"folder without files", [&](TPackOptions& o) { o.FolderPath = d + "/emptyfolder", o.Force = true; },
       "The presentation folder \"" + d + "/emptyfolder\" holds no files."},
      {"missing zip", [&](TPackOptions& o) { o.FolderPath.clear(), o.ZipPath = d + "/nope.zip"; },
       "The archive \"" + d + "/nope.zip\" cannot be read: No such file or directory."},
      {"not a zip", [&](TPackOptions& o) { o.FolderPath.clear(), o.ZipPath = d + "/notzip.zip"; },
       "The archive \"" + d + "/notzip.zip\" is not a ZIP archive: "},
      {"broken zip", [&](TPackOptions& o) { o.FolderPath.clear(), o.ZipPath = d + "/broken.zip"; },
       "The archive \"" + d + "/broken.zip\" is not a ZIP archive: "},
      {"both folder and zip", [&](TPackOptions& o) { o.ZipPath = d + "/broken.zip"; },
       "Give one presentation folder, ZIP archive, SWF movie or projector."},
      {"movie that is neither", [&](TPackOptions& o) { o.FolderPath.clear(), o.MoviePath = d + "/notzip.zip"; },
       "Cannot play \"" + d + "/notzip.zip\": it is neither a SWF movie nor a projector."},
      {"projector with a lying length",
       [&](TPackOptions& o) { o.FolderPath.clear(), o.MoviePath = d + "/liar.exe"; },
       "Cannot play \"" + d + "/liar.exe\": its projector footer gives the movie a length of 0 bytes"},
      {"output folder missing", [&](TPackOptions& o) { o.OutputPath = d + "/nope/show"; },
       "The output \"" + d + "/nope/show\" cannot be written: No such file or directory."},
      {"output is a folder", [&](TPackOptions& o) { o.OutputPath = d + "/out/isdir"; },
       "The output \"" + d + "/out/isdir\" is a folder."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written anew for each case, so that damage done by one case is not blamed on those after it.
    WriteFile(Options.OutputPath, "old output");
    TPackOptions o = Options;
    o.FolderPath = d + "/show";
    c.Change(o);
    try {
      Pack(o);
      ADD_FAILURE() << "no error";
    } catch (const EPackError& e) {
      // Only the beginning is compared, since some messages go on with more detail, such as the
      // reason for a bad ZIP archive.
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message);
    }
    EXPECT_EQ(ReadFile(Options.OutputPath), "old output");
    EXPECT_EQ(Listing(Dir / "out"), (std::set<std::string>{"isdir", "show"})) << "no scratch files left";
    // The case that names this folder as its output must not have put a file inside it either.
    EXPECT_TRUE(fs::is_empty(Dir / "out" / "isdir"));
  }
}

// The movie an archive holds under the movie's name, read back by libzip.
std::string MovieOf(const fs::path& zip) {
  const auto entries = ReadZip(zip);
  const auto it = entries.find("VantaroShower.swf");
  return it == entries.end() ? std::string("(none)") : it->second.Data;
}

TEST_F(PackerTest, ABareMovieOrAProjectorsMovieIsPackedAsThePresentationsMovie) {
  const std::string movie = "CWS\x0b" + RandomBytes(4000, 9);
  WriteFile(Dir / "logo.swf", movie);
  // A projector is a program with the movie behind it, then the marker and the movie's length,
  // lowest byte first. Here the movie has 4004 bytes (0x0FA4), so the file ends with A4 0F 00 00,
  // and the movie is found by counting back from there.
  std::string projector = "MZ" + RandomBytes(3000, 7) + movie + std::string("\x56\x34\x12\xFA", 4);
  for (int i = 0; i < 4; ++i) projector += static_cast<char>((movie.size() >> (8 * i)) & 0xFF);
  WriteFile(Dir / "Old.exe", projector);
  for (const char* input : {"logo.swf", "Old.exe"}) {
    SCOPED_TRACE(input);
    TPackOptions o = Options;
    o.MoviePath = (Dir / input).string();
    o.EntryTime = 1700000000;
    const TPackResult result = Pack(o);
    // The archive is built around the movie alone, and the check below shows that nothing of the
    // projector's program came along.
    EXPECT_EQ(result.Entries, 1u);
    Unpack();
    EXPECT_EQ(MovieOf(Dir / "work" / "Data.zip"), movie);
    EXPECT_EQ(ReadFile(Options.OutputPath).substr(0, PlayerBytes.size()), PlayerBytes);
  }
}

TEST_F(PackerTest, OddArchivesArePackedAsTheExtractionReadsThem) {
  using namespace testzip;
  TLayout prefixed, comment, disks;
  // Three oddities, one to a layout: 5002 bytes in front of the archive, a comment of 3 bytes
  // declared as 100, and disk numbers of 1 instead of 0.
  prefixed.Prefix = "MZ" + std::string(5000, 'S');
  comment.Comment = "cut";
  comment.DeclaredCommentLength = 100;
  disks.Disk = disks.CdDisk = disks.EntryDisk = 1;
  // The first element is spelled as std::pair to fix the type of the list; the two in bare braces
  // are converted to it.
  for (const auto& [name, layout] : {std::pair{"prefixed", prefixed}, {"comment", comment}, {"disks", disks}}) {
    SCOPED_TRACE(name);
    const fs::path zip = Dir / (std::string(name) + ".zip");
    WriteFile(zip, BuildZip({Stored("VantaroShower.swf", "FWS movie"), Stored("exeConfig.xml", "<ExeConfig/>")}, layout));
    TPackOptions o = Options;
    o.ZipPath = zip.string();
    const TPackResult result = Pack(o);  // no refusal: the movie is found at the root
    EXPECT_EQ(result.Entries, 2u);
    EXPECT_TRUE(result.Warnings.empty());
    Unpack();
    EXPECT_EQ(ReadFile(Dir / "work" / "Data.zip"), ReadFile(zip)) << "the archive is packed as it is";
  }
}

TEST(PackerArguments, CommandLines) {
  bool help = false;
  // The second argument is the player used when no --player is given; the next call shows the
  // option replacing it.
  TPackOptions o = ParsePackArguments({"--folder", "show", "-o", "out"}, "/bin/vantaro-player", help);
  EXPECT_FALSE(help);
  EXPECT_EQ(o.PlayerPath, "/bin/vantaro-player");
  EXPECT_EQ(o.FolderPath, "show");
  EXPECT_EQ(o.OutputPath, "out");
  EXPECT_TRUE(o.ZipPath.empty() && o.ZipDllPath.empty() && o.PlayerCodePath.empty());

  // A value may follow its option or be joined to it with an equals sign, and --output is the long
  // form of -o.
  o = ParsePackArguments({"--player=p", "--engine", "e", "--player-code", "c", "--zip", "z", "--output", "o"},
                         "default", help);
  EXPECT_EQ(o.PlayerPath, "p");
  EXPECT_EQ(o.ZipDllPath, "e");
  EXPECT_EQ(o.PlayerCodePath, "c");
  EXPECT_EQ(o.ZipPath, "z");
  EXPECT_EQ(o.OutputPath, "o");

  // No output is given here, which is refused otherwise, but --help takes effect before that
  // check.
  ParsePackArguments({"--folder", "x", "--help"}, "default", help);
  EXPECT_TRUE(help);
  EXPECT_TRUE(ParsePackArguments({"--zip", "z", "--force", "-o", "o"}, "default", help).Force);
  EXPECT_EQ(ParsePackArguments({"--swf", "a.swf", "-o", "o"}, "default", help).MoviePath, "a.swf");
  EXPECT_EQ(ParsePackArguments({"--projector=Old.exe", "-o", "o"}, "default", help).MoviePath, "Old.exe");
  o = ParsePackArguments({"--portable", "--launcher", "l", "--runtime=r", "--zip", "z", "-o", "o"}, "default", help);
  EXPECT_TRUE(o.Portable);
  EXPECT_EQ(o.LauncherPath, "l");
  EXPECT_EQ(o.RuntimeImagePath, "r");
  EXPECT_FALSE(ParsePackArguments({"--zip", "z", "-o", "o"}, "default", help).Portable);

  // Each refusal names what is wrong.
  const struct {
    // Where several things are wrong, the first in reading order is reported: in the last case the
    // empty --output, not the repetition or the unknown option after it. Both spellings of the
    // output option count as one, so a second -o is reported as --output.
    std::vector<std::string> Args;
    const char* Says;
  } bad[] = {
      {{}, "give the presentation with --folder DIR"},
      {{"--folder", "show"}, "give the output file with -o OUTPUT"},
      {{"--folder", "show", "--zip", "a.zip", "-o", "out"}, "give one of --folder, --zip, --swf and --projector"},
      {{"--swf", "a.swf", "--projector", "b.exe", "-o", "out"}, "give one of --folder"},
      {{"--swf", "a.swf", "--folder", "show", "-o", "out"}, "give one of --folder"},
      {{"-o", "out", "--folder"}, "--folder needs a value"},
      {{"--folder", "show", "-o", "out", "--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--folder", "show", "-o", "out", "stray"}, "unexpected argument \"stray\""},
      {{"--folder", "show", "-o", "a", "-o", "b"}, "--output is given twice"},
      {{"--player=", "--folder", "show", "-o", "out"}, "--player needs a value"},
      {{"--launcher", "l", "--folder", "show", "-o", "out"}, "--launcher and --runtime go with --portable"},
      {{"--portable", "--runtime", "r", "--runtime", "r", "--folder", "show", "-o", "out"}, "--runtime is given twice"},
      {{"-o", "a", "--output=", "--frobnicate"}, "--output needs a value"},
  };
  for (const auto& c : bad) {
    std::string joined;
    for (const auto& a : c.Args) joined += a + " ";
    try {
      ParsePackArguments(c.Args, "default", help);
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const EUsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << joined << ": " << e.what();
    }
  }
}

}  // namespace

// The front's pieces: a build tree's beside the packer, else the package's.
TEST(PackerArguments, PortablePiecesOfABuildOrThePackage) {
  // The wanted path is relative to the case's root and compared as text, so the package's path
  // keeps its ".." part. With neither file present a path is still returned, for the caller to
  // name in its error.
  const struct {
    const char* what;
    bool beside, installed;
    const char* want;
  } cases[] = {
      {"a build tree", true, false, "bin/portable/x"},
      {"the package", false, true, "bin/../lib/vantaro-player/portable/x"},
      {"both: the build tree's", true, true, "bin/portable/x"},
      {"neither: the build tree's, for the message", false, false, "bin/portable/x"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so files written for one are not found by the next.
    test::TTempDir dir;
    const std::string root = dir.Path().string() + "/";
    // Both folders exist in all cases; what decides is whether the piece itself is there.
    fs::create_directories(root + "bin/portable");
    fs::create_directories(root + "lib/vantaro-player/portable");
    if (c.beside) WriteFile(root + "bin/portable/x", "beside");
    if (c.installed) WriteFile(root + "lib/vantaro-player/portable/x", "installed");
    EXPECT_EQ(PortablePiece(root + "bin", "x"), root + c.want) << c.what;
  }
}

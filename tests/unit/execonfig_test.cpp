/*
 * Checks how an XML settings document becomes a TExeConfig, from the conversion of a number to the
 * lookup of the file on disk. The document tests write real files into a temporary folder, load
 * them over a prefilled config and compare its fields afterwards. The caption cut is also tested
 * on its own with a small limit, and the lookup with names that differ only in letter case, links
 * and folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Files.h"
#include "TempDir.h"
#include "app/ExeConfigReader.h"
#include "base/FileIo.h"

namespace vantaro {
namespace {

// ---------------------------------------------------------------------------
// StrToIntDef

struct IntCase {
  const char* text;
  int32_t expected;  // with def = 77
};

TEST(ExeConfigStrToIntDef, ConvertsOrFallsBack) {
  // Decimal and hexadecimal have different ranges. Decimal must fit a signed 32-bit value, so
  // 2147483648 falls back, while hexadecimal may fill all 32 bits and is taken as a bit pattern:
  // $80000000 is INT32_MIN, $FFFFFFFF is -1, and $100000000 needs a 33rd bit and falls back.
  // Leading spaces are skipped, but a leading tab or anything after the digits rejects the text.
  const IntCase cases[] = {
      // decimal, leading spaces, sign
      {"800", 800},
      {" 800", 800},
      {"   1024", 1024},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"+7", 7},
      {"-5", -5},
      {"  -5", -5},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"000000000002147483647", 2147483647},
      // out of range
      {"2147483648", 77},
      {"-2147483649", 77},
      {"99999999999999999999999", 77},
      // hexadecimal
      {"$1F", 31},
      {"$1f", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {" $10", 16},
      {"-$10", -16},
      {"+0x10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$00000000FF", 255},
      {"$100000000", 77},
      // rejected shapes
      {"", 77},
      {" ", 77},
      {"abc", 77},
      {"800px", 77},
      {"1 ", 77},
      {"1\t", 77},
      {"\t1", 77},
      {"+", 77},
      {"-", 77},
      {"- 5", 77},
      {"+-5", 77},
      {"--5", 77},
      {"$", 77},
      {"0x", 77},
      {"$G", 77},
      {"0x1G", 77},
      {"x1F", 77},
      {"$-1", 77},
      {"1.5", 77},
      {"1,000", 77},
      {"1e3", 77},
  };
  // No convertible row expects 77, so a result of 77 can only be the fallback.
  for (const IntCase& c : cases) {
    EXPECT_EQ(StrToIntDef(c.text, 77), c.expected) << '"' << c.text << '"';
  }
  // Embedded NUL is just another foreign character.
  EXPECT_EQ(StrToIntDef(std::string_view("12\0" "3", 4), 77), 77);
}

// ---------------------------------------------------------------------------
// Files

class ExeConfigFiles : public ::testing::Test {
 protected:
  // Returns the full path so that the call can stand as the argument of LoadExeConfig.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    test::WriteFile(path, bytes);
    return path;
  }

  const test::TTempDir temp_{"execonfig_test"};
  // Initialised from temp_, so it must stay declared after it: members are initialised in
  // declaration order.
  const std::string dir_ = temp_.Path().string();
};

// Values that differ from every default, so "kept" and "defaulted" differ.
TExeConfig Prior() {
  // The defaults that the cases below expect for mode, width and height are 1, 800 and 600.
  TExeConfig cfg;
  cfg.Caption = "prior";
  cfg.OpenMode = 7;
  cfg.OpenWidth = 70;
  cfg.OpenHeight = 77;
  return cfg;
}

// Names utf-8 as the encoding even where a test puts code page 936 bytes after it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
// Six characters in code page 936, not valid UTF-8.
const std::string kGbkTitle = "\xd1\xdd\xca\xbe\xce\xc4\xb8\xe5\xb2\xa5\xb7\xc5";

// The caption bytes contradict the declared encoding, so a reader that converted or validated them
// would change or lose the title.
TEST_F(ExeConfigFiles, ReadsTheAuthoringToolsFileBytesUnchanged) {
  const std::string caption = "Sales Demo " + kGbkTitle;
  // 11 ASCII bytes and 12 bytes for the six two-byte characters.
  ASSERT_EQ(caption.size(), 23u);
  const std::string file = kDecl + "<ExeConfig><ExeCaption><![CDATA[" + caption +
                           "]]></ExeCaption><WindowOpenMode>1</WindowOpenMode>"
                           "<WindowOpenWidth>800</WindowOpenWidth>"
                           "<WindowOpenHeight>600</WindowOpenHeight></ExeConfig>";
  // 40 bytes of declaration line, 32 up to the caption, 23 of caption and 140 after it. The check
  // catches a slip in the literals before the loader is blamed for it.
  ASSERT_EQ(file.size(), 235u);

  TExeConfig cfg = Prior();
  LoadExeConfig(Write("ExeConfig.xml", file), cfg);
  EXPECT_EQ(cfg.Caption, caption);
  EXPECT_EQ(cfg.OpenMode, 1);
  EXPECT_EQ(cfg.OpenWidth, 800);
  EXPECT_EQ(cfg.OpenHeight, 600);
}

struct DocCase {
  const char* what;
  std::string body;  // after the declaration line
  std::string caption;
  // Expected after loading over Prior(), so 7, 70 and 77 mean that the element was not read.
  int32_t mode, width, height;
};

TEST_F(ExeConfigFiles, ReadsWhatIsThereAndKeepsTheRest) {
  // Three outcomes have to stay apart. A missing element keeps the prior value. An element whose
  // text does not convert sets the default, so 800px gives 800 and "1 " gives 600. A document that
  // is not well formed changes nothing, not even through elements that were closed before the
  // fault, such as the caption and mode ahead of the open WindowOpenWidth.
  const DocCase cases[] = {
      {"size without mode",
       "<ExeConfig><WindowOpenWidth>1024</WindowOpenWidth>"
       "<WindowOpenHeight>768</WindowOpenHeight></ExeConfig>",
       "prior", 7, 1024, 768},
      {"unconvertible numbers take their defaults",
       "<ExeConfig><WindowOpenMode>abc</WindowOpenMode><WindowOpenWidth>800px</WindowOpenWidth>"
       "<WindowOpenHeight>1 </WindowOpenHeight></ExeConfig>",
       "prior", 1, 800, 600},
      {"empty numbers take their defaults",
       "<ExeConfig><WindowOpenMode></WindowOpenMode><WindowOpenWidth/>"
       "<WindowOpenHeight>  </WindowOpenHeight></ExeConfig>",
       "prior", 1, 800, 600},
      {"numbers stored as they are",
       "<ExeConfig><WindowOpenMode>2</WindowOpenMode><WindowOpenWidth> 800</WindowOpenWidth>"
       "<WindowOpenHeight>-5</WindowOpenHeight></ExeConfig>",
       "prior", 2, 800, -5},
      {"other letter case",
       "<execonfig><execaption>t</execaption><WINDOWOPENWIDTH>1024</WINDOWOPENWIDTH>"
       "<windowOpenMODE>0</windowOpenMODE></execonfig>",
       "t", 0, 1024, 77},
      {"nested one level deeper, second caption ignored",
       "<ExeConfig><Settings><ExeCaption>first</ExeCaption><WindowOpenMode>3</WindowOpenMode>"
       "</Settings><ExeCaption>second</ExeCaption></ExeConfig>",
       "first", 3, 70, 77},
      {"depth first: a deep earlier match beats a shallow later one",
       "<ExeConfig><A><B><ExeCaption>deep</ExeCaption></B></A>"
       "<ExeCaption>shallow</ExeCaption></ExeConfig>",
       "deep", 7, 70, 77},
      {"the root itself is not a match, its name does not matter",
       "<ExeCaption><WindowOpenMode>0</WindowOpenMode></ExeCaption>", "prior", 0, 70, 77},
      {"empty caption", "<ExeConfig><ExeCaption></ExeCaption></ExeConfig>", "", 7, 70, 77},
      {"empty CDATA caption", "<ExeConfig><ExeCaption><![CDATA[]]></ExeCaption></ExeConfig>", "",
       7, 70, 77},
      {"self-closed caption", "<ExeConfig><ExeCaption/></ExeConfig>", "", 7, 70, 77},
      {"plain-text caption with a reference and raw code page bytes",
       "<ExeConfig><ExeCaption>A &amp; " + kGbkTitle + "</ExeCaption></ExeConfig>",
       "A & " + kGbkTitle, 7, 70, 77},
      {"blank caption kept as it is", "<ExeConfig><ExeCaption>  </ExeCaption></ExeConfig>", "  ", 7,
       70, 77},
      {"attributes are not elements",
       "<ExeConfig WindowOpenMode=\"3\"><x ExeCaption=\"a\"/></ExeConfig>", "prior", 7, 70, 77},
      {"no root element", "", "prior", 7, 70, 77},
      {"element left open: nothing is read",
       "<ExeConfig><ExeCaption>t</ExeCaption><WindowOpenMode>2</WindowOpenMode>"
       "<WindowOpenWidth>80",
       "prior", 7, 70, 77},
      {"mismatched end tag: nothing is read",
       "<ExeConfig><WindowOpenMode>2</WindowOpenMode></ExeConfog>", "prior", 7, 70, 77},
      {"unterminated CDATA: nothing is read",
       "<ExeConfig><WindowOpenMode>2</WindowOpenMode><ExeCaption><![CDATA[abc", "prior", 7, 70,
       77},
      {"the smallest sizes are stored as they are",
       "<ExeConfig><WindowOpenWidth>-2147483648</WindowOpenWidth>"
       "<WindowOpenHeight>$80000000</WindowOpenHeight></ExeConfig>",
       "prior", 7, INT32_MIN, INT32_MIN},
      {"a long caption keeps the characters a title shows",
       "<ExeConfig><ExeCaption>" + std::string(300, 'x') + "</ExeCaption></ExeConfig>",
       std::string(255, 'x'), 7, 70, 77},
  };
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh config for each case, or values from the case before would pass as kept ones.
    TExeConfig cfg = Prior();
    LoadExeConfig(Write("c.xml", kDecl + c.body), cfg);
    EXPECT_EQ(cfg.Caption, c.caption);
    EXPECT_EQ(cfg.OpenMode, c.mode);
    EXPECT_EQ(cfg.OpenWidth, c.width);
    EXPECT_EQ(cfg.OpenHeight, c.height);
  }
}

TEST_F(ExeConfigFiles, AFileAboveTheCapIsMalformedAndNothingOfItIsRead) {
  // A document that parses, with a caption that fills it to the size given.
  auto document = [](size_t size) {
    const std::string head = kDecl + "<ExeConfig><WindowOpenMode>2</WindowOpenMode><ExeCaption>";
    const std::string tail = "</ExeCaption></ExeConfig>";
    // The caption takes up what head and tail leave, so the document is exactly size bytes long.
    // The size must be at least that of head and tail together, because the unsigned subtraction
    // would wrap.
    return head + std::string(size - head.size() - tail.size(), 'c') + tail;
  };
  TExeConfig cfg = Prior();
  // One byte above the cap. The load returns without an exception and leaves the config alone,
  // unlike a file that cannot be opened.
  LoadExeConfig(Write("big.xml", document(kExeConfigMaxBytes + 1)), cfg);
  EXPECT_EQ(cfg.Caption, "prior");
  EXPECT_EQ(cfg.OpenMode, 7);

  // A file of exactly the cap is still read. The same config is used again: it holds the prior
  // values until here, so the change to mode 2 comes from this load.
  LoadExeConfig(Write("limit.xml", document(kExeConfigMaxBytes)), cfg);
  EXPECT_EQ(cfg.Caption, std::string(kCaptionChars, 'c'));
  EXPECT_EQ(cfg.OpenMode, 2);
}

TEST(ExeConfigCaption, KeepsTheBytesOfTheCharactersShown) {
  const std::string han = "\xE6\xBC\x94";  // one character, three bytes in UTF-8
  const std::string gbk = "\xD1\xDD";      // one character in code page 936
  // UTF-8 that code page 936 reads as other characters: "\xC3\xA9" is "é" in
  // UTF-8 and one character in code page 936.
  const std::string both = "\xC3\xA9";
  // The limit is 5 in all rows. Valid UTF-8 is cut after five characters, so 18 bytes of han
  // become 15. Other text is measured as code page 936, where five characters can take ten bytes:
  // "ab", one two-byte character and "cdefgh" make up those ten. Five times "\xC3\xA9" alone would
  // be valid UTF-8 and read as different characters, so the closing "\xFF" is kept as an eleventh
  // byte.
  struct Case {
    const char* what;
    std::string in;
    std::string kept;
  } cases[] = {
      {"short", "abc", "abc"},
      {"exactly the count", std::string(5, 'a'), std::string(5, 'a')},
      {"ASCII cut", std::string(9, 'a'), std::string(5, 'a')},
      {"UTF-8 cut between characters", han + han + han + han + han + han, han + han + han + han + han},
      {"code page 936 cut after five characters", gbk + gbk + gbk + gbk + gbk + gbk, gbk + gbk + gbk + gbk + gbk},
      {"code page 936 mixed with ASCII keeps up to twice the count", "ab" + gbk + "cdefghijk", "ab" + gbk + "cdefgh"},
      {"a part that would read as UTF-8 stays code page 936", both + both + both + both + both + both + "\xFF",
       both + both + both + both + both + "\xFF"},
      {"ASCII before a foreign byte", "abcdefgh\xFF", "abcdefgh\xFF"},
  };
  for (const Case& c : cases) {
    const std::string kept = KeptCaption(c.in, 5);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

// The exception has to carry both the path and the system's reason, since the message is all that
// the caller gets.
TEST_F(ExeConfigFiles, UnopenableFileThrowsNamingItAndChangesNothing) {
  const std::string missing = dir_ + "/ExeConfig.xml";
  TExeConfig cfg = Prior();
  try {
    LoadExeConfig(missing, cfg);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The quotes are part of the search, so the path must appear quoted and complete.
    EXPECT_NE(std::string(e.what()).find("\"" + missing + "\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  EXPECT_EQ(cfg.Caption, "prior");
  EXPECT_EQ(cfg.OpenMode, 7);

  // A folder under the name cannot be read either.
  EXPECT_THROW(LoadExeConfig(dir_, cfg), std::runtime_error);
  EXPECT_EQ(cfg.OpenWidth, 70);
}

// The steps build on each other: each Write adds a spelling beside the earlier ones, so their
// order matters. The folder must be on a file system that tells letter case apart.
TEST_F(ExeConfigFiles, FindFileNoCaseFindsRegularFilesOnly) {
  // None yet.
  EXPECT_EQ(FindFileNoCase(dir_, "ExeConfig.xml"), "");
  // A folder that does not exist gives the empty result too, not an exception.
  EXPECT_EQ(FindFileNoCase(dir_ + "/absent", "ExeConfig.xml"), "");

  // The authoring tool's spelling is found under ours.
  Write("exeConfig.xml", "x");
  EXPECT_EQ(FindFileNoCase(dir_, "ExeConfig.xml"), dir_ + "/exeConfig.xml");
  // A slash at the end of the folder is not doubled in the result.
  EXPECT_EQ(FindFileNoCase(dir_ + "/", "ExeConfig.xml"), dir_ + "/exeConfig.xml");

  // Several spellings: the smallest name, unless the exact one is there.
  Write("EXECONFIG.XML", "x");
  // Capitals sort before small letters in byte order, so EXECONFIG.XML comes before exeConfig.xml.
  EXPECT_EQ(FindFileNoCase(dir_, "ExeConfig.xml"), dir_ + "/EXECONFIG.XML");
  Write("ExeConfig.xml", "x");
  // The exact spelling wins although EXECONFIG.XML still sorts before it.
  EXPECT_EQ(FindFileNoCase(dir_, "ExeConfig.xml"), dir_ + "/ExeConfig.xml");

  EXPECT_EQ(FindFileNoCase(dir_, ""), "");
  // The name "." stands for the folder itself, which is not a regular file.
  EXPECT_EQ(FindFileNoCase(dir_, "."), "");
}

TEST_F(ExeConfigFiles, FindFileNoCaseRefusesLinksAndFolders) {
  // A real, readable file as the target, so a lookup that followed the links would succeed and
  // fail the test.
  const std::string outside = Write("outside.txt", "secret");
  ASSERT_EQ(mkdir((dir_ + "/p").c_str(), 0700), 0);
  const std::string preview = dir_ + "/p";
  // This link has the exact spelling asked for, so the preference for an exact match must not skip
  // the check of the file type.
  ASSERT_EQ(symlink(outside.c_str(), (preview + "/ExeConfig.xml").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (preview + "/EXECONFIG.xml").c_str()), 0);
  ASSERT_EQ(mkdir((preview + "/execonfig.XML").c_str(), 0700), 0);
  EXPECT_EQ(FindFileNoCase(preview, "ExeConfig.xml"), "");

  // A regular file under a later spelling is still found past the links.
  std::ofstream(preview + "/execonfig.xml") << "x";
  // The three refused names all sort before this one, so the search has to go on after a refusal
  // instead of giving up at the best match.
  EXPECT_EQ(FindFileNoCase(preview, "ExeConfig.xml"), preview + "/execonfig.xml");
}

}  // namespace
}  // namespace vantaro

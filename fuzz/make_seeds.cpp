// fuzz_seeds DIR: writes the binary seeds of the trailer and extraction
// fuzzers into DIR/trailer and DIR/extract. ZIP archives are put together
// by hand so that names, attributes and sizes can be anything. Also the
// player-code seeds in DIR/playercode.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/unit/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using vantaro::Crc32;

void Put(std::string& o, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o += static_cast<char>(v >> (8 * i));
}

struct TEntry {
  std::string Name;  // raw bytes
  std::string Data;
  uint32_t Mode = 0100644;  // Unix mode in the external attributes
  uint16_t Flags = 0;
  std::string Extra;
  int64_t DeclaredSize = -1;  // -1: the real size
  bool BadCrc = false;
};

TEntry File(std::string name, std::string data) {
  TEntry e;
  e.Name = std::move(name);
  e.Data = std::move(data);
  return e;
}
TEntry Folder(std::string name) {
  TEntry e = File(std::move(name), "");
  e.Mode = 040755;
  return e;
}

// Stored (uncompressed) entries, a central directory and its end record.
std::string Zip(const std::vector<TEntry>& entries) {
  std::string out, central;
  for (const TEntry& e : entries) {
    const uint32_t crc = Crc32(e.Data) ^ (e.BadCrc ? 1u : 0u);
    const uint64_t usize = e.DeclaredSize < 0 ? e.Data.size() : static_cast<uint64_t>(e.DeclaredSize);
    const uint64_t offset = out.size();
    Put(out, 0x04034b50, 4);
    Put(out, 20, 2);
    Put(out, e.Flags, 2);
    Put(out, 0, 2);  // stored
    Put(out, 0x6000, 2);
    Put(out, 0x5A21, 2);
    Put(out, crc, 4);
    Put(out, e.Data.size(), 4);
    Put(out, usize, 4);
    Put(out, e.Name.size(), 2);
    Put(out, e.Extra.size(), 2);
    out += e.Name + e.Extra + e.Data;

    Put(central, 0x02014b50, 4);
    Put(central, (3 << 8) | 20, 2);  // made on Unix
    Put(central, 20, 2);
    Put(central, e.Flags, 2);
    Put(central, 0, 2);
    Put(central, 0x6000, 2);
    Put(central, 0x5A21, 2);
    Put(central, crc, 4);
    Put(central, e.Data.size(), 4);
    Put(central, usize, 4);
    Put(central, e.Name.size(), 2);
    Put(central, e.Extra.size(), 2);
    Put(central, 0, 2);
    Put(central, 0, 2);
    Put(central, 0, 2);
    Put(central, static_cast<uint64_t>(e.Mode) << 16, 4);
    Put(central, offset, 4);
    central += e.Name + e.Extra;
  }
  const uint64_t cdOffset = out.size();
  out += central;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, central.size(), 4);
  Put(out, cdOffset, 4);
  Put(out, 0, 2);
  return out;
}

// The Info-ZIP Unicode Path field for an entry whose stored name is `raw`.
std::string UnicodePath(const std::string& raw, const std::string& utf8) {
  std::string body;
  Put(body, 1, 1);
  Put(body, Crc32(raw), 4);
  body += utf8;
  std::string f;
  Put(f, 0x7075, 2);
  Put(f, body.size(), 2);
  return f + body;
}

// A deflated archive made by libzip itself.
std::string Deflated() {
  const std::string tmp = (fs::temp_directory_path() / ("vantaro-seed-" + std::to_string(getpid()) + ".zip")).string();
  int err = 0;
  zip_t* za = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return "";
  static const std::string text(3000, 'x');
  static const std::string swf = "FWS\x0a" + std::string(200, '\x01');
  zip_dir_add(za, "files", ZIP_FL_ENC_UTF_8);
  zip_file_add(za, "VantaroShower.swf", zip_source_buffer(za, swf.data(), swf.size(), 0), ZIP_FL_ENC_UTF_8);
  zip_file_add(za, "files/extfiles/p1.txt", zip_source_buffer(za, text.data(), text.size(), 0), ZIP_FL_ENC_UTF_8);
  zip_close(za);
  std::ifstream in(tmp, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  fs::remove(tmp);
  return bytes;
}

std::string Le64(uint64_t v) {
  std::string s;
  Put(s, v, 8);
  return s;
}

void Write(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "trailer");
  fs::create_directories(dir / "extract");
  fs::create_directories(dir / "playercode");

  const std::string program = "\x7f" "ELF" + std::string(60, '\0');
  const std::string archive = Zip({File("VantaroShower.swf", "FWS")});
  auto packed = [&](const std::string& a, const std::string& d, const std::string& c) {
    return program + a + Le64(a.size()) + d + Le64(d.size()) + c + Le64(c.size());
  };
  Write(dir / "trailer/sound", packed(archive, "engine", "code"));
  Write(dir / "trailer/empty-pieces", Le64(0) + Le64(0) + Le64(0));
  Write(dir / "trailer/no-trailer", program);
  Write(dir / "trailer/short", "1234567");
  Write(dir / "trailer/huge-length", program + Le64(~0ull));
  Write(dir / "trailer/whole-file", program + Le64(program.size()));
  Write(dir / "trailer/second-too-long", program + Le64(1000) + "c" + Le64(1));

  Write(dir / "extract/presentation",
        Zip({File("VantaroShower.swf", "FWS\x0a"), Folder("files/"), Folder("files/extfiles/"),
             File("files/extfiles/p1.txt", "picture"), File("exeConfig.xml", "<ExeConfig/>")}));
  Write(dir / "extract/deflated", Deflated());
  Write(dir / "extract/escapes",
        Zip({File("../evil.txt", "e"), File("/abs.txt", "a"), File("a/../../b.txt", "b"), File("C:/x.txt", "x"),
             File("..\\win.txt", "w"), File("ok/..x", "fine"), File("./dot/./f", "f")}));
  TEntry link = File("lnk", "../outside");
  link.Mode = 0120777;
  Write(dir / "extract/links", Zip({link, File("link/through.txt", "t"), File("link", "replace the link")}));
  // GBK: "演示/文.txt", and a name whose trail byte is 0x5C ("\").
  TEntry gbk = File("\xd1\xdd\xca\xbe/\xce\xc4.txt", "g");
  TEntry utf8 = File("\xe6\xbc\x94\xe7\xa4\xba.txt", "u");
  utf8.Flags = 0x0800;
  TEntry unicodePath = File("x.txt", "p");
  unicodePath.Extra = UnicodePath("x.txt", "\xc3\xbc/x.txt");
  Write(dir / "extract/names", Zip({gbk, File("\x81\x5c.txt", "5c"), utf8, unicodePath, File("ctl\x01\x1f.txt", "c")}));
  Write(dir / "extract/clashes",
        Zip({File("a.txt", "1"), File("a.txt", "2"), Folder("d/"), File("d", "file over folder"), File("f", "x"),
             File("f/g", "folder over file")}));
  TEntry longer = File("longer", "short");
  longer.DeclaredSize = 100;
  TEntry shorter = File("shorter", "much longer data");
  shorter.DeclaredSize = 3;
  TEntry crc = File("crc", "data");
  crc.BadCrc = true;
  Write(dir / "extract/damaged", Zip({longer, shorter, crc}));

  // Entries sharing data, names that read alike, NUL bytes, deep paths, and
  // layouts of odd tools (data in front, comment length, disk numbers, ZIP64).
  namespace tz = vantaro::testzip;
  tz::TLayout aliases;
  for (int i = 0; i < 8; ++i) aliases.Aliases.push_back({0, "copy" + std::to_string(i)});
  Write(dir / "extract/shared-data", tz::BuildZip({tz::Stored("a", std::string(300, 'a')), tz::Stored("b", "b")}, aliases));
  Write(dir / "extract/alike",
        tz::BuildZip({tz::Stored("pic\xFF.png", "1"), tz::Stored("pic\xFE.png", "2"), tz::Stored("a/b", "3"),
                      tz::Stored("a\\b", "4"), tz::Stored(std::string("te\0t", 4), "5"),
                      tz::Stored(std::string("te\0x/../..", 11), "6")}));
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "d/";
  Write(dir / "extract/deep", tz::BuildZip({tz::Stored(deep + "f", "deep"), tz::Stored(deep.substr(0, 400) + "g", "ok")}));
  tz::TLayout odd;
  odd.Prefix = "MZ" + std::string(100, 'S');
  odd.Disk = odd.CdDisk = odd.EntryDisk = 1;
  odd.Comment = "cut";
  odd.DeclaredCommentLength = 50;
  const std::vector<tz::TRawEntry> some = {tz::Stored("VantaroShower.swf", "FWS"), tz::Stored("files/", ""),
                                           tz::Stored("files/p.txt", "p"), tz::Stored("..\\x.txt", "x")};
  Write(dir / "extract/odd-layout", tz::BuildZip(some, odd));
  tz::TLayout zip64;
  zip64.Zip64End = true;
  zip64.Prefix = "junk";
  Write(dir / "extract/zip64-end", tz::BuildZip(some, zip64));

  const std::string wasm = std::string("\0asm\1\0\0\0", 8);
  Write(dir / "playercode/bundle", Zip({File("ruffle.js", "import('./core.js')"), File("core.js", "x"),
                                        File("abc.wasm", wasm), File("LICENSE", "l"), File("sub/x.js", "y"),
                                        File("core.js.map", "{}")}));
  Write(dir / "playercode/no-wasm", Zip({File("ruffle.js", "x")}));
  Write(dir / "playercode/empty-main", Zip({File("ruffle.js", ""), File("a.wasm", wasm)}));
  Write(dir / "playercode/twice", Zip({File("ruffle.js", "1"), File("ruffle.js", "2"), File("a.wasm", wasm)}));
  return 0;
}

#pragma once
// What each fuzz target does with one input, and what must hold afterwards.
// Shared by the libFuzzer targets and by their replay drivers, which run
// every seed under CTest (fuzz.replay.*): the generated ones and those kept
// in fuzz/corpus/<target>, where an input that once crashed a target goes.
// Each check returns "" when the input was handled soundly, else a
// description of what went wrong.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Files.h"
#include "TempDir.h"
#include "base/DisplayText.h"
#include "app/ExeConfigReader.h"
#include "base/Codepage.h"
#include "base/Trailer.h"
#include "payload/WorkFolders.h"
#include "payload/ZipDirectory.h"
#include "payload/ZipMaster19.h"
#include "payload/ZipNames.h"
#include "player/FlashXMLParase.h"
#include "player/PlayerCodeBundle.h"
#include "player/ServedPath.h"

namespace vantaro::fuzz {

namespace fs = std::filesystem;

// A private folder for one process, under $TMPDIR (or /tmp), removed with it.
class TScratch : public test::TTempDir {
 public:
  TScratch() : TTempDir("vantaro-fuzz") {}
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  const std::string Dir = TTempDir::Path().string();
};

using test::ReadFile;
using test::WriteFile;

// ---- payload trailer ---------------------------------------------------------

// The trailer read independently: the three pieces, or false when a length
// does not fit in what is left of the file.
inline bool ReferenceTrailer(std::string_view file, std::string pieces[3]) {
  uint64_t back = 0;
  const uint64_t size = file.size();
  for (int k = 0; k < 3; ++k) {
    if (size - back < 8) return false;
    uint64_t len = 0;
    for (int i = 7; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(file[size - back - 8 + i]);
    back += 8;
    if (len > size - back) return false;
    pieces[k] = std::string(file.substr(size - back - len, len));
    back += len;
  }
  return true;
}

// Unpacks the input as a program file: a damaged trailer must end in "Stream
// read error" and nothing else; a sound one must give exactly its pieces.
inline std::string CheckTrailer(std::string_view data, const TScratch& s) {
  const std::string source = s.Path("player");
  if (!WriteFile(source, data)) return "";
  const TPayloadTargets t{s.Path("DelZip190.dll"), s.Path("Data.zip"), s.Path("flash.ocx")};
  std::string want[3];  // player code, engine, archive
  const bool sound = ReferenceTrailer(data, want);
  try {
    UnpackPayload(source, t);
  } catch (const EReadError& e) {
    if (sound) return std::string("a sound trailer was refused: ") + e.what();
    if (std::string(e.what()) != "Stream read error") return std::string("unexpected message: ") + e.what();
    return "";
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  }
  if (!sound) return "a damaged trailer was accepted";
  if (ReadFile(t.PlayerCodePath) != want[0]) return "player code piece differs";
  if (ReadFile(t.ZipDllPath) != want[1]) return "engine piece differs";
  if (ReadFile(t.ArchivePath) != want[2]) return "archive piece differs";
  return "";
}

// ---- launch settings ------------------------------------------------------

// StrToIntDef's rule written out with std::from_chars.
inline bool ReferenceStrToInt(std::string_view s, int32_t& out) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  int base = 10;
  if (s.substr(i, 1) == "$") {
    base = 16;
    i += 1;
  } else if (s.substr(i, 2) == "0x" || s.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  }
  const std::string_view digits = s.substr(i);
  if (digits.empty()) return false;
  for (char c : digits) {
    const bool dec = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!dec && !(base == 16 && hex)) return false;
  }
  uint64_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  if (base == 16) {
    if (v > 0xFFFFFFFFu) return false;
    uint32_t u = static_cast<uint32_t>(v);
    if (neg) u = 0u - u;
    out = static_cast<int32_t>(u);
    return true;
  }
  if (v > (neg ? 2147483648u : 2147483647u)) return false;
  out = static_cast<int32_t>(neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

inline std::string CheckStrToInt(std::string_view data) {
  int32_t want = 0;
  const bool valid = ReferenceStrToInt(data, want);
  for (int32_t def : {0, -1, 800}) {
    const int32_t got = StrToIntDef(data, def);
    if (got != (valid ? want : def))
      return "StrToIntDef gave " + std::to_string(got) + ", expected " + std::to_string(valid ? want : def);
  }
  return "";
}

// The input as StrToIntDef's text, then as ExeConfig.xml: a readable file
// never throws, whatever it holds.
inline std::string CheckSettings(std::string_view data, const TScratch& s) {
  if (std::string r = CheckStrToInt(data); !r.empty()) return r;
  const std::string path = s.Path("ExeConfig.xml");
  if (!WriteFile(path, data)) return "";
  TExeConfig cfg;
  try {
    LoadExeConfig(path, cfg);
  } catch (const std::exception& e) {
    return std::string("a readable file threw: ") + e.what();
  }
  if (cfg.Caption.size() > 2 * kCaptionChars + 1) return "the caption keeps more than it shows";
  // The same bytes as text for a box: valid UTF-8 without control characters.
  const std::string shown = DisplayText(data);
  if (!IsValidUtf8(shown)) return "display text is not UTF-8";
  for (char c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "display text holds a control character";
  return "";
}

// ---- presentation requests ---------------------------------------------------

inline std::string CheckRequest(std::string_view data) {
  try {
    TXMLParase p{std::string(data)};
    if (p.ArgumentCount() < 0) return "negative argument count";
    try {
      const std::string name = p.GetFunctionName();
      if (name.find('\0') != std::string::npos && data.find('\0') == std::string_view::npos)
        return "a NUL byte appeared in the name";
    } catch (const std::runtime_error&) {
    }
  } catch (const std::runtime_error&) {
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  }
  return "";
}

// ---- archive entry names -----------------------------------------------------

inline bool IsSep(char c) { return c == '/' || c == '\\'; }

// A name as libzip hands it over (a C string), decoded, split and judged.
inline std::string CheckEntryName(std::string_view data) {
  const std::string_view raw = data.substr(0, data.find('\0'));
  const std::string name = DecodeEntryName(raw);
  if (!IsValidUtf8(name)) return "decoded name is not UTF-8";
  if (IsValidUtf8(raw) && name != raw) return "a UTF-8 name was changed";
  if (name.find('\0') != std::string::npos) return "decoding made a NUL byte";

  const TEntryPath p = SplitEntryPath(name);
  bool hasDotDot = false;
  for (size_t i = 0; i <= name.size();) {
    size_t j = i;
    while (j < name.size() && !IsSep(name[j])) ++j;
    if (name.substr(i, j - i) == "..") hasDotDot = true;
    i = j + 1;
  }
  if (!name.empty() && IsSep(name[0]) && p.Verdict != TEntryPathVerdict::Absolute) return "absolute name not refused";
  if (hasDotDot && p.Verdict == TEntryPathVerdict::Ok) return "\"..\" not refused";
  if (p.Verdict != TEntryPathVerdict::Ok) {
    if (!p.Components.empty()) return "a refused name kept components";
  } else {
    if (p.Components.empty()) return "an accepted name has no components";
    fs::path joined = "/base";
    for (const std::string& c : p.Components) {
      if (c.empty() || c == "." || c == "..") return "bad component \"" + c + "\"";
      for (char ch : c)
        if (IsSep(ch)) return "separator inside component \"" + c + "\"";
      joined /= c;
    }
    const std::string norm = joined.lexically_normal().string();
    if (norm.rfind("/base/", 0) != 0) return "escapes the target: " + norm;
  }
  const std::string shown = QuotedName(name);
  for (unsigned char c : shown)
    if (c < 0x20 || c == 0x7F) return "control character in a quoted name";
  return "";
}

// ---- served paths ------------------------------------------------------------

// Root "in" with a.txt, sub/b.txt and a link to the folder beside it, "out",
// which holds a file that must never be served.
struct TServedTree {
  explicit TServedTree(const TScratch& s) {
    std::error_code ec;
    fs::create_directories(s.Path("in/sub"), ec);
    fs::create_directories(s.Path("out"), ec);
    WriteFile(s.Path("in/a.txt"), "a");
    WriteFile(s.Path("in/sub/b.txt"), "b");
    WriteFile(s.Path("out/secret"), "s");
    fs::create_symlink("../out", s.Path("in/link"), ec);
    fs::create_symlink("../out/secret", s.Path("in/sub/to-secret"), ec);
    Root = OpenServedRoot(s.Path("in"));
    struct stat st;
    for (const char* f : {"in/a.txt", "in/sub/b.txt"})
      if (stat(s.Path(f).c_str(), &st) == 0) Inside.insert(st.st_ino);
  }
  TFd Root;
  std::set<ino_t> Inside;
};

inline std::string CheckServedPath(std::string_view data, const TServedTree& tree) {
  const auto parts = SplitServedPath(data);
  if (!parts) return "";
  for (const std::string& c : *parts)
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos || c.find('\0') != std::string::npos)
      return "unservable component accepted: \"" + DisplayText(c) + "\"";
  TServedFile f = OpenServedFile(tree.Root.Get(), *parts);
  if (f.Result != TServeResult::Ok) return "";
  struct stat st;
  if (fstat(f.Fd.Get(), &st) != 0 || !tree.Inside.count(st.st_ino)) return "served a file outside the root";
  return "";
}

// ---- player code bundle -------------------------------------------------------

// The player-code piece as a runtime bundle, under small limits: never an
// exception, and a bundle only with root-level .js and .wasm files within
// the limits, a non-empty "ruffle.js" and a WebAssembly module among them.
inline std::string CheckPlayerCode(std::string_view data) {
  TPlayerCodeLimits limits;
  limits.MaxStreamBytes = 1 << 20;
  limits.MaxFileBytes = 64 << 10;
  limits.MaxTotalBytes = 128 << 10;
  limits.MaxEntries = 32;
  std::istringstream in{std::string(data)};
  std::shared_ptr<const TPlayerCodeBundle> b;
  try {
    b = ReadPlayerCodeBundle(in, limits);
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  if (!b) return "";
  uint64_t total = 0;
  bool wasm = false;
  for (const auto& [name, content] : b->Files) {
    const bool js = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0;
    const bool w = name.size() > 5 && name.compare(name.size() - 5, 5, ".wasm") == 0;
    if (!js && !w) return "kept a file that is neither .js nor .wasm: " + DisplayText(name);
    if (name.find_first_of("/\\") != std::string::npos) return "kept a file below the root: " + DisplayText(name);
    if (content.size() > limits.MaxFileBytes) return "a file over the limit";
    total += content.size();
    wasm = wasm || w;
  }
  if (total > limits.MaxTotalBytes || b->Files.size() > limits.MaxEntries) return "a bundle over the limits";
  const auto main = b->Files.find("ruffle.js");
  if (main == b->Files.end() || main->second.empty()) return "a bundle without ruffle.js";
  if (!wasm) return "a bundle without a WebAssembly module";
  return "";
}

// ---- whole-archive extraction -------------------------------------------------

struct TTreeEntry {
  std::string Path;
  bool Link = false;
  bool Folder = false;
};

inline void ListTree(const std::string& dir, const std::string& rel, std::vector<TTreeEntry>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    const std::string full = dir + "/" + n;
    if (lstat(full.c_str(), &st) != 0) continue;
    out.push_back({rel + n, S_ISLNK(st.st_mode), S_ISDIR(st.st_mode)});
    if (S_ISDIR(st.st_mode)) ListTree(full, rel + n + "/", out);
  }
  closedir(d);
}

// The archive's directory as the engine reads it.
inline TZipDirectory ReadDirectory(const std::string& path) {
  TZipDirectory d;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    d.Problem = "cannot open";
    return d;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) d = ReadZipDirectory(fd, st.st_size);
  close(fd);
  return d;
}

// Sum of the declared sizes: the harness skips archives that would fill the
// disk (the engine writes no more than each entry declares).
inline int64_t DeclaredSize(const TZipDirectory& d) {
  int64_t total = 0;
  for (const TZipDirEntry& e : d.Entries) total += e.Size > (1u << 30) ? (1 << 30) : static_cast<int64_t>(e.Size);
  return total;
}

// Every path component of every entry name, as the engine decodes them: any
// file or folder the extraction leaves must carry one of these names (a
// temporary file left behind would not).
inline std::set<std::string> EntryComponents(const TZipDirectory& d) {
  std::set<std::string> out;
  for (const TZipDirEntry& e : d.Entries)
    for (std::string& c : SplitEntryPath(DecodeEntryName(EntryNameBytes(e))).Components) out.insert(std::move(c));
  return out;
}

// Whether two entries (or an entry and the directory) share a byte, pair by
// pair: the reference for the engine's sweep.
inline bool AnyOverlap(const TZipDirectory& d) {
  const size_t n = d.Entries.size();
  const uint64_t dirStart = d.TailStart, dirEnd = d.TailStart + d.Tail.size();
  for (size_t i = 0; i < n; ++i) {
    const TZipDirEntry& a = d.Entries[i];
    if (a.LocalOffset < dirEnd && dirStart < a.DataEnd) return true;
    for (size_t j = i + 1; j < n; ++j) {
      const TZipDirEntry& b = d.Entries[j];
      if (a.LocalOffset < b.DataEnd && b.LocalOffset < a.DataEnd) return true;
    }
  }
  return false;
}

// File entries that must each be written or reported: a name the engine
// accepts that is no folder by its name or its attributes. Entries whose
// stored name repeats an earlier one's replace it and are not counted.
inline int EntriesToAccountFor(const TZipDirectory& d) {
  int n = 0;
  std::set<std::string> seen;
  for (const TZipDirEntry& e : d.Entries) {
    const TEntryPath p = SplitEntryPath(DecodeEntryName(EntryNameBytes(e)));
    if (p.Verdict != TEntryPathVerdict::Ok || p.IsFolder) continue;
    if (((e.ExternalAttr >> 16) & S_IFMT) == S_IFDIR && e.Size == 0) continue;
    n += seen.insert(e.StoredName).second;
  }
  return n;
}

// One extraction of `archive` into `target`: what it reported and left.
struct TExtraction {
  std::string Problem;  // a broken rule of the progress reports
  int Failed = 0;
  std::vector<std::string> Messages;
  std::string Tree;  // every path under the target with its size and content hash
  int Files = 0;     // regular files under the target
};

inline TExtraction ExtractOnce(const std::string& archive, const std::string& target, bool readAhead,
                               int abortAfter) {
  TExtraction x;
  TZipMaster19 zip;
  zip.OnMessage = [&](TZipMaster19&, const std::string& m) { x.Messages.push_back(m); };
  int64_t last = -1, total = -1;
  int reports = 0;
  std::stop_source stop;
  zip.OnProgress = [&](TZipMaster19&, const TZMProgressDetails& d) {
    if (++reports == abortAfter) stop.request_stop();
    if (!x.Problem.empty()) return;
    const int pc = d.TotalPerCent();
    if (total < 0) total = d.TotalSize;
    if (d.TotalSize != total) x.Problem = "progress total changed";
    else if (d.TotalPosition < last) x.Problem = "progress went back";
    else if (d.TotalPosition > d.TotalSize) x.Problem = "progress past its total";
    else if (pc < 0 || pc > 100) x.Problem = "per-cent out of range";
    last = d.TotalPosition;
  };
  zip.ExtrOptions = {TZMExtrOpt::ExtrDirNames, TZMExtrOpt::ExtrOverWrite};
  zip.ExtrBaseDir = target;
  zip.ReadAhead = readAhead;
  zip.SetZipFileName(archive);
  x.Failed = zip.Extract(stop.get_token());
  if (x.Failed < 0) x.Problem = "negative failure count";

  std::vector<TTreeEntry> all;
  ListTree(target, "", all);
  std::vector<std::string> lines;
  for (const TTreeEntry& e : all) {
    x.Files += !e.Link && !e.Folder;
    const std::string content = e.Link || e.Folder ? "" : ReadFile(target + "/" + e.Path);
    lines.push_back(e.Path + (e.Link ? " link " : e.Folder ? " folder " : " ") + std::to_string(content.size()) +
                    " " + std::to_string(std::hash<std::string>()(content)));
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) x.Tree += l + "\n";
  return x;
}

// Extracts the input as an archive into "target", where a link to the folder
// beside it ("outside") was planted, once with the read-ahead thread and
// once without, stopping both after the same progress report when the
// input's last byte says so. Nothing may appear anywhere but below the
// target, no link may be made, nothing but entries may stay behind, the
// progress must stay within its total, and both ways must end alike.
inline std::string CheckExtract(std::string_view data, const TScratch& s, int64_t sizeCap = 32 << 20) {
  const std::string archive = s.Path("in.zip");
  const std::string target = s.Path("target");
  if (!WriteFile(archive, data)) return "";
  const TZipDirectory dir = ReadDirectory(archive);
  if (DeclaredSize(dir) > sizeCap) return "";
  const std::set<std::string> names = EntryComponents(dir);
  const unsigned char tail = data.empty() ? 0 : static_cast<unsigned char>(data.back());
  const int abortAfter = (tail & 3) == 3 ? 1 + (tail >> 2) % 16 : 0;

  TExtraction runs[2];
  for (int r = 0; r < 2; ++r) {
    DeleteTree(target);
    DeleteTree(s.Path("outside"));
    std::error_code ec;
    fs::create_directories(target, ec);
    fs::create_directories(s.Path("outside"), ec);
    fs::create_symlink("../outside", target + "/link", ec);
    try {
      runs[r] = ExtractOnce(archive, target, r == 0, abortAfter);
    } catch (const std::exception& e) {
      return std::string("exception: ") + e.what();
    }
    const std::string how = r == 0 ? " (read-ahead)" : " (one thread)";
    if (!runs[r].Problem.empty()) return runs[r].Problem + how;

    std::vector<TTreeEntry> all;
    ListTree(s.Dir, "", all);
    for (const TTreeEntry& e : all) {
      if (e.Path == "in.zip" || e.Path == "target" || e.Path == "outside" || e.Path == "target/link") continue;
      if (e.Path.rfind("target/", 0) != 0) return "written outside the target: " + DisplayText(e.Path) + how;
      if (e.Link) return "a link was made: " + DisplayText(e.Path) + how;
      if (!names.count(e.Path.substr(e.Path.rfind('/') + 1)))
        return "a file no entry names was left: " + DisplayText(e.Path) + how;
    }
  }
  if (runs[0].Failed != runs[1].Failed)
    return "failures differ: " + std::to_string(runs[0].Failed) + " with read-ahead, " +
           std::to_string(runs[1].Failed) + " without";
  if (runs[0].Messages != runs[1].Messages) return "messages differ with and without read-ahead";
  if (runs[0].Tree != runs[1].Tree) return "files differ with and without read-ahead";

  // Entries sharing data refuse the archive, and nothing else does so.
  const TExtraction& x = runs[0];
  auto said = [&](const std::string& start) {
    for (const std::string& m : x.Messages)
      if (m.rfind(start, 0) == 0) return true;
    return false;
  };
  const std::string quoted = QuotedName(archive);
  const bool refusedOverlap = said("Cannot open archive " + quoted + ": refused: ");
  if (dir.Problem.empty() && dir.Entries.size() <= 2000 && refusedOverlap != AnyOverlap(dir))
    return refusedOverlap ? "refused for overlap, but no entries overlap" : "overlapping entries were not refused";

  // No entry is lost silently (two names that decode alike among them):
  // each file entry is written under a path of its own or counted as failed.
  if (dir.Problem.empty() && !said("Cannot open archive ") && !said("Extraction of archive " + quoted + " was aborted")) {
    const int want = EntriesToAccountFor(dir);
    const int written = x.Files;
    if (want > written + x.Failed)
      return "an entry was lost silently: " + std::to_string(want) + " file entries, " + std::to_string(written) +
             " files written, " + std::to_string(x.Failed) + " failures";
  }
  return "";
}

}  // namespace vantaro::fuzz

#include "payload/TFd.h"
#include "payload/Packer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <pugixml.hpp>

#include "app/ExeConfigReader.h"
#include "payload/WorkFolders.h"
#include "payload/ZipWriter.h"

namespace vantaro {

namespace {


std::string Quote(const std::string& s) { return "\"" + s + "\""; }
std::string Errno() { return std::strerror(errno); }

// Opens an input that must be a regular file.
TFd OpenInputFile(const std::string& what, const std::string& path) {
  TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw EPackError("The " + what + " " + Quote(path) + " cannot be read: " + Errno() + ".");
  struct stat st;
  if (fstat(fd.Get(), &st) != 0)
    throw EPackError("The " + what + " " + Quote(path) + " cannot be read: " + Errno() + ".");
  if (!S_ISREG(st.st_mode)) throw EPackError("The " + what + " " + Quote(path) + " is not a file.");
  return fd;
}

// --- Zipping a folder ------------------------------------------------------

bool IsUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Files that are compressed already gain nothing from deflate.
bool IsCompressedKind(const std::string& name) {
  static const char* const kStored[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".mp3", ".mp4", ".m4a",
                                        ".m4v", ".flv",  ".f4v", ".ogg", ".webm", ".zip", ".gz",  ".7z"};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const char* ext : kStored) {
    std::size_t n = std::strlen(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// Opens `rel` (a "/"-separated path below the folder behind rootFd) without
// following a link at any step, so a file swapped for a link after the walk
// still cannot lead out of the folder.
int OpenBeneath(int rootFd, const std::string& rel) {
  TFd dir(dup(rootFd));
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = rel.find('/', start);
    std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos)
      return openat(dir.Get(), part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    TFd next(openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return -1;
    dir = std::move(next);
    start = slash + 1;
  }
}

class TFolderZipper {
 public:
  TFolderZipper(TZipWriter& zip, int rootFd, const std::string& folder, std::vector<std::string>& warnings,
                const TZipFolderOptions& options)
      : FZip(zip), FRootFd(rootFd), FFolder(folder), FWarnings(warnings), FOptions(options) {}

  void AddFolder(int dirFd, const std::string& prefix) {
    std::vector<std::string> names = ListNames(dirFd, prefix);
    std::sort(names.begin(), names.end());  // the same folder always gives the same archive
    for (const std::string& name : names) {
      std::string rel = prefix + name;
      struct stat st;
      if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(rel, Errno());
      if (Skipped(st)) continue;
      if (S_ISLNK(st.st_mode)) {
        FWarnings.push_back("Left out the symbolic link " + Quote(rel) + ".");
      } else if (S_ISDIR(st.st_mode)) {
        FZip.AddFolder(Info(rel + "/", st));
        TFd sub(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.Get() < 0) Fail(rel, Errno());
        AddFolder(sub.Get(), rel + "/");
      } else if (S_ISREG(st.st_mode)) {
        AddFile(rel, st);
      } else {
        FWarnings.push_back("Left out " + Quote(rel) + ": it is not a regular file.");
      }
    }
  }

  std::uint64_t Files() const { return FFiles; }

 private:
  [[noreturn]] void Fail(const std::string& rel, const std::string& why) {
    throw EPackError("The presentation folder " + Quote(FFolder) + " cannot be zipped at " + Quote(rel) +
                     ": " + why + ".");
  }

  bool Skipped(const struct stat& st) const {
    for (const auto& [dev, ino] : FOptions.Skip)
      if (dev == static_cast<std::uint64_t>(st.st_dev) && ino == static_cast<std::uint64_t>(st.st_ino)) return true;
    return false;
  }

  TZipEntryInfo Info(const std::string& name, const struct stat& st) {
    TZipEntryInfo info;
    info.Name = name;
    info.Utf8 = IsUtf8(name);
    if (!info.Utf8) FWarnings.push_back("The name " + Quote(name) + " is not UTF-8; it is stored as it is.");
    info.Time = FOptions.EntryTime ? *FOptions.EntryTime : static_cast<std::int64_t>(st.st_mtime);
    info.Mode = st.st_mode & 0xFFFF;
    return info;
  }

  std::vector<std::string> ListNames(int dirFd, const std::string& prefix) {
    std::vector<std::string> names;
    int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
      if (listFd >= 0) close(listFd);
      Fail(prefix.empty() ? "." : prefix, Errno());
    }
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
  }

  void AddFile(const std::string& rel, const struct stat& st) {
    // Opened only now and never through a link, one file at a time.
    TFd in(OpenBeneath(FRootFd, rel));
    struct stat now;
    if (in.Get() < 0) Fail(rel, Errno());
    if (fstat(in.Get(), &now) != 0) Fail(rel, Errno());
    if (!S_ISREG(now.st_mode)) Fail(rel, "it is no longer a regular file");
    if (fcntl(in.Get(), F_SETFL, 0) != 0) Fail(rel, Errno());  // blocking reads from here on
    std::uint64_t bytes = 0;
    try {
      bytes = FZip.AddFile(Info(rel, st), in.Get(), !FOptions.Store && !IsCompressedKind(rel));
    } catch (const EPackError&) {
      throw;
    } catch (const std::exception& e) {
      Fail(rel, e.what());
    }
    ++FFiles;
    FBytes += bytes;
    if (FOptions.Progress) FOptions.Progress(FFiles, FBytes);
  }

  TZipWriter& FZip;
  int FRootFd;
  std::string FFolder;
  std::vector<std::string>& FWarnings;
  const TZipFolderOptions& FOptions;
  std::uint64_t FFiles = 0;
  std::uint64_t FBytes = 0;
};

// --- Writing the output ----------------------------------------------------

void WriteAll(int fd, const unsigned char* p, std::size_t size, const std::string& output) {
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      throw EPackError("The output " + Quote(output) + " cannot be written: " + Errno() + ".");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Copies everything `in` holds; gives the number of bytes copied, which is
// what the length field must say even if the file changed meanwhile.
std::uint64_t CopyAll(int in, const std::string& inPath, int out, const std::string& output,
                      std::vector<unsigned char>& buffer) {
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EPackError("The file " + Quote(inPath) + " cannot be read: " + Errno() + ".");
    if (n == 0) return total;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(n), output);
    total += static_cast<std::uint64_t>(n);
  }
}

void WriteLength(int out, std::uint64_t value, const std::string& output) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  WriteAll(out, bytes, sizeof bytes, output);
}

// A private folder beside the output for the archive and the output being
// written; removed with whatever is left in it.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& output) {
    std::string::size_type slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : output.substr(0, slash));
    std::string templ = AddBackslash(folder) + ".vantaro-pack-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
      throw EPackError("The output " + Quote(output) + " cannot be written: " + Errno() + ".");
    FPath = buf.data();
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  ~TScratchFolder() { DeleteTree(FPath); }
  std::string Path(const char* name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

void CheckZip(const std::string& path) {
  TFd fd = OpenInputFile("archive", path);
  unsigned char sig[4] = {};
  ssize_t n = pread(fd.Get(), sig, sizeof sig, 0);
  // A ZIP archive of ours starts with a local header, or is empty ("PK\5\6").
  bool pk = n == 4 && sig[0] == 'P' && sig[1] == 'K' &&
            ((sig[2] == 3 && sig[3] == 4) || (sig[2] == 5 && sig[3] == 6));
  if (!pk) throw EPackError("The archive " + Quote(path) + " is not a ZIP archive.");
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, err);
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EPackError("The archive " + Quote(path) + " is not a ZIP archive: " + why + ".");
  }
  zip_discard(za);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The names in a folder (sorted); `folders` receives the sub-folders that
// are real folders, not links.
std::vector<std::string> FolderFiles(const std::string& dir, std::vector<std::string>* folders) {
  std::vector<std::string> files;
  DIR* d = opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) files.emplace_back(e->d_name);
    if (S_ISDIR(st.st_mode) && folders) folders->emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  if (folders) std::sort(folders->begin(), folders->end());
  return files;
}

std::vector<std::string> ArchiveNames(const std::string& path) {
  std::vector<std::string> names;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (!za) return names;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  zip_discard(za);
  std::sort(names.begin(), names.end());
  return names;
}

// Up to `cap` bytes of the archive entry `name`; false when there is none.
bool ReadArchiveEntry(const std::string& path, const std::string& name, std::size_t cap, std::string& data) {
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (!za) return false;
  bool ok = false;
  zip_int64_t index = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
  if (index >= 0) {
    if (zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0)) {
      data.resize(cap);
      zip_int64_t got = zip_fread(f, data.data(), cap);
      data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      ok = got >= 0;
      zip_fclose(f);
    }
  }
  zip_discard(za);
  return ok;
}

constexpr const char kMovie[] = "VantaroShower.swf";

void CheckOutputIsNoInput(const TPackOptions& options) {
  struct stat out;
  if (stat(options.OutputPath.c_str(), &out) != 0) return;  // a new file can be no input
  if (S_ISDIR(out.st_mode)) throw ERefused("The output " + Quote(options.OutputPath) + " is a folder.");
  const std::pair<const char*, const std::string*> inputs[] = {
      {"player", &options.PlayerPath},        {"engine library", &options.EnginePath},
      {"player code", &options.PlayerCodePath}, {"archive", &options.ZipPath}};
  for (const auto& [what, path] : inputs) {
    struct stat in;
    if (path->empty() || stat(path->c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw ERefused("The output " + Quote(options.OutputPath) + " is the " + what +
                     " itself; writing it would destroy the input. Choose another name with -o.");
  }
}

}  // namespace

std::string CheckMovie(const std::string& path, bool isFolder) {
  const std::string none = "The presentation " + Quote(path) + " has no " + Quote(kMovie) + " at its root";
  if (isFolder) {
    std::vector<std::string> folders;
    const std::vector<std::string> files = FolderFiles(path, &folders);
    if (std::find(files.begin(), files.end(), kMovie) != files.end()) return "";
    for (const std::string& f : files)
      if (EqualNoCase(f, kMovie))
        return none + ", only " + Quote(f) + ": the player looks for the exact name. Rename it to " +
               Quote(kMovie) + ".";
    for (const std::string& sub : folders)
      for (const std::string& f : FolderFiles(AddBackslash(path) + sub, nullptr))
        if (EqualNoCase(f, kMovie))
          return none + "; it lies one folder down, as " + Quote(sub + "/" + f) + ". Pack that folder: --folder " +
                 Quote(AddBackslash(path) + sub) + ".";
    return none + ": the player would have nothing to show.";
  }
  const std::vector<std::string> names = ArchiveNames(path);
  if (std::find(names.begin(), names.end(), kMovie) != names.end()) return "";
  for (const std::string& n : names)
    if (EqualNoCase(n, kMovie))
      return none + ", only " + Quote(n) + ": the player looks for the exact name. Rename it to " + Quote(kMovie) +
             ".";
  for (const std::string& n : names) {
    std::string::size_type slash = n.find('/');
    if (slash == std::string::npos || slash == 0 || n.find('/', slash + 1) != std::string::npos) continue;
    if (EqualNoCase(n.substr(slash + 1), kMovie)) {
      const std::string folder = n.substr(0, slash);
      return none + "; it lies one folder down, as " + Quote(n) +
             ": the archive was made with its folder (zip -r p.zip " + folder +
             "/). Zip the folder's content instead: cd " + folder + " && zip -r ../p.zip . (or pack the folder with --folder " +
             folder + ").";
    }
  }
  return none + ": the player would have nothing to show.";
}

std::string CheckSettings(const std::string& path, bool isFolder) {
  constexpr std::size_t kCap = 16u << 20;
  std::string data, name = "exeConfig.xml";
  if (isFolder) {
    const std::string file = FindFileNoCase(path, "ExeConfig.xml");
    if (file.empty()) return "";
    name = file.substr(file.rfind('/') + 1);
    TFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0) return "";
    data.resize(kCap);
    ssize_t n = read(fd.Get(), data.data(), kCap);
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  } else {
    for (const std::string& n : ArchiveNames(path))
      if (EqualNoCase(n, "ExeConfig.xml")) {
        name = n;
        break;
      }
    if (!ReadArchiveEntry(path, "ExeConfig.xml", kCap, data)) return "";
  }
  // Parsed as the player parses it.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size(),
                                                  pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                  pugi::encoding_utf8);
  if (parsed) return "";
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)),
                                               data.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (data[i] == '\n') ++line, lineStart = i + 1;
  return "The settings file " + Quote(name) + " is malformed at line " + std::to_string(line) + ", column " +
         std::to_string(at - lineStart + 1) + ": " + parsed.description() +
         ". The player will ignore it and use its defaults.";
}

std::uint64_t ZipFolder(const std::string& folder, const std::string& zipPath, std::vector<std::string>& warnings,
                        const TZipFolderOptions& options) {
  // The folder named by the caller may itself be reached through a link;
  // below it, nothing is followed.
  TFd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0) {
    if (errno == ENOTDIR) throw EPackError("The presentation folder " + Quote(folder) + " is not a folder.");
    throw EPackError("The presentation folder " + Quote(folder) + " cannot be read: " + Errno() + ".");
  }
  TFd out(open(zipPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.Get() < 0) throw EPackError("The archive " + Quote(zipPath) + " cannot be made: " + Errno() + ".");
  try {
    TZipWriter zip(out.Get(), zipPath);
    TFolderZipper zipper(zip, root.Get(), folder, warnings, options);
    zipper.AddFolder(root.Get(), "");
    if (zipper.Files() == 0) throw EPackError("The presentation folder " + Quote(folder) + " holds no files.");
    zip.Finish();
    if (!out.Close()) throw EPackError("The archive " + Quote(zipPath) + " cannot be made: " + Errno() + ".");
    return zip.Entries();
  } catch (const EPackError&) {
    throw;
  } catch (const std::exception& e) {
    throw EPackError(e.what());
  }
}

TPackResult Pack(const TPackOptions& options) {
  TPackResult result;
  if (options.OutputPath.empty()) throw EPackError("No output file was given.");
  if (options.FolderPath.empty() == options.ZipPath.empty())
    throw EPackError("Give either a presentation folder or a ZIP archive.");

  // Every input is checked before anything is written.
  TFd player = OpenInputFile("player", options.PlayerPath);
  TFd engine, playerCode;
  if (!options.EnginePath.empty()) engine = OpenInputFile("engine library", options.EnginePath);
  if (!options.PlayerCodePath.empty()) playerCode = OpenInputFile("player code", options.PlayerCodePath);
  CheckOutputIsNoInput(options);
  if (!options.ZipPath.empty()) CheckZip(options.ZipPath);
  const bool isFolder = !options.FolderPath.empty();
  const std::string& input = isFolder ? options.FolderPath : options.ZipPath;
  if (isFolder) {
    struct stat st;
    if (stat(input.c_str(), &st) != 0)
      throw EPackError("The presentation folder " + Quote(input) + " cannot be read: " + Errno() + ".");
    if (!S_ISDIR(st.st_mode)) throw EPackError("The presentation folder " + Quote(input) + " is not a folder.");
  }
  if (std::string why = CheckMovie(input, isFolder); !why.empty()) {
    if (!options.Force) throw ERefused(why + " (--force packs it anyway)");
    result.Warnings.push_back(why);
  }
  if (std::string why = CheckSettings(input, isFolder); !why.empty()) result.Warnings.push_back(why);

  TScratchFolder scratch(options.OutputPath);
  std::string zipPath = options.ZipPath;
  if (isFolder) {
    zipPath = scratch.Path("Data.zip");
    TZipFolderOptions zo;
    zo.EntryTime = options.EntryTime;
    zo.Progress = options.Progress;
    // The scratch folder and an older output may lie inside the presentation.
    struct stat st;
    if (stat(scratch.Path("").c_str(), &st) == 0) zo.Skip.emplace_back(st.st_dev, st.st_ino);
    if (stat(options.OutputPath.c_str(), &st) == 0) zo.Skip.emplace_back(st.st_dev, st.st_ino);
    result.Entries = ZipFolder(options.FolderPath, zipPath, result.Warnings, zo);
  } else {
    zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, nullptr);
    if (za) {
      result.Entries = static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(za, 0), 0));
      zip_discard(za);
    }
  }
  TFd archive = OpenInputFile("archive", zipPath);

  const std::string& output = options.OutputPath;
  const std::string tempOutput = scratch.Path("output");
  TFd out(open(tempOutput.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0700));
  if (out.Get() < 0) throw EPackError("The output " + Quote(output) + " cannot be written: " + Errno() + ".");

  std::vector<unsigned char> buffer(1 << 20);
  std::uint64_t size = CopyAll(player.Get(), options.PlayerPath, out.Get(), output, buffer);
  result.ArchiveSize = CopyAll(archive.Get(), zipPath, out.Get(), output, buffer);
  WriteLength(out.Get(), result.ArchiveSize, output);
  std::uint64_t engineSize =
      engine.Get() >= 0 ? CopyAll(engine.Get(), options.EnginePath, out.Get(), output, buffer) : 0;
  WriteLength(out.Get(), engineSize, output);
  std::uint64_t codeSize =
      playerCode.Get() >= 0 ? CopyAll(playerCode.Get(), options.PlayerCodePath, out.Get(), output, buffer) : 0;
  WriteLength(out.Get(), codeSize, output);
  result.OutputSize = size + result.ArchiveSize + engineSize + codeSize + 24;

  if (fchmod(out.Get(), 0755) != 0 || fsync(out.Get()) != 0 || !out.Close())
    throw EPackError("The output " + Quote(output) + " cannot be written: " + Errno() + ".");
  if (rename(tempOutput.c_str(), output.c_str()) != 0)
    throw EPackError("The output " + Quote(output) + " cannot be written: " + Errno() + ".");
  return result;
}

std::string PackUsage() {
  return "Usage: vantaro-pack [OPTION]... (--folder DIR | --zip FILE) -o OUTPUT\n"
         "\n"
         "Writes OUTPUT: a copy of the player that carries the presentation and shows it.\n"
         "\n"
         "  --player PATH       the player program (default: vantaro-player beside vantaro-pack)\n"
         "  --engine FILE       the engine library piece of the payload (default: empty)\n"
         "  --player-code FILE  the player-code piece of the payload (default: empty)\n"
         "  --folder DIR        the presentation folder, zipped on the way\n"
         "  --zip FILE          a ready ZIP archive of the presentation\n"
         "  -o, --output FILE   the packed player to write (never one of the inputs)\n"
         "  --force             pack a presentation without VantaroShower.swf at its root\n"
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n"
         "\n"
         "A folder is zipped with its entries sorted and dated by the files' own times,\n"
         "or by SOURCE_DATE_EPOCH when it is set, so the same input gives the same bytes.\n"
         "\n"
         "Exit status: 0 written, 1 an input could not be read or the output not be\n"
         "written, 2 a wrong command line or a presentation the player could not show.\n";
}

TPackOptions ParsePackArguments(const std::vector<std::string>& args, const std::string& defaultPlayer,
                                bool& help) {
  help = false;
  TPackOptions options;
  struct TOption {
    const char* Long;
    const char* Short;
    std::string TPackOptions::*Field;
  };
  static const TOption kOptions[] = {
      {"--player", nullptr, &TPackOptions::PlayerPath},
      {"--engine", nullptr, &TPackOptions::EnginePath},
      {"--player-code", nullptr, &TPackOptions::PlayerCodePath},
      {"--folder", nullptr, &TPackOptions::FolderPath},
      {"--zip", nullptr, &TPackOptions::ZipPath},
      {"--output", "-o", &TPackOptions::OutputPath},
  };
  std::vector<bool> seen(std::size(kOptions));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return options;
    }
    if (arg == "--force") {
      options.Force = true;
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      name = arg.substr(0, arg.find('='));
      value = arg.substr(arg.find('=') + 1);
      inlineValue = true;
    }
    std::size_t k = 0;
    while (k < std::size(kOptions) && name != kOptions[k].Long && !(kOptions[k].Short && name == kOptions[k].Short))
      ++k;
    if (k == std::size(kOptions)) {
      if (!arg.empty() && arg[0] == '-') throw EUsageError("unknown option " + Quote(arg));
      throw EUsageError("unexpected argument " + Quote(arg));
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw EUsageError(std::string(kOptions[k].Long) + " needs a value");
      value = args[++i];
    }
    if (value.empty()) throw EUsageError(std::string(kOptions[k].Long) + " needs a value");
    if (seen[k]) throw EUsageError(std::string(kOptions[k].Long) + " is given twice");
    seen[k] = true;
    options.*kOptions[k].Field = value;
  }
  if (options.FolderPath.empty() == options.ZipPath.empty())
    throw EUsageError(options.FolderPath.empty() ? "give the presentation with --folder DIR or --zip FILE"
                                                 : "give either --folder or --zip, not both");
  if (options.OutputPath.empty()) throw EUsageError("give the output file with -o OUTPUT");
  if (options.PlayerPath.empty()) options.PlayerPath = defaultPlayer;
  return options;
}

}  // namespace vantaro

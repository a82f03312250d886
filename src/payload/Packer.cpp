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

#include "payload/WorkFolders.h"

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

// A libzip source that opens its file only while libzip reads it (so a large
// presentation never holds one descriptor per file) and never through a link.
struct TFileSource {
  int RootFd;
  std::string Rel;
  std::uint64_t Size;
  time_t Mtime;
  int Fd = -1;
  zip_error_t Error;

  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<TFileSource*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN: {
        self->Fd = OpenBeneath(self->RootFd, self->Rel);
        struct stat st;
        if (self->Fd >= 0 && (fstat(self->Fd, &st) != 0 || !S_ISREG(st.st_mode))) {
          close(self->Fd);
          self->Fd = -1;
          errno = EINVAL;
        }
        if (self->Fd < 0) {
          zip_error_set(&self->Error, ZIP_ER_OPEN, errno);
          return -1;
        }
        return 0;
      }
      case ZIP_SOURCE_READ: {
        ssize_t n;
        do n = read(self->Fd, data, len); while (n < 0 && errno == EINTR);
        if (n < 0) {
          zip_error_set(&self->Error, ZIP_ER_READ, errno);
          return -1;
        }
        return n;
      }
      case ZIP_SOURCE_CLOSE:
        if (self->Fd >= 0) close(self->Fd);
        self->Fd = -1;
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = self->Size;
        st->mtime = self->Mtime;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->Error, data, len);
      case ZIP_SOURCE_FREE:
        if (self->Fd >= 0) close(self->Fd);
        zip_error_fini(&self->Error);
        delete self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&self->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

struct TZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};

class TFolderZipper {
 public:
  TFolderZipper(zip_t* za, int rootFd, const std::string& folder, std::vector<std::string>& warnings)
      : FZip(za), FRootFd(rootFd), FFolder(folder), FWarnings(warnings) {}

  void AddFolder(int dirFd, const std::string& prefix) {
    std::vector<std::string> names = ListNames(dirFd, prefix);
    std::sort(names.begin(), names.end());  // the same folder always gives the same archive
    for (const std::string& name : names) {
      std::string rel = prefix + name;
      struct stat st;
      if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(rel, Errno());
      if (S_ISLNK(st.st_mode)) {
        FWarnings.push_back("Left out the symbolic link " + Quote(rel) + ".");
      } else if (S_ISDIR(st.st_mode)) {
        if (zip_dir_add(FZip, rel.c_str(), NameFlags(rel)) < 0) Fail(rel, zip_strerror(FZip));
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

  zip_flags_t NameFlags(const std::string& rel) {
    if (IsUtf8(rel)) return ZIP_FL_ENC_UTF_8;
    FWarnings.push_back("The name " + Quote(rel) + " is not UTF-8; it is stored as it is.");
    return ZIP_FL_ENC_GUESS;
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
    auto* data = new TFileSource{FRootFd, rel, static_cast<std::uint64_t>(st.st_size), st.st_mtime, -1, {}};
    zip_error_init(&data->Error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function(FZip, TFileSource::Callback, data);
    if (!src) {
      zip_error_fini(&data->Error);
      delete data;
      Fail(rel, zip_strerror(FZip));
    }
    zip_int64_t index = zip_file_add(FZip, rel.c_str(), src, NameFlags(rel));
    if (index < 0) {
      zip_source_free(src);
      Fail(rel, zip_strerror(FZip));
    }
    zip_int32_t method = IsCompressedKind(rel) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(FZip, static_cast<zip_uint64_t>(index), method, 0) != 0)
      Fail(rel, zip_strerror(FZip));
    ++FFiles;
  }

  zip_t* FZip;
  int FRootFd;
  std::string FFolder;
  std::vector<std::string>& FWarnings;
  std::uint64_t FFiles = 0;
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

void WarnWithoutMovie(const std::string& zipPath, std::vector<std::string>& warnings) {
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, nullptr);
  if (!za) return;
  if (zip_name_locate(za, "VantaroShower.swf", ZIP_FL_NOCASE) < 0)
    warnings.push_back("The archive has no \"VantaroShower.swf\" at its root: the player will have nothing to show.");
  zip_discard(za);
}

}  // namespace

void ZipFolder(const std::string& folder, const std::string& zipPath, std::vector<std::string>& warnings) {
  // The folder named by the caller may itself be reached through a link;
  // below it, nothing is followed.
  TFd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0) {
    if (errno == ENOTDIR) throw EPackError("The presentation folder " + Quote(folder) + " is not a folder.");
    throw EPackError("The presentation folder " + Quote(folder) + " cannot be read: " + Errno() + ".");
  }
  int err = 0;
  std::unique_ptr<zip_t, TZipCloser> za(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!za) throw EPackError("The archive " + Quote(zipPath) + " cannot be made (libzip error " + std::to_string(err) + ").");
  TFolderZipper zipper(za.get(), root.Get(), folder, warnings);
  zipper.AddFolder(root.Get(), "");
  if (zipper.Files() == 0) throw EPackError("The presentation folder " + Quote(folder) + " holds no files.");
  if (zip_close(za.get()) != 0)
    throw EPackError("The presentation folder " + Quote(folder) + " cannot be zipped: " + zip_strerror(za.get()) + ".");
  za.release();  // closed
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
  if (!options.ZipPath.empty()) CheckZip(options.ZipPath);

  TScratchFolder scratch(options.OutputPath);
  std::string zipPath = options.ZipPath;
  if (!options.FolderPath.empty()) {
    zipPath = scratch.Path("Data.zip");
    ZipFolder(options.FolderPath, zipPath, result.Warnings);
  }
  WarnWithoutMovie(zipPath, result.Warnings);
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
  return "Usage: vantaro-pack [--player PATH] [--engine FILE] [--player-code FILE]\n"
         "                    (--folder DIR | --zip FILE) -o OUTPUT\n"
         "\n"
         "Writes OUTPUT: a copy of the player that carries the presentation and shows it.\n"
         "\n"
         "  --player PATH       the player program (default: vantaro-player beside vantaro-pack)\n"
         "  --engine FILE       the engine library piece of the payload (default: empty)\n"
         "  --player-code FILE  the player-code piece of the payload (default: empty)\n"
         "  --folder DIR        the presentation folder, zipped on the way\n"
         "  --zip FILE          a ready ZIP archive of the presentation\n"
         "  -o, --output FILE   the packed player to write\n"
         "  -h, --help          show this text\n";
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

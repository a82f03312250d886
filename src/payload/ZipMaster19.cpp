#include "payload/ZipMaster19.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "payload/ZipNames.h"

namespace vantaro {

int TZMProgressDetails::TotalPerCent() const {
  if (TotalSize <= 0 || TotalPosition <= 0) return 0;
  return static_cast<int>(static_cast<__int128>(TotalPosition) * 100 / TotalSize);
}

namespace {

std::string ErrnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

std::string Quoted(std::string_view s) { return "\"" + PrintableName(s) + "\""; }

std::string JoinPath(std::string base, const std::vector<std::string>& comps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += comps[i];
  }
  return base;
}

// One entry as Extract() will handle it, decided before any byte is written
// so that the progress total holds only what will really be written.
struct TPlannedEntry {
  zip_uint64_t Index = 0;
  std::string Name;                   // decoded, for messages
  std::vector<std::string> Folders;   // under the target
  std::string Leaf;                   // empty: a folder entry
  int64_t Size = 0;                   // declared uncompressed size
  bool HasMTime = false;
  time_t MTime = 0;
};

// Folders under the target, opened one component at a time with O_NOFOLLOW
// from the target's own descriptor, so no link already in the tree is ever
// followed. Descriptors of folders in use are kept for the next entries.
class TFolderTree {
 public:
  enum class TResult { Ok, Link, Failed };

  explicit TFolderTree(int baseFd) : FBase(baseFd) {}
  ~TFolderTree() { Clear(); }
  TFolderTree(const TFolderTree&) = delete;
  TFolderTree& operator=(const TFolderTree&) = delete;

  // The descriptor of the first n folders of `comps`, created when missing.
  // On failure `bad` is the component's path below the target and `err` the
  // reason.
  TResult Open(const std::vector<std::string>& comps, size_t n, int& fd, size_t& bad, int& err) {
    fd = FBase;
    if (FCache.size() > 256) Clear();
    std::string key;
    for (size_t i = 0; i < n; ++i) {
      key += '/';
      key += comps[i];
      if (auto it = FCache.find(key); it != FCache.end()) {
        fd = it->second;
        continue;
      }
      const char* c = comps[i].c_str();
      if (mkdirat(fd, c, 0777) != 0 && errno != EEXIST) {
        bad = i;
        err = errno;
        return TResult::Failed;
      }
      const int next = openat(fd, c, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        bad = i;
        err = errno;
        struct stat st;
        if (err == ELOOP || (fstatat(fd, c, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
          return TResult::Link;
        return TResult::Failed;
      }
      FCache.emplace(key, next);
      fd = next;
    }
    return TResult::Ok;
  }

 private:
  void Clear() {
    for (auto& [k, fd] : FCache) close(fd);
    FCache.clear();
  }
  int FBase;
  std::unordered_map<std::string, int> FCache;
};

// A file being written under a temporary name in its folder; it takes the
// entry's name only when all of its data has arrived intact.
class TPartFile {
 public:
  TPartFile(int dirFd) : FDir(dirFd) {}
  ~TPartFile() { Discard(); }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  bool Create() {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
      FName = ".vx" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
      FFd = openat(FDir, FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (FFd >= 0 || errno != EEXIST) return FFd >= 0;
    }
    return false;
  }

  // 0 or an errno value.
  int Write(const char* p, size_t n) {
    while (n > 0) {
      const ssize_t w = write(FFd, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
    return 0;
  }

  // Sets the time, closes and renames over `leaf`; 0 or an errno value.
  int Commit(const std::string& leaf, bool replace, const TPlannedEntry& e) {
    if (e.HasMTime) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {e.MTime, 0}};
      futimens(FFd, times);
    }
    const int fd = FFd;
    FFd = -1;
    if (close(fd) != 0) return errno;
    if (replace) {
      if (renameat(FDir, FName.c_str(), FDir, leaf.c_str()) != 0) return errno;
    } else {
      // A hard link never replaces what is there.
      if (linkat(FDir, FName.c_str(), FDir, leaf.c_str(), 0) != 0) return errno;
      unlinkat(FDir, FName.c_str(), 0);
    }
    FName.clear();
    return 0;
  }

  void Discard() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
    if (!FName.empty()) unlinkat(FDir, FName.c_str(), 0);
    FName.clear();
  }

 private:
  int FDir;
  int FFd = -1;
  std::string FName;
};

struct TZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

struct TZipMaster19::Impl {
  zip_t* Archive = nullptr;
  int64_t Entries = 0;

  void Close() {
    if (Archive) zip_discard(Archive);
    Archive = nullptr;
    Entries = 0;
  }
  ~Impl() { Close(); }
};

TZipMaster19::TZipMaster19() : FImpl(std::make_unique<Impl>()) {}
TZipMaster19::~TZipMaster19() = default;

void TZipMaster19::Report(const std::string& message) {
  if (OnMessage)
    OnMessage(*this, message);
  else
    std::cerr << message << '\n';
}

int TZipMaster19::Count() const { return static_cast<int>(std::min<int64_t>(FImpl->Entries, INT_MAX)); }

bool TZipMaster19::IsOpen() const { return FImpl->Archive != nullptr; }

void TZipMaster19::SetZipFileName(const std::string& path) {
  FImpl->Close();
  FZipFileName = path;
  auto fail = [&](const std::string& why) { Report("Cannot open archive " + Quoted(path) + ": " + why); };

  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail(ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) return fail("it is a folder");
  // libzip takes an empty file for an empty archive; it holds no ZIP at all.
  if (S_ISREG(st.st_mode) && st.st_size == 0) return fail("the file is empty, not a ZIP archive");

  // No ZIP_CHECKCONS: it would refuse whole archives over duplicate names
  // and read every local header up front; damage is caught per entry instead.
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    if (code == ZIP_ER_NOZIP) why = "not a ZIP archive";
    return fail(why);
  }
  const zip_int64_t n = zip_get_num_entries(za, 0);
  FImpl->Archive = za;
  FImpl->Entries = n > 0 ? n : 0;
}

int TZipMaster19::Extract() {
  zip_t* za = FImpl->Archive;
  if (!za || FImpl->Entries == 0) return 0;
  const std::string& arc = FZipFileName;
  const bool withFolders = ExtrOptions.count(TZMExtrOpt::ExtrDirNames) > 0;
  const bool replace = ExtrOptions.count(TZMExtrOpt::ExtrOverWrite) > 0;
  const std::string base = ExtrBaseDir.empty() ? std::string(".") : ExtrBaseDir;

  int failed = 0;
  auto entryMsg = [&](const std::string& name, const std::string& what) {
    Report("Archive " + Quoted(arc) + ", entry " + Quoted(name) + ": " + what);
  };

  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) {
    Report("Cannot extract archive " + Quoted(arc) + " into " + Quoted(base) + ": " + ErrnoText(errno));
    return Count();
  }
  struct BaseCloser {
    int fd;
    ~BaseCloser() { close(fd); }
  } baseCloser{baseFd};

  // Plan: every entry that will not be written is reported here.
  std::vector<TPlannedEntry> plan;
  plan.reserve(static_cast<size_t>(FImpl->Entries));
  int64_t total = 0;
  for (zip_int64_t i = 0; i < FImpl->Entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) {
      Report("Archive " + Quoted(arc) + ", entry " + std::to_string(i) + ": " + zip_strerror(za));
      ++failed;
      continue;
    }
    TPlannedEntry e;
    e.Index = static_cast<zip_uint64_t>(i);
    e.Name = DecodeEntryName(st.name);
    TEntryPath path = SplitEntryPath(e.Name);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, e.Index, 0, &opsys, &attr);
    const unsigned mode = attr >> 16;

    const char* refusal = nullptr;
    switch (path.Verdict) {
      case TEntryPathVerdict::Ok: break;
      case TEntryPathVerdict::Empty:
        if (!path.IsFolder) refusal = "refused: it has no usable name";
        break;
      case TEntryPathVerdict::Absolute: refusal = "refused: its path is absolute"; break;
      case TEntryPathVerdict::DriveLetter: refusal = "refused: its path has a drive letter"; break;
      case TEntryPathVerdict::DotDot: refusal = "refused: its path holds \"..\""; break;
    }
    if (!refusal && (mode & S_IFMT) == S_IFLNK) refusal = "refused: it is a symbolic link";
    if (refusal) {
      entryMsg(e.Name, refusal);
      ++failed;
      continue;
    }
    const bool folder = path.IsFolder || ((mode & S_IFMT) == S_IFDIR && st.size == 0);
    if (folder) {
      if (!withFolders || path.Components.empty()) continue;
      e.Folders = std::move(path.Components);
      plan.push_back(std::move(e));
      continue;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      entryMsg(e.Name, "skipped: it is encrypted");
      ++failed;
      continue;
    }
    if (!zip_compression_method_supported(st.comp_method, 0)) {
      entryMsg(e.Name, "skipped: compression method " + std::to_string(st.comp_method) + " is not supported");
      ++failed;
      continue;
    }
    e.Leaf = std::move(path.Components.back());
    path.Components.pop_back();
    if (withFolders) e.Folders = std::move(path.Components);
    e.Size = st.size > static_cast<zip_uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(st.size);
    e.HasMTime = (st.valid & ZIP_STAT_MTIME) != 0;
    e.MTime = st.mtime;
    total = e.Size > INT64_MAX - total ? INT64_MAX : total + e.Size;
    plan.push_back(std::move(e));
  }

  TZMProgressDetails progress;
  progress.TotalSize = total;
  auto report = [&] {
    if (OnProgress) OnProgress(*this, progress);
  };
  report();

  // Chunks of about half a per-cent: the bar never skips a value while a
  // large entry is written, and a large archive costs a few hundred reports.
  const size_t chunk = static_cast<size_t>(std::clamp<int64_t>(total / 200, 4096, 1 << 20));
  std::unique_ptr<char[]> buf(new char[chunk]);

  TFolderTree tree(baseFd);
  for (const TPlannedEntry& e : plan) {
    if (FAbort.load()) break;
    const int64_t entryStart = progress.TotalPosition;
    auto skipEntry = [&] {
      ++failed;
      progress.TotalPosition = std::max(progress.TotalPosition, entryStart + e.Size);
      report();
    };

    int dirFd = -1;
    size_t bad = 0;
    int err = 0;
    const size_t depth = e.Folders.size();
    const auto res = tree.Open(e.Folders, depth, dirFd, bad, err);
    if (res != TFolderTree::TResult::Ok) {
      const std::string where = Quoted(JoinPath(base, e.Folders, bad + 1));
      if (res == TFolderTree::TResult::Link)
        entryMsg(e.Name, "refused: its path goes through the symbolic link " + where);
      else
        entryMsg(e.Name, "cannot create the folder " + where + ": " + ErrnoText(err));
      skipEntry();
      continue;
    }
    if (e.Leaf.empty()) continue;

    std::string target = JoinPath(base, e.Folders, depth);
    target = JoinPath(target, {e.Leaf}, 1);
    struct stat lst;
    if (!replace && fstatat(dirFd, e.Leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0) {
      entryMsg(e.Name, "skipped: " + Quoted(target) + " exists");
      skipEntry();
      continue;
    }

    std::unique_ptr<zip_file_t, TZipFileCloser> zf(zip_fopen_index(za, e.Index, 0));
    if (!zf) {
      entryMsg(e.Name, std::string("is damaged: ") + zip_strerror(za));
      skipEntry();
      continue;
    }
    TPartFile part(dirFd);
    if (!part.Create()) {
      entryMsg(e.Name, "cannot be written to " + Quoted(target) + ": " + ErrnoText(errno));
      skipEntry();
      continue;
    }

    std::string problem;
    bool aborted = false;
    int64_t written = 0;
    for (;;) {
      const int64_t left = e.Size - written;
      if (left == 0) {
        // One more read reaches the end, where libzip checks the CRC; data
        // past the declared size is never written.
        const zip_int64_t n = zip_fread(zf.get(), buf.get(), 1);
        if (n > 0) problem = "is damaged: it holds more data than its declared size";
        else if (n < 0) problem = std::string("is damaged: ") + zip_file_strerror(zf.get());
        break;
      }
      const zip_int64_t n = zip_fread(zf.get(), buf.get(), static_cast<zip_uint64_t>(std::min<int64_t>(left, chunk)));
      if (n <= 0) {
        problem = std::string("is damaged: ") + (n < 0 ? zip_file_strerror(zf.get()) : "its data ends early");
        break;
      }
      if (const int werr = part.Write(buf.get(), static_cast<size_t>(n))) {
        problem = "cannot be written to " + Quoted(target) + ": " + ErrnoText(werr);
        break;
      }
      written += n;
      progress.TotalPosition += n;
      report();
      if (FAbort.load()) {
        aborted = true;
        break;
      }
    }
    zf.reset();
    if (aborted) {
      part.Discard();
      ++failed;
      break;
    }
    if (problem.empty()) {
      if (const int cerr = part.Commit(e.Leaf, replace, e)) {
        if (cerr == EISDIR || cerr == ENOTEMPTY || cerr == EEXIST)
          problem = "cannot be written: a folder or file " + Quoted(target) + " is in the way";
        else
          problem = "cannot be written to " + Quoted(target) + ": " + ErrnoText(cerr);
      }
    }
    if (!problem.empty()) {
      part.Discard();
      entryMsg(e.Name, problem);
      skipEntry();
    }
  }

  if (FAbort.load()) {
    Report("Extraction of archive " + Quoted(arc) + " was aborted");
  } else {
    report();
  }
  return failed;
}

}  // namespace vantaro

#include "payload/ZipMaster19.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "payload/TFd.h"
#include "payload/ZipDirectory.h"
#include "payload/ZipNames.h"

namespace vantaro {

int TZMProgressDetails::TotalPerCent() const {
  if (TotalSize <= 0 || TotalPosition <= 0) return 0;
  return static_cast<int>(static_cast<__int128>(TotalPosition) * 100 / TotalSize);
}

namespace {

std::string ErrnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

// A name or path for a message: printable, and short enough for one line.
std::string Quoted(std::string_view s) { return "\"" + ShortenedName(PrintableName(s)) + "\""; }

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
// followed. Only the last few folders used keep a descriptor (and their
// path); the levels walked through on the way are closed at once, so neither
// descriptors nor memory grow with the depth of a chain.
class TFolderTree {
 public:
  enum class TResult { Ok, Link, Failed };

  explicit TFolderTree(int baseFd) : FBase(baseFd) {}
  ~TFolderTree() {
    for (TSlot& s : FSlots) close(s.Fd);
  }
  TFolderTree(const TFolderTree&) = delete;
  TFolderTree& operator=(const TFolderTree&) = delete;

  // The descriptor of the first n folders of `comps`, created when missing;
  // it stays valid until the next call. On failure `bad` is the index of the
  // component and `err` the reason.
  TResult Open(const std::vector<std::string>& comps, size_t n, int& fd, size_t& bad, int& err) {
    fd = FBase;
    if (n == 0) return TResult::Ok;
    const std::string key = JoinPath(std::string(), comps, n);
    // Start from the deepest folder of the path that is still open.
    size_t from = 0;
    TSlot* start = nullptr;
    for (TSlot& s : FSlots) {
      if (s.Depth <= from || s.Depth > n || key.compare(0, s.Key.size(), s.Key) != 0) continue;
      if (s.Key.size() != key.size() && key[s.Key.size()] != '/') continue;
      from = s.Depth;
      start = &s;
    }
    if (start) {
      start->Used = ++FClock;
      fd = start->Fd;
      if (from == n) return TResult::Ok;
    }
    TFd owned;
    for (size_t i = from; i < n; ++i) {
      const char* c = comps[i].c_str();
      if (mkdirat(fd, c, 0777) != 0 && errno != EEXIST) {
        bad = i;
        err = errno;
        return TResult::Failed;
      }
      TFd next(openat(fd, c, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Get() < 0) {
        bad = i;
        err = errno;
        struct stat st;
        if (err == ELOOP || (fstatat(fd, c, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
          return TResult::Link;
        return TResult::Failed;
      }
      owned = std::move(next);
      fd = owned.Get();
    }
    Keep(key, n, owned.Take());
    return TResult::Ok;
  }

 private:
  static constexpr size_t kSlots = 16;
  struct TSlot {
    std::string Key;  // the folder's path below the target
    size_t Depth = 0;
    int Fd = -1;
    uint64_t Used = 0;
  };

  void Keep(const std::string& key, size_t depth, int fd) {
    TSlot* slot = nullptr;
    if (FSlots.size() < kSlots) {
      slot = &FSlots.emplace_back();
    } else {
      slot = &*std::min_element(FSlots.begin(), FSlots.end(),
                                [](const TSlot& a, const TSlot& b) { return a.Used < b.Used; });
      close(slot->Fd);
    }
    slot->Key = key;
    slot->Depth = depth;
    slot->Fd = fd;
    slot->Used = ++FClock;
  }

  int FBase;
  std::vector<TSlot> FSlots;
  uint64_t FClock = 0;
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
      static const std::string pid = std::to_string(getpid());
      FName = ".vx" + pid + "-" + std::to_string(counter++) + ".part";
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

// The archive as libzip reads it: positioned reads through one large buffer.
// libzip's own file source seeks and reads in small steps for every chunk of
// compressed data; this one needs a system call per megabyte. It is not a
// memory map, so an archive cut short under us reads as damage, not a crash.
// libzip sees the archive as our own reading of its directory corrected it:
// from the archive's own start on, with the central directory and end record
// served from that corrected copy.
class TArchiveReader {
 public:
  static zip_source_t* Create(int fd, const TZipDirectory& dir, zip_error_t* err) {
    auto* r = new TArchiveReader(fd, dir);
    zip_source_t* src = zip_source_function_create(&TArchiveReader::Callback, r, err);
    if (!src) delete r;
    return src;
  }

 private:
  static constexpr size_t kBuffer = 1 << 20;

  TArchiveReader(int fd, const TZipDirectory& dir)
      : FFd(fd),
        FShift(static_cast<int64_t>(dir.Shift)),
        FTailStart(static_cast<int64_t>(dir.TailStart - dir.Shift)),
        FTail(dir.Tail),
        FSize(FTailStart + static_cast<int64_t>(FTail.size())),
        FBuf(new char[kBuffer]) {
    zip_error_init(&FError);
  }
  ~TArchiveReader() {
    close(FFd);
    zip_error_fini(&FError);
  }

  zip_int64_t Read(char* out, zip_uint64_t len) {
    zip_uint64_t done = 0;
    while (done < len && FPos < FSize) {
      if (FPos >= FTailStart) {
        const size_t at = static_cast<size_t>(FPos - FTailStart);
        const size_t n = static_cast<size_t>(std::min<zip_uint64_t>(len - done, FTail.size() - at));
        std::memcpy(out + done, FTail.data() + at, n);
        done += n;
        FPos += static_cast<int64_t>(n);
        continue;
      }
      // Bytes before the tail come from the file itself.
      const zip_uint64_t room = std::min<zip_uint64_t>(len - done, static_cast<zip_uint64_t>(FTailStart - FPos));
      if (FPos >= FBufStart && FPos < FBufStart + static_cast<int64_t>(FBufLen)) {
        const size_t at = static_cast<size_t>(FPos - FBufStart);
        const size_t n = static_cast<size_t>(std::min<zip_uint64_t>(room, FBufLen - at));
        std::memcpy(out + done, FBuf.get() + at, n);
        done += n;
        FPos += static_cast<int64_t>(n);
        continue;
      }
      // Large requests bypass the buffer; small ones refill it.
      const bool direct = room >= 64 * 1024;
      char* dst = direct ? out + done : FBuf.get();
      const size_t want = direct ? static_cast<size_t>(room) : kBuffer;
      const ssize_t n = pread(FFd, dst, want, FPos + FShift);
      if (n < 0) {
        if (errno == EINTR) continue;
        zip_error_set(&FError, ZIP_ER_READ, errno);
        return -1;
      }
      if (n == 0) break;  // the file got shorter
      if (direct) {
        done += static_cast<zip_uint64_t>(n);
        FPos += n;
      } else {
        FBufStart = FPos;
        FBufLen = static_cast<size_t>(n);
      }
    }
    return static_cast<zip_int64_t>(done);
  }

  static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* r = static_cast<TArchiveReader*>(ud);
    switch (cmd) {
      case ZIP_SOURCE_OPEN: r->FPos = 0; return 0;
      case ZIP_SOURCE_READ: return r->Read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
          zip_error_set(&r->FError, ZIP_ER_INVAL, 0);
          return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(r->FSize);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&r->FError, data, len);
      case ZIP_SOURCE_FREE: delete r; return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t pos = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(r->FPos),
                                                               static_cast<zip_uint64_t>(r->FSize), data, len, &r->FError);
        if (pos < 0) return -1;
        r->FPos = pos;
        return 0;
      }
      case ZIP_SOURCE_TELL: return r->FPos;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&r->FError, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  int FFd;
  int64_t FShift;      // bytes of the file before the archive's own start
  int64_t FTailStart;  // where the corrected tail begins, in the archive
  std::string FTail;
  int64_t FSize;
  int64_t FPos = 0;
  std::unique_ptr<char[]> FBuf;
  int64_t FBufStart = 0;
  size_t FBufLen = 0;
  zip_error_t FError;
};

// One piece of an entry's data, handed from the reading side to the writing
// side in archive order. Every file entry ends with exactly one piece that is
// not `More`.
struct TChunk {
  enum TState { More, Last, Failed, Skipped };
  size_t Entry = 0;  // index into the plan
  char* Buf = nullptr;
  size_t Len = 0;
  TState State = More;
  std::string Problem;  // Failed: why
};

// Decompresses the planned file entries into a few buffers, on a thread of
// its own while the caller writes, or on the caller's thread when asked to
// or when no thread can be had. Only this side touches libzip meanwhile.
class TEntryPipe {
 public:
  TEntryPipe(zip_t* za, const std::vector<TPlannedEntry>& plan, size_t chunk, size_t buffers)
      : FZip(za), FPlan(plan), FChunk(chunk) {
    for (size_t i = 0; i < buffers; ++i) {
      FStore.emplace_back(new char[chunk]);
      FFree.push_back(FStore.back().get());
    }
  }
  ~TEntryPipe() { Stop(); }
  TEntryPipe(const TEntryPipe&) = delete;
  TEntryPipe& operator=(const TEntryPipe&) = delete;

  void Start(bool threaded) {
    if (!threaded) return;
    try {
      FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Without a second thread the caller's own thread reads.
    }
  }

  // The next piece; blocks until there is one.
  TChunk Next() {
    std::unique_lock<std::mutex> lk(FMutex);
    for (;;) {
      if (!FQueue.empty()) {
        TChunk c = std::move(FQueue.front());
        FQueue.pop_front();
        return c;
      }
      if (FFatal) std::rethrow_exception(FFatal);
      if (!FThread.joinable()) {
        lk.unlock();
        const bool more = Produce();
        lk.lock();
        if (!more && FQueue.empty()) throw std::logic_error("extraction read past the last entry");
        continue;
      }
      FCanTake.wait(lk);
    }
  }

  void Recycle(TChunk& c) {
    if (!c.Buf) return;
    {
      std::lock_guard<std::mutex> lk(FMutex);
      FFree.push_back(c.Buf);
    }
    c.Buf = nullptr;
    FCanFill.notify_one();
  }

  // The writing side gave entry `k` up: read no more of it.
  void Skip(size_t k) { FSkip.store(k + 1); }

  // Takes pieces of entry `k` up to its last one and drops them.
  void Drain(size_t k, TChunk c) {
    for (;;) {
      Recycle(c);
      if (c.State != TChunk::More || c.Entry != k) return;
      c = Next();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lk(FMutex);
      FStop = true;
    }
    FCanFill.notify_all();
    if (FThread.joinable()) FThread.join();
    if (FFile) zip_fclose(FFile);
    FFile = nullptr;
  }

 private:
  void Run() {
    try {
      while (Produce()) {
      }
    } catch (...) {
      std::lock_guard<std::mutex> lk(FMutex);
      FFatal = std::current_exception();
    }
    FCanTake.notify_one();
  }

  void Push(TChunk c) {
    {
      std::lock_guard<std::mutex> lk(FMutex);
      FQueue.push_back(std::move(c));
    }
    FCanTake.notify_one();
  }

  void Finish(TChunk c) {
    if (FFile) zip_fclose(FFile);
    FFile = nullptr;
    ++FNext;
    Push(std::move(c));
  }

  // Reads one piece; false when there is nothing left or it must stop.
  bool Produce() {
    if (!FFile) {
      while (FNext < FPlan.size() && FPlan[FNext].Leaf.empty()) ++FNext;
      if (FNext >= FPlan.size()) return false;
      TChunk c;
      c.Entry = FNext;
      if (FSkip.load() == FNext + 1) {
        c.State = TChunk::Skipped;
        Finish(std::move(c));
        return true;
      }
      FFile = zip_fopen_index(FZip, FPlan[FNext].Index, 0);
      if (!FFile) {
        c.State = TChunk::Failed;
        c.Problem = std::string("is damaged: ") + zip_strerror(FZip);
        Finish(std::move(c));
        return true;
      }
      FDone = 0;
    }
    TChunk c;
    c.Entry = FNext;
    if (FSkip.load() == FNext + 1) {
      c.State = TChunk::Skipped;
      Finish(std::move(c));
      return true;
    }
    const int64_t left = FPlan[FNext].Size - FDone;
    if (left > 0) {
      {
        std::unique_lock<std::mutex> lk(FMutex);
        FCanFill.wait(lk, [&] { return FStop || !FFree.empty(); });
        if (FStop) return false;
        c.Buf = FFree.back();
        FFree.pop_back();
      }
      const zip_int64_t n = zip_fread(FFile, c.Buf, static_cast<zip_uint64_t>(std::min<int64_t>(left, FChunk)));
      if (n <= 0) {
        c.State = TChunk::Failed;
        c.Problem = std::string("is damaged: ") + (n < 0 ? zip_file_strerror(FFile) : "its data ends early");
        Finish(std::move(c));
        return true;
      }
      c.Len = static_cast<size_t>(n);
      FDone += n;
      if (FDone < FPlan[FNext].Size) {
        Push(std::move(c));
        return true;
      }
    }
    // One more read reaches the end, where libzip checks the CRC; data past
    // the declared size is never handed on.
    char probe;
    const zip_int64_t n = zip_fread(FFile, &probe, 1);
    c.State = n == 0 ? TChunk::Last : TChunk::Failed;
    if (n > 0) c.Problem = "is damaged: it holds more data than its declared size";
    if (n < 0) c.Problem = std::string("is damaged: ") + zip_file_strerror(FFile);
    Finish(std::move(c));
    return true;
  }

  zip_t* FZip;
  const std::vector<TPlannedEntry>& FPlan;
  const size_t FChunk;
  std::vector<std::unique_ptr<char[]>> FStore;

  // Reading side only.
  size_t FNext = 0;
  zip_file_t* FFile = nullptr;
  int64_t FDone = 0;

  std::mutex FMutex;
  std::condition_variable FCanTake, FCanFill;
  std::deque<TChunk> FQueue;
  std::vector<char*> FFree;
  bool FStop = false;
  std::exception_ptr FFatal;
  std::atomic<size_t> FSkip{0};
  std::thread FThread;
};

}  // namespace

struct TZipMaster19::Impl {
  zip_t* Archive = nullptr;
  int64_t Entries = 0;
  TZipDirectory Directory;

  void Close() {
    if (Archive) zip_discard(Archive);
    Archive = nullptr;
    Entries = 0;
    Directory = TZipDirectory{};
  }
  ~Impl() { Close(); }
};

namespace {

// "6.3 MB": one decimal in the largest unit that keeps the figure at or
// above 1 (decimal units, as disk sizes are given).
std::string FormatSize(uint64_t bytes) {
  static const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  double v = static_cast<double>(bytes);
  int u = 0;
  while (v >= 1000 && u < 6) {
    v /= 1000;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

bool DiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

// Entries deeper than this, or with a longer path, are refused.
constexpr size_t kMaxDepth = 256;
// Room kept free beyond the files themselves.
constexpr uint64_t kSpaceMargin = 1 << 20;

}  // namespace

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

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(ErrnoText(errno));
  TFd guard(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) return fail("it is a folder");
  // libzip takes an empty file for an empty archive; it holds no ZIP at all.
  if (st.st_size == 0) return fail("the file is empty, not a ZIP archive");

  TZipDirectory dir = ReadZipDirectory(fd, st.st_size);
  if (!dir.Problem.empty()) return fail(dir.Problem);
  // Entries sharing their bytes let a small archive claim any size (a "zip
  // bomb"); such an archive is refused whole.
  if (const auto overlap = FindOverlap(dir)) {
    const auto name = [&](size_t i) { return Quoted(DecodeEntryName(EntryNameBytes(dir.Entries[i]))); };
    const std::string which = overlap->second == kDirectoryIndex
                                  ? "the data of entry " + name(overlap->first) + " runs into the central directory"
                                  : "entries " + name(overlap->first) + " and " + name(overlap->second) +
                                        " share the same data";
    return fail("refused: " + which + ", as in archives made to fill the disk; nothing was extracted");
  }

  // No ZIP_CHECKCONS: it would refuse whole archives over duplicate names
  // and read every local header up front; damage is caught per entry instead.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = TArchiveReader::Create(guard.Take(), dir, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (!za) {
    if (src) zip_source_free(src);  // also closes fd; so does a failed Create()
    const std::string why = zip_error_code_zip(&err) == ZIP_ER_NOZIP ? "not a ZIP archive" : zip_error_strerror(&err);
    zip_error_fini(&err);
    return fail(why);
  }
  zip_error_fini(&err);
  const zip_int64_t n = zip_get_num_entries(za, 0);
  if (n < 0 || static_cast<uint64_t>(n) != dir.Entries.size()) {
    zip_discard(za);
    return fail("its central directory is damaged");
  }
  FImpl->Archive = za;
  FImpl->Entries = n;
  FImpl->Directory = std::move(dir);
}

int TZipMaster19::Extract() {
  FEnd = TZMExtractEnd::Done;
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
    FEnd = TZMExtractEnd::Refused;
    return Count();
  }
  TFd baseCloser(baseFd);

  // Plan: every entry that will not be written is reported here.
  std::vector<TPlannedEntry> plan;
  plan.reserve(static_cast<size_t>(FImpl->Entries));
  int64_t total = 0;
  uint64_t blocks = 0;  // the files' sizes rounded up to whole blocks
  struct statvfs fsInfo;
  const bool haveFs = fstatvfs(baseFd, &fsInfo) == 0;
  const uint64_t block = haveFs && fsInfo.f_frsize > 0 ? fsInfo.f_frsize : 4096;
  // Final paths of the files planned so far, with the stored name of the
  // entry that takes each: two stored names that decode to one path would
  // otherwise have the second silently replace the first.
  std::unordered_map<std::string, size_t> taken;
  for (zip_int64_t i = 0; i < FImpl->Entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      Report("Archive " + Quoted(arc) + ", entry " + std::to_string(i) + ": " + zip_strerror(za));
      ++failed;
      continue;
    }
    const TZipDirEntry& de = FImpl->Directory.Entries[static_cast<size_t>(i)];
    TPlannedEntry e;
    e.Index = static_cast<zip_uint64_t>(i);
    e.Name = DecodeEntryName(EntryNameBytes(de));
    TEntryPath path = SplitEntryPath(e.Name);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, e.Index, 0, &opsys, &attr);
    const unsigned mode = attr >> 16;

    std::string refusal;
    switch (path.Verdict) {
      case TEntryPathVerdict::Ok: break;
      case TEntryPathVerdict::Empty:
        if (!path.IsFolder) refusal = "refused: it has no usable name";
        break;
      case TEntryPathVerdict::Absolute: refusal = "refused: its path is absolute"; break;
      case TEntryPathVerdict::DriveLetter: refusal = "refused: its path has a drive letter"; break;
      case TEntryPathVerdict::DotDot: refusal = "refused: its path holds \"..\""; break;
    }
    if (refusal.empty() && (mode & S_IFMT) == S_IFLNK) refusal = "refused: it is a symbolic link";
    if (refusal.empty() && path.Components.size() > kMaxDepth)
      refusal = "refused: its path is " + std::to_string(path.Components.size()) + " levels deep (at most " +
                std::to_string(kMaxDepth) + ")";
    if (refusal.empty() && JoinPath(base, path.Components, path.Components.size()).size() >= PATH_MAX)
      refusal = "refused: its path is longer than " + std::to_string(PATH_MAX - 1) + " bytes";
    if (!refusal.empty()) {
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
    const std::string finalPath = withFolders ? JoinPath(std::string(), path.Components, path.Components.size())
                                              : path.Components.back();
    const auto [at, fresh] = taken.emplace(finalPath, static_cast<size_t>(i));
    if (!fresh) {
      // The same stored name again is a later copy of the entry and replaces
      // it; a different one that reads the same is reported and skipped.
      const TZipDirEntry& first = FImpl->Directory.Entries[at->second];
      if (first.StoredName != de.StoredName) {
        Report("Archive " + Quoted(arc) + ", entry " + Quoted(EscapedName(de.StoredName)) + ": skipped: its name reads " +
               Quoted(finalPath) + ", as does the earlier entry " + Quoted(EscapedName(first.StoredName)));
        ++failed;
        continue;
      }
    }
    e.Leaf = std::move(path.Components.back());
    path.Components.pop_back();
    if (withFolders) e.Folders = std::move(path.Components);
    e.Size = st.size > static_cast<zip_uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(st.size);
    e.HasMTime = (st.valid & ZIP_STAT_MTIME) != 0;
    e.MTime = st.mtime;
    total = e.Size > INT64_MAX - total ? INT64_MAX : total + e.Size;
    const uint64_t rounded = static_cast<uint64_t>(e.Size) / block + (e.Size % static_cast<int64_t>(block) != 0);
    blocks = rounded > UINT64_MAX / block - blocks ? UINT64_MAX / block : blocks + rounded;
    plan.push_back(std::move(e));
  }

  // The budget: what the files declare must fit in the free space, with a
  // margin, before anything is written.
  if (haveFs && total > 0) {
    const uint64_t need = blocks * block > UINT64_MAX - kSpaceMargin ? UINT64_MAX : blocks * block + kSpaceMargin;
    const uint64_t avail = fsInfo.f_bavail > UINT64_MAX / block ? UINT64_MAX : fsInfo.f_bavail * block;
    if (need > avail) {
      Report("Archive " + Quoted(arc) + " was not extracted: its files take " +
             FormatSize(static_cast<uint64_t>(total)) + ", and the disk of " + Quoted(base) + " has " +
             FormatSize(avail) + " free (" + FormatSize(need) + " are needed, a margin included)");
      FEnd = TZMExtractEnd::Refused;
      return Count();
    }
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

  TFolderTree tree(baseFd);
  TEntryPipe pipe(za, plan, chunk, 4);
  pipe.Start(ReadAhead);
  bool aborted = false;
  // A full disk stops the extraction: no later entry is tried.
  auto diskFull = [&](size_t k, int err, const std::string& where) {
    int left = 0;
    for (size_t j = k; j < plan.size(); ++j) left += !plan[j].Leaf.empty();
    failed += left;
    Report("Archive " + Quoted(arc) + ": the disk is full (" + ErrnoText(err) + ") at " + where +
           "; extraction stopped, " + std::to_string(left) + (left == 1 ? " file was" : " files were") +
           " not written");
    FEnd = TZMExtractEnd::DiskFull;
  };
  for (size_t k = 0; k < plan.size() && !aborted; ++k) {
    const TPlannedEntry& e = plan[k];
    if (FAbort.load()) {
      aborted = true;
      break;
    }
    const int64_t entryStart = progress.TotalPosition;
    auto giveUp = [&](const std::string& problem) {
      entryMsg(e.Name, problem);
      ++failed;
      progress.TotalPosition = std::max(progress.TotalPosition, entryStart + e.Size);
      report();
    };
    // Leaves the entry unread and unwritten.
    auto dropEntry = [&] {
      pipe.Skip(k);
      pipe.Drain(k, pipe.Next());
    };

    int dirFd = -1;
    size_t bad = 0;
    int err = 0;
    const size_t depth = e.Folders.size();
    const auto res = tree.Open(e.Folders, depth, dirFd, bad, err);
    if (res != TFolderTree::TResult::Ok) {
      const std::string where = Quoted(JoinPath(base, e.Folders, bad + 1));
      if (!e.Leaf.empty()) dropEntry();
      if (res == TFolderTree::TResult::Failed && DiskFull(err)) {
        diskFull(k, err, "the folder " + where);
        break;
      }
      if (res == TFolderTree::TResult::Link)
        giveUp("refused: its path goes through the symbolic link " + where);
      else
        giveUp("cannot create the folder " + where + ": " + ErrnoText(err));
      continue;
    }
    if (e.Leaf.empty()) continue;

    std::string target = JoinPath(base, e.Folders, depth);
    target = JoinPath(target, {e.Leaf}, 1);
    struct stat lst;
    if (!replace && fstatat(dirFd, e.Leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0) {
      dropEntry();
      giveUp("skipped: " + Quoted(target) + " exists");
      continue;
    }
    TPartFile part(dirFd);
    if (!part.Create()) {
      const int cerr = errno;
      dropEntry();
      if (DiskFull(cerr)) {
        diskFull(k, cerr, "entry " + Quoted(e.Name));
        break;
      }
      giveUp("cannot be written to " + Quoted(target) + ": " + ErrnoText(cerr));
      continue;
    }

    std::string problem;
    int writeErr = 0;
    for (;;) {
      TChunk c = pipe.Next();
      if (c.State == TChunk::Failed || c.State == TChunk::Skipped) {
        problem = c.Problem;
        pipe.Recycle(c);
        break;
      }
      if (const int werr = part.Write(c.Buf, c.Len)) {
        writeErr = werr;
        problem = "cannot be written to " + Quoted(target) + ": " + ErrnoText(werr);
        pipe.Skip(k);
        pipe.Drain(k, std::move(c));
        break;
      }
      progress.TotalPosition += static_cast<int64_t>(c.Len);
      const bool last = c.State == TChunk::Last;
      pipe.Recycle(c);
      if (c.Len > 0) report();
      if (last) break;
      if (FAbort.load()) {
        aborted = true;
        pipe.Skip(k);
        break;
      }
    }
    if (aborted) {
      part.Discard();
      ++failed;
      break;
    }
    if (problem.empty()) {
      if (const int cerr = part.Commit(e.Leaf, replace, e)) {
        writeErr = cerr;
        if (cerr == EISDIR || cerr == ENOTEMPTY || cerr == EEXIST)
          problem = "cannot be written: a folder or file " + Quoted(target) + " is in the way";
        else
          problem = "cannot be written to " + Quoted(target) + ": " + ErrnoText(cerr);
      }
    }
    if (!problem.empty()) {
      part.Discard();
      if (DiskFull(writeErr)) {
        diskFull(k, writeErr, "entry " + Quoted(e.Name));
        break;
      }
      giveUp(problem);
    }
  }
  pipe.Stop();

  if (aborted) {
    Report("Extraction of archive " + Quoted(arc) + " was aborted");
    FEnd = TZMExtractEnd::Aborted;
  } else if (FEnd == TZMExtractEnd::Done) {
    report();
  }
  return failed;
}

}  // namespace vantaro

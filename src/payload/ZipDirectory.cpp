#include "payload/ZipDirectory.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/Codepage.h"
#include "base/FileIo.h"

namespace vantaro {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocatorSig = 0x07064b50;
constexpr size_t kEndLen = 22, kEnd64Len = 56, kLocatorLen = 20, kCentralLen = 46, kLocalLen = 30;
// A central directory larger than this is not read (some 600,000 entries).
constexpr uint64_t kMaxDirectory = 64u << 20;

uint64_t Le(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void PutLe(char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

uint64_t AddSat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

bool ReadAt(int fd, uint64_t at, size_t n, std::string& out) {
  out.resize(n);
  return ReadAllAt(fd, out.data(), n, at);
}

// Small reads at scattered offsets (the local headers) through one window.
class TWindow {
 public:
  TWindow(int fd, uint64_t size) : FFd(fd), FSize(size) {}
  // Pointer to n bytes at `at`, or null when the file ends first.
  const char* At(uint64_t at, size_t n) {
    if (at > FSize || n > FSize - at) return nullptr;
    if (at < FStart || at + n > FStart + FBuf.size()) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(n, 4096), FSize - at));
      if (!ReadAt(FFd, at, want, FBuf)) {
        FBuf.clear();
        return nullptr;
      }
      FStart = at;
    }
    return FBuf.data() + (at - FStart);
  }

 private:
  int FFd;
  uint64_t FSize;
  uint64_t FStart = 0;
  std::string FBuf;
};

// The directory of `total` entries in cdSize bytes at file offset cdStart,
// the entries' offsets counting from `shift`; the end record is at `end`
// (the ZIP64 one at end64 when zip64).
bool ReadDirectoryAt(int fd, TWindow& win, uint64_t cdStart, uint64_t shift, uint64_t total, uint64_t cdSize,
                     uint64_t end, uint64_t end64, bool zip64, TZipDirectory& d) {
  d = TZipDirectory{};
  auto fail = [&](const char* why) {
    d.Problem = why;
    return false;
  };
  // The tail as libzip will read it: up to the end record, without comment.
  if (!ReadAt(fd, cdStart, static_cast<size_t>(end + kEndLen - cdStart), d.Tail))
    return fail("its central directory cannot be read");
  d.TailStart = cdStart;
  d.Shift = shift;

  size_t pos = 0;
  d.Entries.reserve(static_cast<size_t>(total));
  for (uint64_t i = 0; i < total; ++i) {
    if (cdSize - pos < kCentralLen) return fail("its central directory is damaged");
    char* c = d.Tail.data() + pos;
    if (Le(c, 4) != kCentralSig) return fail("its central directory is damaged");
    const size_t n = Le(c + 28, 2), x = Le(c + 30, 2), k = Le(c + 32, 2);
    if (cdSize - pos - kCentralLen < n + x + k) return fail("its central directory is damaged");
    TZipDirEntry en;
    en.Flags = static_cast<uint16_t>(Le(c + 8, 2));
    en.ExternalAttr = static_cast<uint32_t>(Le(c + 38, 4));
    en.CompSize = Le(c + 20, 4);
    en.Size = Le(c + 24, 4);
    uint64_t offset = Le(c + 42, 4);
    en.StoredName.assign(c + kCentralLen, n);
    en.Extra.assign(c + kCentralLen + n, x);
    // The ZIP64 field holds, in this order, whichever values are saturated.
    char* ex = c + kCentralLen + n;
    for (size_t f = 0; f + 4 <= x;) {
      const uint64_t id = Le(ex + f, 2), len = Le(ex + f + 2, 2);
      if (f + 4 + len > x) break;
      if (id == 1) {
        char* v = ex + f + 4;
        size_t left = len;
        auto take = [&](uint64_t& field, uint64_t saturated) {
          if (field != saturated || left < 8) return;
          field = Le(v, 8);
          v += 8;
          left -= 8;
        };
        take(en.Size, 0xFFFFFFFF);
        take(en.CompSize, 0xFFFFFFFF);
        take(offset, 0xFFFFFFFF);
        if (Le(c + 34, 2) == 0xFFFF && left >= 4) PutLe(v, 0, 4);
      }
      f += 4 + len;
    }
    PutLe(c + 34, 0, 2);  // every entry starts on the one "disk" there is
    en.LocalOffset = AddSat(offset, shift);
    const char* lh = win.At(en.LocalOffset, kLocalLen);
    const uint64_t header = lh && Le(lh, 4) == kLocalSig ? kLocalLen + Le(lh + 26, 2) + Le(lh + 28, 2) : kLocalLen;
    en.DataEnd = AddSat(AddSat(en.LocalOffset, header), en.CompSize);
    d.Entries.push_back(std::move(en));
    pos += kCentralLen + n + x + k;
  }

  // One disk, all entries on it, no comment.
  char* t = d.Tail.data() + (end - cdStart);
  PutLe(t + 4, 0, 2);
  PutLe(t + 6, 0, 2);
  PutLe(t + 8, Le(t + 10, 2), 2);
  PutLe(t + 20, 0, 2);
  if (zip64) {
    char* r = d.Tail.data() + (end64 - cdStart);
    PutLe(r + 16, 0, 4);
    PutLe(r + 20, 0, 4);
    PutLe(r + 24, Le(r + 32, 8), 8);
    char* l = d.Tail.data() + (end - kLocatorLen - cdStart);
    PutLe(l + 4, 0, 4);
    PutLe(l + 16, 1, 4);
  }
  return true;
}

// The directory described by the end record at file offset `end`; false with
// d.Problem set when it does not hold together.
bool ReadFromEnd(int fd, uint64_t end, TWindow& win, TZipDirectory& d) {
  d = TZipDirectory{};
  auto fail = [&](const char* why) {
    d.Problem = why;
    return false;
  };
  const char* e = win.At(end, kEndLen);
  if (!e) return fail("its end record is cut short");
  uint64_t total = Le(e + 10, 2), cdSize = Le(e + 12, 4), cdOffset = Le(e + 16, 4);
  uint64_t cdLimit = end;  // the directory ends before this
  uint64_t shift = 0;
  uint64_t end64 = 0;
  bool zip64 = false;

  const char* loc = end >= kLocatorLen ? win.At(end - kLocatorLen, kLocatorLen) : nullptr;
  if (loc && Le(loc, 4) == kLocatorSig) {
    // The ZIP64 end record sits right before its locator; the locator's
    // offset tells how far the archive's own start lies into the file.
    const uint64_t declared = Le(loc + 8, 8);
    const uint64_t before = end - kLocatorLen;
    const char* r = before >= kEnd64Len ? win.At(before - kEnd64Len, kEnd64Len) : nullptr;
    if (r && Le(r, 4) == kEnd64Sig) {
      end64 = before - kEnd64Len;
    } else if (declared <= before && before - declared >= kEnd64Len && (r = win.At(declared, kEnd64Len)) &&
               Le(r, 4) == kEnd64Sig) {
      end64 = declared;
    } else {
      return fail("its ZIP64 end record is missing");
    }
    if (end64 < declared) return fail("its ZIP64 end record lies before its own offset");
    shift = end64 - declared;
    total = Le(r + 32, 8);
    cdSize = Le(r + 40, 8);
    cdOffset = Le(r + 48, 8);
    cdLimit = end64;
    zip64 = true;
  } else {
    if (AddSat(cdOffset, cdSize) > end) return fail("its central directory runs past its end record");
    shift = end - cdOffset - cdSize;
  }
  if (cdSize > kMaxDirectory) return fail("its central directory is too large");
  if (total > cdSize / kCentralLen) return fail("its central directory is too small for its entries");

  // Data before the first entry: offsets count from the archive's own start
  // when the directory is found there, else they are the file's own.
  for (const uint64_t s : {shift, uint64_t{0}}) {
    const uint64_t at = AddSat(cdOffset, s);
    if (AddSat(at, cdSize) > cdLimit) continue;
    const char* sig = total > 0 ? win.At(at, 4) : nullptr;
    if (total > 0 && !(sig && Le(sig, 4) == kCentralSig)) continue;
    if (ReadDirectoryAt(fd, win, at, s, total, cdSize, end, end64, zip64, d)) return true;
    if (s == 0) return false;
  }
  return fail("its central directory is not where its end record says");
}

}  // namespace

uint32_t Crc32(std::string_view s) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<z_size_t>(s.size())));
}

TZipDirectory ReadZipDirectory(int fd, int64_t ssize) {
  TZipDirectory d;
  const uint64_t size = ssize > 0 ? static_cast<uint64_t>(ssize) : 0;
  if (size < kEndLen) {
    d.Problem = "not a ZIP archive";
    return d;
  }
  // The end record is the last one in the final 64 KiB that holds together;
  // a comment length that disagrees with the file's end is ignored.
  const uint64_t from = size - kEndLen > 0xFFFF ? size - kEndLen - 0xFFFF : 0;
  std::string buf;
  if (!ReadAt(fd, from, static_cast<size_t>(size - from), buf)) {
    d.Problem = "it cannot be read";
    return d;
  }
  TWindow win(fd, size);
  std::string firstProblem;
  for (uint64_t at = size - kEndLen + 1; at-- > from;) {
    if (Le(buf.data() + (at - from), 4) != kEndSig) continue;
    if (ReadFromEnd(fd, at, win, d)) return d;
    if (firstProblem.empty()) firstProblem = d.Problem;
  }
  d = TZipDirectory{};
  d.Problem = firstProblem.empty() ? "not a ZIP archive" : "not a ZIP archive (" + firstProblem + ")";
  return d;
}

std::optional<std::pair<size_t, size_t>> FindOverlap(const TZipDirectory& dir) {
  struct TSpan {
    uint64_t Start, End;
    size_t Index;
  };
  std::vector<TSpan> spans;
  spans.reserve(dir.Entries.size() + 1);
  for (size_t i = 0; i < dir.Entries.size(); ++i)
    spans.push_back({dir.Entries[i].LocalOffset, dir.Entries[i].DataEnd, i});
  spans.push_back({dir.TailStart, dir.TailStart + dir.Tail.size(), kDirectoryIndex});
  std::sort(spans.begin(), spans.end(),
            [](const TSpan& a, const TSpan& b) { return a.Start != b.Start ? a.Start < b.Start : a.Index < b.Index; });
  const TSpan* reach = nullptr;  // the span seen so far that ends last
  for (const TSpan& s : spans) {
    if (reach && s.Start < reach->End)
      return std::make_pair(std::min(reach->Index, s.Index), std::max(reach->Index, s.Index));
    if (!reach || s.End > reach->End) reach = &s;
  }
  return std::nullopt;
}

std::string EntryNameBytes(const TZipDirEntry& e) {
  std::string name = e.StoredName;
  if (!(e.Flags & (1 << 11))) {
    const std::string& x = e.Extra;
    for (size_t f = 0; f + 4 <= x.size();) {
      const uint64_t id = Le(x.data() + f, 2), len = Le(x.data() + f + 2, 2);
      if (f + 4 + len > x.size()) break;
      if (id == 0x7075 && len >= 5 && x[f + 4] == 1 && Le(x.data() + f + 5, 4) == Crc32(e.StoredName)) {
        const std::string_view utf8(x.data() + f + 9, len - 5);
        if (IsValidUtf8(utf8)) name.assign(utf8);
        break;
      }
      f += 4 + len;
    }
  }
  const size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return name;
}

}  // namespace vantaro

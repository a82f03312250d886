/*
 * Loads script and WebAssembly files from a zip archive on a stream and holds the accepted set in
 * memory. ReadPlayerCodeBundle copies the stream into a string, opens that as an archive and
 * unpacks the entries it wants; a failed check gives null, not a partial bundle. The current
 * bundle is replaced only after a complete read, so a failed load leaves the earlier one in use.
 */
#include "player/PlayerCodeBundle.h"

#include <zip.h>

#include <mutex>
#include <string_view>

namespace vantaro {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Reads at most limit + 1 bytes so that an oversized stream is recognised
// without reading all of it.
bool ReadAll(std::istream& in, std::uint64_t limit, std::string& out) {
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    const auto got = static_cast<std::uint64_t>(in.gcount());
    if (got == 0) break;
    if (out.size() + got > limit) return false;
    out.append(chunk, static_cast<size_t>(got));
  }
  // A normal end sets eofbit and failbit too; only badbit tells a read error.
  return !in.bad();
}

struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool ReadEntry(zip_t* z, zip_uint64_t index, std::uint64_t size, std::string& out) {
  std::unique_ptr<zip_file_t, TZipFileCloser> f(zip_fopen_index(z, index, 0));
  if (!f) return false;
  out.resize(static_cast<size_t>(size));
  std::uint64_t done = 0;
  // zip_fread may return less than asked; 0 before size means the entry is shorter than its
  // directory record.
  while (done < size) {
    const zip_int64_t n = zip_fread(f.get(), out.data() + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  char extra;
  // Reading on to the end also makes libzip compare the CRC, so a damaged entry fails here.
  return zip_fread(f.get(), &extra, 1) == 0;  // no more than the directory said
}

}  // namespace

std::shared_ptr<const TPlayerCodeBundle> ReadPlayerCodeBundle(std::istream& in, const TPlayerCodeLimits& limits) {
  std::string data;
  if (!ReadAll(in, limits.MaxStreamBytes, data) || data.empty()) return nullptr;

  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer owned by data, which must outlive the archive; z is declared later and
  // so destroyed first.
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  zip_error_fini(&error);
  if (!source) return nullptr;
  zip_error_init(&error);
  std::unique_ptr<zip_t, TZipCloser> z(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  if (!z) {
    // An opened archive owns its source; after a failed open it is still ours to free.
    zip_source_free(source);
    return nullptr;
  }

  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  if (count <= 0 || static_cast<std::uint64_t>(count) > limits.MaxEntries) return nullptr;

  auto bundle = std::make_shared<TPlayerCodeBundle>();
  std::uint64_t total = 0;
  bool hasWasm = false;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return nullptr;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) return nullptr;
    const std::string_view name(st.name);
    const bool isJs = EndsWith(name, ".js");
    const bool isWasm = EndsWith(name, ".wasm");
    // Entries such as "lib/a.js" or "notes.txt" are skipped, not refused, though they count
    // towards MaxEntries.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        (!isJs && !isWasm))
      continue;
    // Checked on the declared size, before ReadEntry allocates that much.
    if (st.size > limits.MaxFileBytes || total + st.size > limits.MaxTotalBytes) return nullptr;
    total += st.size;
    std::string content;
    if (!ReadEntry(z.get(), static_cast<zip_uint64_t>(i), st.size, content)) return nullptr;
    if (isWasm) {
      // The explicit length is needed because the literal starts with a NUL. Content under four
      // bytes compares unequal and is refused.
      if (content.compare(0, 4, std::string_view("\0asm", 4)) != 0) return nullptr;
      hasWasm = true;
    }
    // A second entry with the same name refuses the whole archive.
    if (!bundle->Files.emplace(std::string(name), std::move(content)).second) return nullptr;
  }
  const auto main = bundle->Files.find("ruffle.js");
  if (main == bundle->Files.end() || main->second.empty() || !hasWasm) return nullptr;
  return bundle;
}

namespace {

std::mutex gCodeMutex;
std::shared_ptr<const TPlayerCodeBundle> gCode;

}  // namespace

bool UsePlayerCodeFromStream(std::istream& in) {
  // Unpacked before the lock is taken, so CurrentPlayerCode never waits for it.
  auto bundle = ReadPlayerCodeBundle(in);
  if (!bundle) return false;
  std::lock_guard lock(gCodeMutex);
  gCode = std::move(bundle);
  return true;
}

std::shared_ptr<const TPlayerCodeBundle> CurrentPlayerCode() {
  std::lock_guard lock(gCodeMutex);
  // The caller's copy keeps its bundle alive after a replacement or reset.
  return gCode;
}

void ResetPlayerCode() {
  std::lock_guard lock(gCodeMutex);
  gCode.reset();
}

}  // namespace vantaro

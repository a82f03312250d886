#include "player/MovieFontNames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "payload/FileIo.h"

namespace vantaro {

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kMaxMovieBytes = 64u << 20;    // one movie, uncompressed
constexpr size_t kMaxFolderBytes = 256u << 20;  // all movies of a folder
constexpr int kMaxMovies = 256;

uint32_t Le32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
  return v;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

}  // namespace

std::optional<std::string> UncompressedMovie(std::string_view swf, size_t maxBytes) {
  if (swf.size() < kHeader || swf[1] != 'W' || swf[2] != 'S') return std::nullopt;
  const size_t declared = Le32(swf, 4);
  if (declared < kHeader || declared > maxBytes) return std::nullopt;
  if (swf[0] == 'F') return std::string(swf.substr(kHeader));
  if (swf[0] != 'C') return std::nullopt;  // 'Z': LZMA
  std::string out(declared - kHeader, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(swf.data() + kHeader));
  z.avail_in = static_cast<uInt>(swf.size() - kHeader);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const size_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  // A stream cut short still shows the names in what it gave.
  if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) return std::nullopt;
  out.resize(got);
  return out;
}

std::set<std::string> FontNamesIn(std::string_view bytes) {
  const std::string haystack = LowerAscii(bytes);
  std::set<std::string> found;
  for (const TFontNameRule& rule : WindowsFontRules())
    for (const std::string& name : rule.Names) {
      const std::string needle = LowerAscii(name);
      if (std::search(haystack.begin(), haystack.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
          haystack.end())
        found.insert(name);
    }
  return found;
}

bool MovieHasText(std::string_view body) {
  for (const char* name : {"TextField", "TextLine", "TextBlock"})
    if (body.find(name) != std::string_view::npos) return true;
  // The tags follow the frame rectangle (5 bits of size, 4 values) and the
  // frame rate and count.
  if (body.empty()) return false;
  const size_t bits = static_cast<unsigned char>(body[0]) >> 3;
  size_t at = (5 + 4 * bits + 7) / 8 + 4;
  while (at + 2 <= body.size()) {
    const unsigned head = static_cast<unsigned char>(body[at]) | (static_cast<unsigned char>(body[at + 1]) << 8);
    at += 2;
    const unsigned code = head >> 6;
    size_t length = head & 0x3F;
    if (length == 0x3F) {
      if (at + 4 > body.size()) break;
      length = Le32(body, at);
      at += 4;
    }
    if (code == 11 || code == 33 || code == 37) return true;  // DefineText, DefineText2, DefineEditText
    if (code == 0 || length > body.size() - at) break;
    at += length;
  }
  return false;
}

std::optional<std::set<std::string>> FontNamesInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  size_t total = 0;
  int movies = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string ext = LowerAscii(it->path().extension().string());
    if (ext != ".swf" || !it->is_regular_file(ec)) continue;
    if (++movies > kMaxMovies) return std::nullopt;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string swf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return std::nullopt;
    const auto body = UncompressedMovie(swf, kMaxMovieBytes);
    if (!body || (total += body->size()) > kMaxFolderBytes) return std::nullopt;
    names.merge(FontNamesIn(*body));
    if (MovieHasText(*body)) names.insert({"_sans", "Times New Roman"});
  }
  return names;
}

std::optional<std::set<std::string>> FontNamesInMovie(const std::string& file) {
  const TFileBytes read = ReadRegularFile(file, kMaxMovieBytes);
  if (read.Result != TReadResult::Ok) return std::nullopt;
  const auto body = UncompressedMovie(read.Bytes, kMaxMovieBytes);
  if (!body) return std::nullopt;
  std::set<std::string> names = FontNamesIn(*body);
  if (MovieHasText(*body)) names.insert({"_sans", "Times New Roman"});
  return names;
}

TFontSelection SelectFonts(const TDeviceFontPlan& plan, const std::optional<std::set<std::string>>& names) {
  auto wanted = [&](const std::string& name) { return !names || names->count(name) > 0; };
  TFontSelection out;
  std::set<std::string> kept;
  for (size_t f = 0; f < plan.Files.size(); ++f) {
    std::vector<size_t> faces;
    for (size_t i = 0; i < plan.Files[f].Faces.size(); ++i)
      if (wanted(plan.Files[f].Faces[i].second)) {
        faces.push_back(i);
        kept.insert(plan.Files[f].Faces[i].second);
      }
    if (!faces.empty()) out.Files.emplace_back(f, std::move(faces));
  }
  for (const auto& [generic, list] : plan.Defaults) {
    std::vector<std::string> present;
    for (const auto& n : list)
      if (kept.count(n)) present.push_back(n);
    if (!present.empty()) out.Defaults[generic] = std::move(present);
  }
  return out;
}

}  // namespace vantaro

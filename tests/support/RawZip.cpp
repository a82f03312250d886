/*
 * Produces zip material in two ways: a whole archive through libzip, written to a temporary folder
 * and read back, and a bare deflate stream through zlib.
 */
#include "RawZip.h"

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

#include "Files.h"
#include "TempDir.h"

namespace vantaro::testzip {

std::string LibzipArchive(const TZipFiles& files, bool store) {
  const test::TTempDir dir("vantaro-zip");
  const std::string path = (dir / "a.zip").string();
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("libzip cannot create " + path);
  for (const auto& [name, content] : files) {
    zip_int64_t index = -1;
    // Only an empty entry whose name ends in a slash becomes a folder; "a/" with content is added
    // as a file.
    if (!name.empty() && name.back() == '/' && content.empty()) {
      index = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The 0 means libzip neither copies nor frees the content. It is read during zip_close, so
      // `files` must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
      index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      // libzip takes over the source only when the add succeeds.
      if (index < 0) zip_source_free(src);
    }
    if (index < 0) {
      zip_discard(za);
      throw std::runtime_error("libzip cannot add " + name);
    }
    if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be released.
    zip_discard(za);
    throw std::runtime_error("libzip cannot write " + path);
  }
  return test::ReadFile(path);
}

std::string RawDeflate(std::string_view content) {
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and checksum, the form zip
  // entries use.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // With room for the worst case, a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, content.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace vantaro::testzip

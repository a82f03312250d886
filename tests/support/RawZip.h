#pragma once
// A ZIP writer that puts down exactly the bytes a case needs: any name
// bytes, sizes and attributes, entries sharing data, data before the first
// entry, wrong comment lengths, disk numbers, ZIP64 records. Used by the
// unit tests, the end-to-end helper that writes hostile archives and the
// fuzz seed writer. Archives as libzip itself writes them come below.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "payload/ZipDirectory.h"

namespace vantaro::testzip {

// One entry of an archive written by libzip: name and content.
using TZipFiles = std::vector<std::pair<std::string, std::string>>;

// An archive written by libzip (deflated unless `store`), as bytes; a name
// ending in "/" with no content is a folder entry.
std::string LibzipArchive(const TZipFiles& files, bool store = false);
// Raw deflate data of `content` (no zlib header), as method 8 stores it.
std::string RawDeflate(std::string_view content);

using vantaro::Crc32;

inline void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Put16(std::string& s, uint64_t v) { PutLe(s, v, 2); }
inline void Put32(std::string& s, uint64_t v) { PutLe(s, v, 4); }

inline std::string UnicodePathField(uint8_t version, uint32_t crc, std::string_view utf8) {
  std::string f;
  Put16(f, 0x7075);
  Put16(f, 5 + utf8.size());
  f += static_cast<char>(version);
  Put32(f, crc);
  f += utf8;
  return f;
}

struct TRawEntry {
  std::string Name;  // stored bytes
  std::string Data;  // as stored (already deflated for method 8)
  uint32_t Crc = 0;
  uint64_t Size = 0;           // declared uncompressed size; above 4 GiB a ZIP64 field is written
  int64_t DeclaredComp = -1;   // declared compressed size; -1: Data's size
  uint16_t Method = 0;
  uint16_t Flags = 0;
  std::string Extra;  // central and local
  uint32_t ExternalAttr = 0100644u << 16;
};

inline TRawEntry Stored(std::string name, std::string content) {
  TRawEntry e;
  e.Name = std::move(name);
  e.Crc = Crc32(content);
  e.Size = content.size();
  e.Data = std::move(content);
  return e;
}

// How the archive around the entries is laid out.
struct TLayout {
  std::string Prefix;                // bytes before the first entry
  bool OffsetsCountPrefix = false;   // offsets from the file's start (else the archive's own)
  uint16_t Disk = 0, CdDisk = 0;     // in the end record
  uint16_t EntryDisk = 0;            // every entry's start disk
  std::string Comment;
  int DeclaredCommentLength = -1;    // -1: the comment's own length
  // More central records for the local entry at the index, under another name.
  std::vector<std::pair<size_t, std::string>> Aliases;
  bool Zip64End = false;             // ZIP64 end record and locator
};

inline std::string BuildZip(const std::vector<TRawEntry>& entries, const TLayout& layout = {}) {
  std::string out = layout.Prefix, central;
  const uint64_t base = layout.OffsetsCountPrefix ? 0 : layout.Prefix.size();
  std::vector<uint64_t> offsets;
  auto header = [&](std::string& s, const TRawEntry& e, const std::string& name, bool isCentral, uint64_t offset) {
    const bool big = e.Size > 0xFFFFFFFFu;
    const uint64_t comp = e.DeclaredComp < 0 ? e.Data.size() : static_cast<uint64_t>(e.DeclaredComp);
    std::string extra = e.Extra;
    if (big) {
      Put16(extra, 1);
      Put16(extra, 16);
      PutLe(extra, e.Size, 8);
      PutLe(extra, comp, 8);
    }
    Put32(s, isCentral ? 0x02014b50 : 0x04034b50);
    if (isCentral) Put16(s, (3 << 8) | 45);  // made on Unix, so attributes hold a mode
    Put16(s, big ? 45 : 20);
    Put16(s, e.Flags);
    Put16(s, e.Method);
    Put16(s, 0);       // time
    Put16(s, 0x5A21);  // date 2025-01-01
    Put32(s, e.Crc);
    Put32(s, big ? 0xFFFFFFFFu : comp);
    Put32(s, big ? 0xFFFFFFFFu : e.Size);
    Put16(s, name.size());
    Put16(s, extra.size());
    if (isCentral) {
      Put16(s, 0);  // comment
      Put16(s, layout.EntryDisk);
      Put16(s, 0);  // internal attributes
      Put32(s, e.ExternalAttr);
      Put32(s, offset);
    }
    s += name;
    s += extra;
  };
  for (const TRawEntry& e : entries) {
    offsets.push_back(out.size() - base);
    header(out, e, e.Name, false, 0);
    out += e.Data;
    header(central, e, e.Name, true, offsets.back());
  }
  for (const auto& [k, name] : layout.Aliases) header(central, entries[k], name, true, offsets[k]);
  const uint64_t count = entries.size() + layout.Aliases.size();
  const uint64_t cdOffset = out.size() - base;
  out += central;
  if (layout.Zip64End) {
    const uint64_t at = out.size() - base;
    Put32(out, 0x06064b50);
    PutLe(out, 44, 8);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, layout.Disk);
    Put32(out, layout.CdDisk);
    PutLe(out, count, 8);
    PutLe(out, count, 8);
    PutLe(out, central.size(), 8);
    PutLe(out, cdOffset, 8);
    Put32(out, 0x07064b50);
    Put32(out, layout.CdDisk);
    PutLe(out, at, 8);
    Put32(out, layout.Disk + 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, layout.Disk);
  Put16(out, layout.CdDisk);
  Put16(out, layout.Zip64End ? 0xFFFF : count);
  Put16(out, layout.Zip64End ? 0xFFFF : count);
  Put32(out, layout.Zip64End ? 0xFFFFFFFFu : central.size());
  Put32(out, layout.Zip64End ? 0xFFFFFFFFu : cdOffset);
  Put16(out, layout.DeclaredCommentLength < 0 ? layout.Comment.size()
                                              : static_cast<uint64_t>(layout.DeclaredCommentLength));
  out += layout.Comment;
  return out;
}

}  // namespace vantaro::testzip

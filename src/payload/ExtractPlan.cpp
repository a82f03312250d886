#include "payload/ExtractPlan.h"

#include <sys/stat.h>

#include <climits>
#include <unordered_map>

#include "payload/ExtractFiles.h"
#include "payload/ZipNames.h"

namespace vantaro {

namespace {

// Why the entry at this path may not be written; empty when it may.
std::string Refusal(const TEntryPath& path, unsigned mode, const std::string& base) {
  switch (path.Verdict) {
    case TEntryPathVerdict::Ok: break;
    case TEntryPathVerdict::Empty:
      if (!path.IsFolder) return "refused: it has no usable name";
      break;
    case TEntryPathVerdict::Absolute: return "refused: its path is absolute";
    case TEntryPathVerdict::DriveLetter: return "refused: its path has a drive letter";
    case TEntryPathVerdict::DotDot: return "refused: its path holds \"..\"";
  }
  if ((mode & S_IFMT) == S_IFLNK) return "refused: it is a symbolic link";
  if (path.Components.size() > kMaxEntryDepth)
    return "refused: its path is " + std::to_string(path.Components.size()) + " levels deep (at most " +
           std::to_string(kMaxEntryDepth) + ")";
  if (JoinPath(base, path.Components, path.Components.size()).size() >= PATH_MAX)
    return "refused: its path is longer than " + std::to_string(PATH_MAX - 1) + " bytes";
  return {};
}

}  // namespace

TExtractPlan PlanExtraction(zip_t* za, const TZipDirectory& dir, const TPlanRules& rules,
                            const std::function<void(const std::string&)>& report) {
  TExtractPlan plan;
  plan.Entries.reserve(dir.Entries.size());
  const uint64_t block = rules.Block;
  auto refuse = [&](const std::string& what) {
    report("Archive " + QuotedName(rules.Archive) + ", entry " + what);
    ++plan.Refused;
  };
  // Final paths of the files planned so far, with the stored name of the
  // entry that takes each: two stored names that decode to one path would
  // otherwise have the second silently replace the first.
  std::unordered_map<std::string, size_t> taken;
  for (size_t i = 0; i < dir.Entries.size(); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0) {
      refuse(std::to_string(i) + ": " + zip_strerror(za));
      continue;
    }
    const TZipDirEntry& de = dir.Entries[i];
    TPlannedEntry e;
    e.Index = i;
    e.Name = DecodeEntryName(EntryNameBytes(de));
    TEntryPath path = SplitEntryPath(e.Name);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, e.Index, 0, &opsys, &attr);
    const unsigned mode = attr >> 16;

    if (const std::string refusal = Refusal(path, mode, rules.Base); !refusal.empty()) {
      refuse(QuotedName(e.Name) + ": " + refusal);
      continue;
    }
    const bool folder = path.IsFolder || ((mode & S_IFMT) == S_IFDIR && st.size == 0);
    if (folder) {
      if (!rules.WithFolders || path.Components.empty()) continue;
      e.Folders = std::move(path.Components);
      plan.Entries.push_back(std::move(e));
      continue;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      refuse(QuotedName(e.Name) + ": skipped: it is encrypted");
      continue;
    }
    if (!zip_compression_method_supported(st.comp_method, 0)) {
      refuse(QuotedName(e.Name) + ": skipped: compression method " + std::to_string(st.comp_method) +
             " is not supported");
      continue;
    }
    const std::string finalPath = rules.WithFolders
                                      ? JoinPath(std::string(), path.Components, path.Components.size())
                                      : path.Components.back();
    const auto [at, fresh] = taken.emplace(finalPath, i);
    if (!fresh) {
      // The same stored name again is a later copy of the entry and replaces
      // it; a different one that reads the same is reported and skipped.
      const TZipDirEntry& first = dir.Entries[at->second];
      if (first.StoredName != de.StoredName) {
        refuse(QuotedName(EscapedName(de.StoredName)) + ": skipped: its name reads " + QuotedName(finalPath) +
               ", as does the earlier entry " + QuotedName(EscapedName(first.StoredName)));
        continue;
      }
    }
    e.Leaf = std::move(path.Components.back());
    path.Components.pop_back();
    if (rules.WithFolders) e.Folders = std::move(path.Components);
    e.Size = st.size > static_cast<zip_uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(st.size);
    e.HasMTime = (st.valid & ZIP_STAT_MTIME) != 0;
    e.MTime = st.mtime;
    plan.Total = e.Size > INT64_MAX - plan.Total ? INT64_MAX : plan.Total + e.Size;
    const uint64_t rounded = static_cast<uint64_t>(e.Size) / block + (e.Size % static_cast<int64_t>(block) != 0);
    plan.Blocks = rounded > UINT64_MAX / block - plan.Blocks ? UINT64_MAX / block : plan.Blocks + rounded;
    plan.Entries.push_back(std::move(e));
  }
  return plan;
}

}  // namespace vantaro

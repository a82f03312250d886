// The read-ahead pipe on its own: every piece arrives once, in archive
// order, on one lane or two, whether their threads read, are held up
// between pieces (as by another process that keeps their cores busy) or are
// not there at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "payload/EntryPipe.h"
#include "payload/ExtractPlan.h"
#include "payload/ZipArchiveSource.h"
#include "RawZip.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace vantaro;
using namespace vantaro::testzip;

namespace {

TEST(EntryPipe, EveryPieceArrivesInOrderWhoeverReadsIt) {
  const vantaro::test::TTempDir temp{"entrypipe"};
  const fs::path& dir = temp.Path();

  // Entries of several pieces each (4 KB pieces), an empty one and a folder.
  std::vector<std::string> contents;
  std::vector<TRawEntry> entries;
  for (int i = 0; i < 6; ++i) {
    std::string s;
    for (int k = 0; k < 3000 * i + 17; ++k) s += static_cast<char>('a' + (k * 7 + i) % 26);
    contents.push_back(s);
    entries.push_back(Stored("f" + std::to_string(i), s));
    if (i == 2) entries.push_back(Stored("folder/", ""));
  }
  {
    std::ofstream(dir / "a.zip", std::ios::binary) << BuildZip(entries);
  }
  TOpenedArchive archive = OpenZipArchive((dir / "a.zip").string());
  ASSERT_TRUE(archive.Zip) << archive.Problem;
  const TExtractPlan plan =
      PlanExtraction(archive.Zip.get(), archive.Directory, {"a.zip", dir.string(), true, 4096},
                     [](const std::string& m) { ADD_FAILURE() << m; });

  TZipHandle second = ReopenZipArchive(archive);
  ASSERT_TRUE(second);
  struct Case {
    const char* Who;
    size_t Lanes;
    bool Thread;
    bool Held;  // the threads get no turn until every piece has arrived
  } cases[] = {{"thread reads", 1, true, false}, {"thread held up", 1, true, true}, {"no thread", 1, false, false},
               {"two lanes", 2, true, false},    {"two lanes held up", 2, true, true}, {"two lanes, no thread", 2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Who);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldTooLong{false};
    std::vector<zip_t*> zips{archive.Zip.get(), second.get()};
    zips.resize(c.Lanes);
    TEntryPipe pipe(zips, plan.Entries, 4096, 4, [&] {
      if (c.Held && !heldTooLong && released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) heldTooLong = true;
    });
    pipe.Start(c.Thread);
    std::vector<std::string> got;
    for (size_t k = 0; k < plan.Entries.size(); ++k) {
      if (plan.Entries[k].Leaf.empty()) continue;
      std::string data;
      for (;;) {
        TChunk piece = pipe.Next();
        ASSERT_EQ(piece.Entry, k);
        ASSERT_TRUE(piece.State == TChunk::More || piece.State == TChunk::Last) << piece.Problem;
        data.append(piece.Buf ? piece.Buf : "", piece.Len);
        const bool last = piece.State == TChunk::Last;
        pipe.Recycle(piece);
        if (last) break;
      }
      got.push_back(data);
    }
    EXPECT_FALSE(heldTooLong) << "the caller waited for a thread that got no core";
    release.set_value();
    pipe.Stop();
    EXPECT_EQ(got, contents);
  }
}

}  // namespace

#pragma once
// What the movie sends to the player through the page (fscommand calls and
// ExternalInterface requests) waits here for the main thread. Every message
// has a size bound and the inbox has one too: what exceeds them is dropped
// and counted, so that a movie cannot grow the player without end, while
// every message within the bounds reaches the handlers in order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vantaro {

// Sizes in UTF-16 code units, as the page and Qt count string length. The
// page applies the same figures (it gets them with its settings) before it
// sends anything, so an oversized string is never copied across.
struct TPageBounds {
  size_t CommandChars = 64 * 1024;    // one fscommand: command and arguments
  size_t CallChars = 1024 * 1024;     // one ExternalInterface request (XML)
  size_t QueuedMessages = 1024;       // waiting at once
  size_t QueuedChars = 4 * 1024 * 1024;
};

struct TPageMessage {
  enum class TKind { FSCommand, FlashCall };
  TKind Kind = TKind::FSCommand;
  std::u16string First;   // the command, or the request
  std::u16string Second;  // the command's arguments
  size_t Chars() const { return First.size() + Second.size(); }
};

class TPageInbox {
 public:
  using clock = std::chrono::steady_clock;
  explicit TPageInbox(TPageBounds bounds = {}) : FBounds(bounds) {}

  const TPageBounds& Bounds() const { return FBounds; }
  // Whether a message of this kind and size may be queued at all.
  bool Fits(TPageMessage::TKind kind, size_t chars) const;
  // Queues the message; false when it was dropped (too large, or the inbox
  // is full).
  bool Push(TPageMessage message);
  // The oldest message, in the order they were pushed.
  std::optional<TPageMessage> Pop();
  // Counts messages dropped elsewhere (by the page, before sending) with ours.
  void CountDropped(uint64_t count);

  size_t Waiting() const { return FQueue.size(); }
  uint64_t Dropped() const { return FDropped; }
  // The number dropped since the last report, when a report is due: at most
  // one a second while messages keep being dropped, and any that were not
  // reported yet when `final` is set.
  std::optional<uint64_t> DueReport(clock::time_point now, bool final = false);

 private:
  TPageBounds FBounds;
  std::deque<TPageMessage> FQueue;
  size_t FChars = 0;
  uint64_t FDropped = 0;
  uint64_t FReported = 0;
  std::optional<clock::time_point> FLastReport;
};

// The line the player prints on stderr for a drop report.
std::string DropReportText(uint64_t count, const TPageBounds& bounds);

}  // namespace vantaro

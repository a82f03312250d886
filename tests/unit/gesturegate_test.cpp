/*
 * Replays presses, releases and link requests on a TGestureGate at invented times, so nothing here
 * waits for a real clock. Each table row gets a fresh gate and its steps run in order, so an
 * answer depends on the earlier steps of that row alone. A separate test asks at a time before the
 * press.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/GestureGate.h"

namespace vantaro {
namespace {

using namespace std::chrono_literals;

// One step: at `ms`, a press ('p'), a release ('r') or a link ('l', with the
// expected answer).
struct Step {
  int ms;
  char what;
  // Read for 'l' steps only; presses and releases leave it at the default.
  bool allowed = false;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
};

TEST(GestureGate, OneLinkPerGestureWithinASecond) {
  const Case cases[] = {
      {"no gesture", {{0, 'l', false}, {5000, 'l', false}}},
      {"one link per click", {{0, 'p'}, {10, 'r'}, {20, 'l', true}, {21, 'l', false}, {22, 'l', false}}},
      {"every press allows one", {{0, 'p'}, {1, 'l', true}, {100, 'p'}, {101, 'l', true}, {102, 'l', false}}},
      {"at the end of the second", {{0, 'p'}, {1000, 'l', true}}},
      {"too late", {{0, 'p'}, {1001, 'l', false}, {1002, 'p'}, {1003, 'l', true}}},
      {"a long press counts from its release", {{0, 'p'}, {3000, 'r'}, {3500, 'l', true}}},
      {"a release alone is no gesture", {{0, 'r'}, {1, 'l', false}}},
      {"a release after the link does not allow another", {{0, 'p'}, {1, 'l', true}, {2, 'r'}, {3, 'l', false}}},
      {"two presses before a link still give one", {{0, 'p'}, {1, 'p'}, {2, 'l', true}, {3, 'l', false}}},
  };
  for (const Case& c : cases) {
    TGestureGate gate;
    // Step times are offsets from here: the step at 1001 happens at 101.001 s.
    const TGestureGate::clock::time_point start{100s};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const auto at = start + std::chrono::milliseconds(s.ms);
      if (s.what == 'p') gate.Press(at);
      if (s.what == 'r') gate.Release(at);
      if (s.what == 'l') {
        EXPECT_EQ(gate.Allow(at), s.allowed) << c.what << ", step " << i;
      }
    }
  }
}

TEST(GestureGate, AClockGoingBackAllowsNothing) {
  TGestureGate gate;
  const TGestureGate::clock::time_point t{100s};
  gate.Press(t);
  // The elapsed time is -1 ms here, which must not count as "within a second".
  EXPECT_FALSE(gate.Allow(t - 1ms));
}

}  // namespace
}  // namespace vantaro

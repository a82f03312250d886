/*
 * Runs ClientExtent over a table of outer sizes, margins and limits, and expects the difference
 * held between 1 and the limit or kMaxWindowExtent, even where int32_t subtraction would overflow.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/OuterSize.h"

namespace vantaro {
namespace {

TEST(OuterSize, ClientExtentNeverOverflowsAndStaysDrawable) {
  // 800 - 4 - 4 gives 792; with a limit of 0 or INT_MIN the lower bound of 1 wins.
  struct Case {
    int32_t outer, before, after, limit, client;
  } cases[] = {
      {800, 4, 4, 1280, 792},
      {800, 0, 0, 1280, 800},
      {8, 4, 4, 1280, 1},
      {0, 0, 0, 1280, 1},
      {-5, 4, 4, 1280, 1},
      {INT_MIN, 4, 4, 1280, 1},  // the settings file's smallest width
      {INT_MIN, INT_MAX, INT_MAX, 1280, 1},
      {INT_MAX, 0, 0, 1280, 1280},  // and its largest
      {INT_MAX, -4, -4, 1280, 1280},
      {INT_MAX, INT_MIN, INT_MIN, 1280, 1280},
      {1300, 4, 4, 1280, 1280},
      {INT_MAX, 0, 0, INT_MAX, kMaxWindowExtent},
      {800, 0, 0, 0, 1},
      {800, 0, 0, INT_MIN, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClientExtent(c.outer, c.before, c.after, c.limit), c.client)
        << c.outer << " - " << c.before << " - " << c.after << " within " << c.limit;
}

}  // namespace
}  // namespace vantaro

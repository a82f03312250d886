#include <gtest/gtest.h>

#include <climits>

#include "app/OuterSize.h"

namespace vantaro {
namespace {

TEST(OuterSize, ClientExtentNeverOverflowsAndStaysDrawable) {
  struct Case {
    int32_t outer, before, after, client;
  } cases[] = {
      {800, 4, 4, 792},
      {800, 0, 0, 800},
      {8, 4, 4, 1},
      {0, 0, 0, 1},
      {-5, 4, 4, 1},
      {INT_MIN, 4, 4, 1},  // the settings file's smallest width
      {INT_MIN, INT_MAX, INT_MAX, 1},
      {INT_MAX, 0, 0, kMaxWindowExtent},
      {INT_MAX, -4, -4, kMaxWindowExtent},
      {40000, 4, 4, kMaxWindowExtent},
      {kMaxWindowExtent + 8, 4, 4, kMaxWindowExtent},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClientExtent(c.outer, c.before, c.after), c.client) << c.outer << " - " << c.before << " - " << c.after;
}

}  // namespace
}  // namespace vantaro

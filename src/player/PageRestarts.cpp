/*
 * The crash count is never reset, so after giving up, every later crash gives up again.
 */
#include "player/PageRestarts.h"

namespace vantaro {

TPageRestarts::TStep TPageRestarts::PageEnded(bool normal) {
  if (normal) return TStep::Nothing;
  if (FCrashes < kMaxCrashes) ++FCrashes;
  return FCrashes >= kMaxCrashes ? TStep::GiveUp : TStep::Reload;
}

}  // namespace vantaro

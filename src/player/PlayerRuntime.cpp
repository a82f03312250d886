// placeholder until implemented
#include "player/PlayerRuntime.h"
namespace vantaro {
void PreparePlayerRuntime() {}
void PreloadPlayerCode() {}
}  // namespace vantaro

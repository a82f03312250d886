/*
 * A press arms the gate, a release only moves its time, and the first request allowed disarms it.
 */
#include "player/GestureGate.h"

namespace vantaro {

void TGestureGate::Press(clock::time_point now) {
  FArmed = true;
  FAt = now;
}

void TGestureGate::Release(clock::time_point now) {
  if (FArmed) FAt = now;
}

bool TGestureGate::Allow(clock::time_point now) {
  if (!FArmed || now < FAt || now - FAt > kWindow) return false;
  FArmed = false;
  return true;
}

}  // namespace vantaro

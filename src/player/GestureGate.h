#pragma once
// Whether the movie may open a link in the user's browser now: only in
// answer to a click or key of the user in the movie, once per gesture.
#include <chrono>

namespace vantaro {

class TGestureGate {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{1000};

  // A mouse button pressed or a key pressed (not a repeat) in the movie.
  void Press(clock::time_point now);
  // The button released: a click's handler runs then, so a long press still
  // counts from its release.
  void Release(clock::time_point now);
  // True at most once per gesture, within kWindow of it.
  bool Allow(clock::time_point now);

 private:
  bool FArmed = false;
  clock::time_point FAt{};
};

}  // namespace vantaro

#pragma once
// What the player control does when its page's process ends: the first
// deaths are reloaded, the third gives the page up so that a movie that
// kills it cannot loop. And where the keyboard goes after a reload: it stays
// with the widget that had it, until the user clicks into the page.
namespace vantaro {

class TPageRestarts {
 public:
  static constexpr int kMaxCrashes = 3;
  enum class TStep { Nothing, Reload, GiveUp };

  // The page process ended; `normal` when it was closed rather than died.
  TStep PageEnded(bool normal);
  // Before a reload: whether the keyboard was outside the page then.
  void Reloading(bool keyboardOutsidePage) { FKeepKeyboard = keyboardOutsidePage; }
  // The user clicked or touched the page: it may have the keyboard now.
  void UserTookPage() { FKeepKeyboard = false; }
  // The keyboard moved: true when the page took it and it is to go back.
  bool GiveKeyboardBack(bool pageHasKeyboard) const { return FKeepKeyboard && pageHasKeyboard; }

 private:
  int FCrashes = 0;
  bool FKeepKeyboard = false;
};

}  // namespace vantaro

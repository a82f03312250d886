#pragma once
// A library that ends the program with exit() from inside the event loop
// (the window framework does so when the connection to the X server breaks)
// skips the close, and would leave the work folders. While a clean-up is
// set here, such an exit runs it, then ends the process at once with
// kAbruptExitCode: the rest of a normal exit (static destructors, other exit
// handlers) would run while the web engine's threads still do.
#include <functional>

namespace vantaro {

constexpr int kAbruptExitCode = 1;

// Sets the clean-up (or clears it, with an empty function). The first call
// registers the exit handler, so it should come after the libraries that
// register their own: handlers run last registered first.
void RunOnAbruptExit(std::function<void()> cleanUp);

}  // namespace vantaro

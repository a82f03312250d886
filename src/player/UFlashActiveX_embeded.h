#pragma once
// The connector over an embedded player control.
#include <ctime>
#include <functional>

#include "player/UFlashActiveX.h"

namespace vantaro {

class TFlashActiveXConnector_EmbedOCX : public TFlashActiveXConnector {
 public:
  using TClock = std::function<std::tm()>;
  // Neither the control nor the pump is owned. `now` gives the local time of
  // the address stamp; empty means LocalNow.
  TFlashActiveXConnector_EmbedOCX(IFlashPlayer& control, IMessagePump& pump, TClock now = {});
  // Reset ("___", " ") unless Reopen, stop, stamp the address, set it, play;
  // with 50 ms pauses and message pumping between. Errors of the reset and
  // stop steps are dropped; those of setting the address and of Play leave.
  // The pumping runs arbitrary handlers: the caller must keep the connector,
  // the control and the pump alive until OpenMovie returns (defer their
  // destruction rather than delete them from a handler).
  void OpenMovie(std::string Url, bool Reopen) override;

 private:
  IFlashPlayer& FControl;
  IMessagePump& FPump;
  TClock FNow;
};

// One attempt, then one retry without the reset step (and with a fresh stamp);
// any error of the first attempt is dropped, the retry's error leaves.
void PlayMovieWith(TFlashActiveXConnector& connector, const std::string& Url);

}  // namespace vantaro

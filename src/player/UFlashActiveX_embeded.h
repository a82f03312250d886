#pragma once
// The connector over an embedded player control.
#include <ctime>
#include <functional>

#include "player/UFlashActiveX.h"

namespace vantaro {

class TFlashActiveXConnector_EmbedOCX : public TFlashActiveXConnector {
 public:
  using TClock = std::function<std::tm()>;
  // Neither the control nor the pump is owned.
  TFlashActiveXConnector_EmbedOCX(IFlashPlayer& control, IMessagePump& pump, TClock now = {});
  // Reset ("___", " ") unless Reopen, stop, stamp the address, set it, play;
  // with 50 ms pauses and message pumping between.
  void OpenMovie(std::string Url, bool Reopen) override;

 private:
  IFlashPlayer& FControl;
  IMessagePump& FPump;
  TClock FNow;
};

// One attempt, then one retry without the reset step; the retry's error leaves.
void PlayMovieWith(TFlashActiveXConnector& connector, const std::string& Url);

}  // namespace vantaro

#include "player/UFlashActiveX_embeded.h"

#include <utility>

#include "player/MovieAddress.h"

namespace vantaro {

TFlashActiveXConnector_EmbedOCX::TFlashActiveXConnector_EmbedOCX(IFlashPlayer& control,
                                                                 IMessagePump& pump, TClock now)
    : FControl(control), FPump(pump), FNow(now ? std::move(now) : TClock(LocalNow)) {}

void TFlashActiveXConnector_EmbedOCX::OpenMovie(std::string Url, bool Reopen) {
  if (!Reopen) {
    // Point the player at no movie first; a player that refuses is no reason
    // not to try the real address.
    try {
      FControl.SetMovie("___");
      FControl.SetMovie(" ");
    } catch (...) {
    }
    FPump.Sleep(50);
    FPump.ProcessMessages();
  }

  try {
    FControl.Stop();
    FPump.Sleep(50);
    FPump.ProcessMessages();
  } catch (...) {
  }

  // The stamp makes every open a new address, so nothing cached is replayed.
  Url = ComposeMovieAddress(Url, FNow());
  FControl.SetMovie(Url);
  FPump.Sleep(50);
  FPump.ProcessMessages();
  FControl.Play();
}

void PlayMovieWith(TFlashActiveXConnector& connector, const std::string& Url) {
  // Own copy: the caller's string may not outlive the message pumping.
  const std::string url = Url;
  try {
    connector.OpenMovie(url, false);
    return;
  } catch (...) {
  }
  connector.OpenMovie(url, true);
}

}  // namespace vantaro

#pragma once
// Movie connectors: open a movie in a player control.
#include <string>

namespace vantaro {

// What a connector needs of a player control.
class IFlashPlayer {
 public:
  virtual ~IFlashPlayer() = default;
  virtual void SetMovie(const std::string& url) = 0;  // may throw
  virtual void Stop() = 0;                            // may throw
  virtual void Play() = 0;                            // may throw
};

// The message loop as the connector sees it.
class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  virtual void Sleep(int ms) = 0;
  virtual void ProcessMessages() = 0;
};

class TFlashActiveXConnector {
 public:
  virtual ~TFlashActiveXConnector() = default;
  virtual void OpenMovie(std::string Url, bool Reopen) = 0;
};

}  // namespace vantaro

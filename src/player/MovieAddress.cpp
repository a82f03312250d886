#include "player/MovieAddress.h"

#include <cstdio>

namespace vantaro {

std::string FormatTimeStamp(const std::tm& local) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string ComposeMovieAddress(const std::string& url, const std::tm& local) {
  // Only this one query is known to the presentations; any other still gets
  // "?t=", as the player has always done.
  const char* separator = url.find("?pageIndex=") != std::string::npos ? "&t=" : "?t=";
  return url + separator + FormatTimeStamp(local);
}

std::tm LocalNow() {
  std::tm local{};
  std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  return local;
}

}  // namespace vantaro

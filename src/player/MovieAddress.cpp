/*
 * Turns file paths into percent-encoded addresses and back, and stamps addresses with a local
 * time. An encoded path holds no "?", so decoding can cut the query off at the first one.
 */
#include "player/MovieAddress.h"

#include <cstdio>

#include "base/Codepage.h"

namespace vantaro {

std::string FormatTimeStamp(const std::tm& local) {
  // Room for six ints of up to 11 characters each and the NUL, 67 bytes.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string ComposeMovieAddress(const std::string& url, const std::tm& local) {
  // "?pageIndex=" is the one query presentations use: the stamp joins it.
  // Any other address gets "?t=" appended, a query of its own included.
  const char* separator = url.find("?pageIndex=") != std::string::npos ? "&t=" : "?t=";
  return url + separator + FormatTimeStamp(local);
}

std::string MovieAddressOfPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    // Unsigned, so that bytes from 0x80 up give kHex indexes of 0 to 15: 0xE9 becomes "%E9".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PathOfMovieAddress(const std::string& address) {
  const std::string encoded = address.substr(0, address.find('?'));
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    const int hi = encoded[i] == '%' && i + 2 < encoded.size() ? HexDigit(encoded[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(encoded[i + 2]) : -1;
    if (lo < 0) {
      out += encoded[i];
      continue;
    }
    if (hi == 0 && lo == 0) return std::string();
    out += static_cast<char>(hi * 16 + lo);
    // With the loop's own step this passes the whole escape, so "%2541" gives "%41" and is not
    // decoded twice.
    i += 2;
  }
  return out;
}

std::tm LocalNow() {
  std::tm local{};
  std::time_t now = std::time(nullptr);
  // Fills the caller's own struct, where localtime would share a static one between threads.
  localtime_r(&now, &local);
  return local;
}

}  // namespace vantaro

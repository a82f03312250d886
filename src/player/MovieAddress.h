#pragma once
// The time-stamp query that every opened address gets.
#include <ctime>
#include <string>

namespace vantaro {

// "YYYYMMddHHmmss" of a local time: fourteen digits.
std::string FormatTimeStamp(const std::tm& local);

// url + "&t=" + stamp when "?pageIndex=" occurs in url (exact, case-sensitive),
// else url + "?t=" + stamp.
std::string ComposeMovieAddress(const std::string& url, const std::tm& local);

// The address of a local file: the path with every byte other than the
// unreserved ones (letters, digits, "-._~") and "/" percent-encoded, so "?",
// "#", "%", spaces and any other byte a path can hold survive the address.
std::string MovieAddressOfPath(const std::string& path);

// The file a movie address names: the text before the first "?", decoded.
// A "%" without two hex digits stays as it is; a decoded NUL byte (which no
// path can hold) makes the whole path empty.
std::string PathOfMovieAddress(const std::string& address);

// Local time now.
std::tm LocalNow();

}  // namespace vantaro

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

// Local time now.
std::tm LocalNow();

}  // namespace vantaro

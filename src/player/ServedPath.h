#pragma once
// Which files the player's URL scheme may serve for a movie: the movie's own
// folder and below, nothing else. Paths are byte strings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIo.h"

namespace vantaro {

// The file named by a movie address: the text before the first "?", decoded.
std::string MoviePathOfAddress(const std::string& address);

struct TMovieLocation {
  std::string Folder;  // absolute, no trailing "/" (except the root "/")
  std::string Name;    // one path component
};

// Splits an absolute file path into its folder and name. Empty when the
// path is not absolute or names no file (ends with "/", ".", "..").
std::optional<TMovieLocation> SplitMoviePath(const std::string& path);

// Decodes a percent-encoded URL path relative to the served folder and splits
// it into components. Empty when it cannot name a file below the folder: an
// empty, "." or ".." component (also when encoded), a NUL byte, a "/" that
// was encoded inside a component, or a broken escape.
std::optional<std::vector<std::string>> SplitServedPath(std::string_view encodedPath);

enum class TServeResult { Ok, NotFound, Forbidden };

struct TServedFile {
  TServeResult Result = TServeResult::NotFound;
  TFd Fd;  // open for reading when Result is Ok
};

// Opens components below the folder rootFd with OpenBeneath, so never
// through a symbolic link, and only a regular file at the end. A link
// anywhere on the way, a component that may not be served or a non-regular
// file other than a folder is Forbidden.
TServedFile OpenServedFile(int rootFd, const std::vector<std::string>& components);

// Opens an absolute folder for OpenServedFile. The folder path itself is the
// caller's choice, so links in it are followed. -1 fd when it cannot be opened.
TFd OpenServedRoot(const std::string& folder);

}  // namespace vantaro

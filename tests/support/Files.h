#pragma once
// Whole files in and out, and the byte strings the tests build them from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantaro::test {

// Creates or replaces the file; false when it cannot be written.
bool WriteFile(const std::filesystem::path& p, std::string_view data);
// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);
// The file's bytes, or nothing when there is no readable file.
std::optional<std::string> ReadFileIfAny(const std::filesystem::path& p);

// `v` as eight little-endian bytes.
std::string Le64(std::uint64_t v);
// `n` pseudo-random bytes, the same for the same seed.
std::string RandomBytes(std::size_t n, unsigned seed);

}  // namespace vantaro::test

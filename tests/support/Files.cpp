/*
 * Moves whole files in binary mode and builds byte strings from a number or a seed. ReadFile goes
 * through ReadFileIfAny, so a missing file and an empty one look alike to its callers.
 */
#include "Files.h"

#include <fstream>
#include <iterator>
#include <random>

namespace vantaro::test {

bool WriteFile(const std::filesystem::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::filesystem::path& p) { return ReadFileIfAny(p).value_or(""); }

std::optional<std::string> ReadFileIfAny(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Le64(std::uint64_t v) {
  std::string s(8, '\0');
  // The lowest byte comes first: 0x0102 gives 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // The cast keeps the low eight bits of each number drawn.
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace vantaro::test

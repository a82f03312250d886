/*
 * A one-way atomic flag outranks the environment variable, which is read afresh while the flag is
 * unset.
 */
#include "payload/Unattended.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vantaro {

namespace {
std::atomic<bool> gUnattended{false};
}  // namespace

bool Unattended() {
  if (gUnattended.load()) return true;
  const char* v = std::getenv("VANTARO_UNATTENDED");
  // Empty or "0" gives false; even "no" gives true.
  return v && *v && std::strcmp(v, "0") != 0;
}

void SetUnattended() { gUnattended.store(true); }

}  // namespace vantaro

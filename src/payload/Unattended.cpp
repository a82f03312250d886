#include "payload/Unattended.h"

#include <cstdlib>
#include <cstring>

namespace vantaro {

bool Unattended() {
  const char* v = std::getenv("VANTARO_UNATTENDED");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace vantaro

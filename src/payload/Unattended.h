#pragma once

namespace vantaro {

// Test and script runs set VANTARO_UNATTENDED=1: reports then only go to
// standard error, so nobody has to press OK.
bool Unattended();

}  // namespace vantaro

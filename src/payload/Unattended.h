#pragma once

namespace vantaro {

// Test and script runs set VANTARO_UNATTENDED=1: reports then only go to
// standard error, so nobody has to press OK.
bool Unattended();

// From now on the run is unattended whatever the environment says: the
// program is ending and no box may wait for anyone.
void SetUnattended();

}  // namespace vantaro

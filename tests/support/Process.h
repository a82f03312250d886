#pragma once
// Code run in a forked child: for process-wide settings (resource limits,
// signal dispositions) that must touch nothing else in the test.
#include <functional>
#include <string>

namespace vantaro::test {

// Runs `fn` in a child and gives back the text it returned; a child that
// does not end normally adds "\nchild did not end normally".
std::string InChild(const std::function<std::string()>& fn);

}  // namespace vantaro::test

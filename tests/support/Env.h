#pragma once
// An environment variable set (or unset) for a scope, restored afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace vantaro::test {

class TScopedEnv {
 public:
  // nullptr unsets the variable.
  TScopedEnv(std::string name, const char* value) : FName(std::move(name)) {
    if (const char* old = std::getenv(FName.c_str())) FSaved = old;
    Set(value);
  }
  ~TScopedEnv() { Set(FSaved ? FSaved->c_str() : nullptr); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

  void Set(const char* value) {
    if (value)
      setenv(FName.c_str(), value, 1);
    else
      unsetenv(FName.c_str());
  }

 private:
  std::string FName;
  std::optional<std::string> FSaved;
};

}  // namespace vantaro::test

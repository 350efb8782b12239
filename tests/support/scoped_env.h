// An environment variable set for the lifetime of an object, for tests that switch data roots,
// markers, prefixes or service managers and must leave the process as they found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Sets `name` to `value` until the object ends, then restores the previous value (or unsets it).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace testsupport

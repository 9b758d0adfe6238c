#pragma once
// How a harness reports a broken property: an exception, so that the replay
// test names the input and the fuzzer stops on it as on a crash.

#include <stdexcept>
#include <string>

namespace fuzzharness {

class PropertyViolation : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

inline void Require(bool holds, const std::string& what) {
    if (!holds) {
        throw PropertyViolation(what);
    }
}

}  // namespace fuzzharness

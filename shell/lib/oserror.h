// Operating-system error texts in the form the documents receive them:
// the system's message, then " (os error N)".
#pragma once

#include <cstring>
#include <string>
#include <system_error>

namespace velquor::shell {

inline std::string osErrorText(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

inline std::string osErrorText(const std::error_code& ec) { return osErrorText(ec.value()); }

}  // namespace velquor::shell

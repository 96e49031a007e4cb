// The loopback development server: answers GET with the embedded documents
// exactly as the web views receive them.
#pragma once

#include <functional>
#include <string>

#include "assets.h"

namespace velquor::shell {

// Raw HTTP/1.1 response bytes for one request line's method and target.
std::string httpResponse(const AssetTable& table, std::string_view policy, std::string_view method,
                         std::string_view target);

// Listens on 127.0.0.1:port (0 picks a free port), calls `listening` with the
// bound port, then serves until the process ends. Returns an error text when
// the socket cannot be set up.
std::string serveForever(const AssetTable& table, std::string_view policy, int port,
                         const std::function<void(int)>& listening);

}  // namespace velquor::shell

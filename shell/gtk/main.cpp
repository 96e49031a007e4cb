// Process entry: `velquor` opens the editor's main window; `velquor --serve
// PORT` serves the embedded documents on the loopback interface instead.
#include <iostream>
#include <string>
#include <string_view>

#include "app.h"
#include "assets.h"
#include "config.h"
#include "dev_server.h"
#include "startup.h"

using namespace velquor::shell;

namespace {

// Returns the port or -1 for anything but one to five digits up to 65535; signs and spaces fail.
// The length limit keeps v at 99999 or less, so it cannot overflow: "8080" gives 8080, "70000"
// gives -1.
int parsePort(std::string_view s) {
  if (s.empty() || s.size() > 5) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 65535 ? v : -1;
}

int serveMain(std::string_view portText) {
  int port = parsePort(portText);
  if (port < 0) {
    std::cerr << "velquor: --serve needs a port number from 0 to 65535\n";
    return 2;
  }
  const ShellConfig& config = shellConfig();
  // The callback prints the port it is handed, not the one asked for, and std::endl flushes the
  // line at once for a reader on a pipe. Coming back from serveForever counts as failure: status
  // 1, against 2 for wrong usage.
  std::string error = serveForever(embeddedAssets(), config.contentSecurityPolicy, port, [](int p) {
    std::cout << "serving on http://127.0.0.1:" << p << "/" << std::endl;
  });
  std::cerr << "velquor: cannot serve on port " << port << ": " << error << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--serve") {
    if (argc != 3) {
      std::cerr << "usage: velquor [--serve PORT]\n";
      return 2;
    }
    return serveMain(argv[2]);
  }
  if (argc > 1) {
    std::cerr << "usage: velquor [--serve PORT]\n";
    return 2;
  }
  return runApplication(argc, argv);
}

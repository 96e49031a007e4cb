// Placeholder until the window host lands.
#include "app.h"

#include <iostream>

namespace velquor::shell {

int runApplication(int, char**) {
  std::cerr << "velquor: window host not built yet\n";
  return 101;
}

}  // namespace velquor::shell

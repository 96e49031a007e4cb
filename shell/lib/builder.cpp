// The application builder.
#include "builder.h"

#include <algorithm>

namespace velquor::shell {

// Collects plugins under unique names and one set-up hook through chainable calls; start then runs
// the plugins' non-empty initialisers in list order and returns the hook's text.
AppBuilder& AppBuilder::plugin(Plugin p) {
  auto it = std::find_if(plugins_.begin(), plugins_.end(),
                         [&](const Plugin& q) { return q.name == p.name; });
  // A replacement keeps the earlier entry's position, so the initialisation order does not change.
  if (it != plugins_.end())
    *it = std::move(p);
  else
    plugins_.push_back(std::move(p));
  return *this;
}

AppBuilder& AppBuilder::setup(std::function<std::string()> hook) {
  setup_ = std::move(hook);
  return *this;
}

std::string AppBuilder::start() const {
  for (const Plugin& p : plugins_)
    if (p.init) p.init();
  return setup_ ? setup_() : std::string();
}

}  // namespace velquor::shell

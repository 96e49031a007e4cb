// The application builder's state, filled in order by start-up: the plugin
// list, the set-up hook and the command handler.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velquor::shell {

struct Plugin {
  std::string name;
  std::function<void()> init;
};

class AppBuilder {
 public:
  // A plugin registered under a name already in the list replaces it.
  AppBuilder& plugin(Plugin p);
  AppBuilder& setup(std::function<std::string()> hook);  // "" on success, else the error
  const std::vector<Plugin>& plugins() const { return plugins_; }
  // Initialises the plugins in order, then runs the set-up hook once.
  std::string start() const;

 private:
  std::vector<Plugin> plugins_;
  std::function<std::string()> setup_;
};

}  // namespace velquor::shell

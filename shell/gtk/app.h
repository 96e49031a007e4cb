// The GTK application: start-up, windows, document serving and commands.
#pragma once

namespace velquor::shell {

// Runs the editor until its last window closes; returns the exit status.
int runApplication(int argc, char** argv);

}  // namespace velquor::shell

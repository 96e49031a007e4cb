// Stands in for a new release in the update tests: appends "probe", its
// arguments and the count of open descriptors above 2 to the file named by
// VQ_PROBE_OUT, then ends with status 0.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("VQ_PROBE_OUT");
  if (!out) return 3;
  int open = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd > 2 && fd != own) ++open;
    }
    closedir(d);
  }
  std::ofstream f(out, std::ios::app);
  f << "probe";
  for (int i = 1; i < argc; ++i) f << ' ' << argv[i];
  f << " fds=" << open << '\n';
  return 0;
}

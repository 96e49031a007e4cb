// Answers number helper requests read from standard input (one a line, see
// base/number_batch.h), for the differential check against node.
#include <iostream>
#include <iterator>
#include <string>

#include "base/number_batch.h"

int main() {
  std::ios::sync_with_stdio(false);
  const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::cout << velquor::base::detail::runNumberBatch(in);
  return std::cout.good() ? 0 : 1;
}

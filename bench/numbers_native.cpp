// Times the number helpers natively: doubles (hex bit patterns, one a line)
// on standard input; each argument "helper:digits" prints one line
// "helper:digits nanoseconds-per-call".
#include <iostream>
#include <iterator>
#include <string>

#include "base/number_batch.h"
#include "velquor/base/jsnum.h"

int main(int argc, char** argv) {
  const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const auto values = velquor::base::detail::readHexDoubles(in);
  double sink = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string spec = argv[i];
    const auto colon = spec.find(':');
    const std::string helper = spec.substr(0, colon);
    const int digits = colon == std::string::npos ? 0 : static_cast<int>(velquor::base::jsParseInt(spec.substr(colon + 1)));
    const double ns = velquor::base::detail::timeNumberHelper(values, helper, digits, 7, sink);
    std::cout << spec << ' ' << velquor::base::jsToFixed(ns, 2) << '\n';
  }
  std::cerr << "sink " << velquor::base::jsNumberToString(sink) << '\n';
  return 0;
}

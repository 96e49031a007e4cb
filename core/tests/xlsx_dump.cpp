// Writes the optimise report's workbook for the independent readers: reads the
// page's argument array (JSON) from stdin and writes the archive to the file
// named on the command line; prints the file name the page would offer.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "velquor/base/json.h"
#include "velquor/reports/xlsx.h"

using velquor::base::Json;

int main(int argc, char** argv) {
  using namespace velquor;
  if (argc != 2) {
    std::cerr << "usage: xlsx_dump OUT.xlsx < args.json\n";
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const reports::OptimizeReportXlsxInput in = reports::optimizeReportXlsxInputFromJson(Json::parse(text));
  std::ofstream out(argv[1], std::ios::binary);
  const std::string bytes = reports::optimizeReportXlsx(in);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout << reports::optimizeReportFileName(in.name) << '\n';
  return out ? 0 : 1;
}

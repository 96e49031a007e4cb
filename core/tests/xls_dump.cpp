// Writes the setup sheet's XLS workbook for the independent reader: reads the
// window's state (JSON) from stdin, interprets the hand-over's two program
// texts into its moves when it brings none, and writes the document to the
// file named on the command line; prints the file name the window would offer.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "velquor/base/json.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

using velquor::base::Json;
using velquor::interpreter::interpretProgram;
using velquor::interpreter::movesToJson;

int main(int argc, char** argv) {
  using namespace velquor;
  if (argc != 2) {
    std::cerr << "usage: xls_dump OUT.xls < state.json\n";
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  Json state = Json::parse(text);
  Json& input = state["input"];
  for (const char* ch : {"K1", "K2"}) {
    const std::string moves = std::string("moves") + ch;
    if (!input.contains(moves)) input[moves] = movesToJson(interpretProgram(input.value(std::string("raw") + ch, "")));
  }
  const std::string xls = setupsheet::setupSheetXls(state);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(xls.data(), static_cast<std::streamsize>(xls.size()));
  std::cout << setupsheet::setupSheetXlsName(state["header"].value("program", "")) << '\n';
  return out ? 0 : 1;
}

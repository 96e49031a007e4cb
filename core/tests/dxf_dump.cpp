// Reads DXF files with the core's reader and prints, one JSON line per file,
// the file name, the LINE, ARC and CIRCLE counts and the layer names, for the
// check against an independent reader.
#include <fstream>
#include <iostream>
#include <sstream>

#include "velquor/base/json.h"
#include "velquor/drawing/dxf.h"

using velquor::base::Json;

int main(int argc, char** argv) {
  using namespace velquor;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const drawing::DxfDocument d = drawing::parseDxf(s.str(), argv[i]);
    Json j = Json::object();
    j["file"] = argv[i];
    j["LINE"] = 0;
    j["ARC"] = 0;
    j["CIRCLE"] = 0;
    for (const drawing::DxfEntity& e : d.entities) {
      Json& n = j[std::string(drawing::dxfEntityTypeName(e.type))];
      n = n.get<int>() + 1;
    }
    Json layers = Json::array();
    for (const drawing::DxfLayer& l : d.layers) layers.push_back(l.name);
    j["layers"] = layers;
    std::cout << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  }
  return 0;
}

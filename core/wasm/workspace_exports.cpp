// Exports of the workspace module: highlighting and the aligned view.
#include "args.h"
#include "registry.h"
#include "velquor/workspace/highlight.h"

using velquor::base::Json;

namespace velquor::wasm {
namespace {

using velquor::workspace::AlignedPair;
using velquor::workspace::Token;
using velquor::workspace::buildAlignedView;
using velquor::workspace::tokenClassName;
using velquor::workspace::tokenizeGcodeLine;

// Length of UTF-8 text in UTF-16 code units, the editor's own offsets.
std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

// [[class, text], ...] for one line.
Json tokenize(const Json& args) {
  std::string line = text(arg(args, 0));
  Json out = Json::array();
  for (const Token& t : tokenizeGcodeLine(line))
    out.push_back(Json::array({tokenClassName(t.cls), line.substr(t.start, t.length)}));
  return out;
}

// Many lines at once, as [classIndex, length, ...] per line (lengths in
// UTF-16 units), for the visible rows of an editor.
Json tokenizeLines(const Json& args) {
  Json out = Json::array();
  for (const Json& l : arg(args, 0)) {
    Json row = Json::array();
    const std::string line = text(l);
    for (const Token& t : tokenizeGcodeLine(line)) {
      row.push_back(static_cast<int>(t.cls));
      row.push_back(utf16Length(std::string_view(line).substr(t.start, t.length)));
    }
    out.push_back(std::move(row));
  }
  return out;
}

Json aligned(const Json& args) {
  std::vector<AlignedPair> pairs;
  for (const Json& p : arg(args, 2)) pairs.push_back({p.at(0).get<int>(), p.at(1).get<int>()});
  auto v = buildAlignedView(text(arg(args, 0)), text(arg(args, 1)), std::move(pairs));
  if (!v) return nullptr;
  auto map = [](const std::vector<std::optional<int>>& m) {
    Json a = Json::array();
    for (const auto& e : m) a.push_back(e ? Json(*e) : Json(nullptr));
    return a;
  };
  Json j = Json::object();
  j["displayCode1"] = v->displayCode1;
  j["displayCode2"] = v->displayCode2;
  j["lineMap1"] = map(v->lineMap1);
  j["lineMap2"] = map(v->lineMap2);
  j["syncNums1"] = v->syncNums1;
  j["syncNums2"] = v->syncNums2;
  return j;
}

VQ_EXPORT("tokenizeGcodeLine", tokenize);
VQ_EXPORT("tokenizeGcodeLines", tokenizeLines);
VQ_EXPORT("buildAlignedView", aligned);

}  // namespace
}  // namespace velquor::wasm

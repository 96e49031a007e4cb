// Times the DXF reader natively on a generated 100,000-entity AC1015 drawing
// and on Debian's librecad drawings, against a bare tokenizer over the same
// text (lines split, codes read, nothing kept) timed in the same run.
//   bench_dxf [--write file.dxf]   (--write only writes the generated drawing)
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "velquor/base/jsnum.h"
#include "velquor/drawing/dxf.h"

using velquor::base::jsNumberToString;
using velquor::base::jsToFixed;

namespace {

using Clock = std::chrono::steady_clock;
using velquor::base::jsNumberToString;
using velquor::base::jsToFixed;

// A drawing as AutoCAD 2000 writes it: handles, owners and subclass markers
// around every entity, on five layers.
std::string generated(int entities) {
  std::string s;
  // Each call writes one DXF pair as two lines, the group code and then its value, so g(0, "LINE")
  // appends "0", LF, "LINE", LF.
  auto g = [&s](int code, std::string_view value) {
    s.append(jsNumberToString(code)).push_back('\n');
    s.append(value).push_back('\n');
  };
  auto n = [](double v) { return jsToFixed(v, 6); };
  // The comma operator runs the calls from left to right, so the pairs land in the text in the
  // order written here.
  g(0, "SECTION"), g(2, "HEADER"), g(9, "$ACADVER"), g(1, "AC1015"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "TABLES"), g(0, "TABLE"), g(2, "LAYER"), g(5, "2"), g(100, "AcDbSymbolTable"), g(70, "5");
  // The length of this list is repeated in the table's count (code 70), in the loop below and in i
  // % 5 for the entities; all of them must change together.
  const char* layers[] = {"0", "CONTOUR", "AXIS", "HATCH", "DIMENSIONS"};
  for (int i = 0; i < 5; ++i) {
    g(0, "LAYER"), g(5, jsNumberToString(16 + i)), g(330, "2"), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbLayerTableRecord");
    g(2, layers[i]), g(70, "0"), g(62, jsNumberToString(i + 1)), g(6, "CONTINUOUS");
  }
  g(0, "ENDTAB"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    // Entities fill rows of 1000, half a unit apart: i = 2500 gives x = 500 * 0.5 = 250 and y = 2
    // * 0.25 = 0.5.
    const double x = (i % 1000) * 0.5, y = (i / 1000) * 0.25;
    const int kind = i % 3;
    g(0, kind == 0 ? "LINE" : kind == 1 ? "ARC" : "CIRCLE");
    g(5, jsNumberToString(100 + i)), g(330, "1F"), g(100, "AcDbEntity"), g(8, layers[i % 5]);
    if (kind == 0) {
      g(100, "AcDbLine"), g(10, n(x)), g(20, n(y)), g(30, "0.0"), g(11, n(x + 3.25)), g(21, n(y + 1.5)), g(31, "0.0");
    } else {
      // Arcs and circles share the centre and radius pairs; the radius cycles through seven values
      // from 1.5 to 2.25.
      g(100, "AcDbCircle"), g(10, n(x)), g(20, n(y)), g(30, "0.0"), g(40, n(1.5 + (i % 7) * 0.125));
      // i = 100 gives an arc from 100 to 700 % 360 = 340 degrees. The two angles are equal only
      // where i is a multiple of 60, and those entities are lines, so no arc has zero sweep.
      if (kind == 1) g(100, "AcDbArc"), g(50, n(i % 360)), g(51, n((i * 7) % 360));
    }
  }
  g(0, "ENDSEC"), g(0, "EOF");
  return s;
}

// Lines split at LF, group codes read as integers, values skipped.
std::size_t tokenize(std::string_view text) {
  std::size_t pairs = 0, pos = 0;
  long sum = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    long code = 0;
    // Stops at the first character that is no digit, so "10" followed by CR still reads as 10.
    for (std::size_t i = pos; i < end && text[i] >= '0' && text[i] <= '9'; ++i) code = code * 10 + (text[i] - '0');
    sum += code;
    // end is at the LF of the code line, so this search finds the end of the value line. Without
    // one, pos becomes the text's size and the loop ends, with the unfinished pair still counted.
    pos = text.find('\n', end + 1);
    pos = pos == std::string_view::npos ? text.size() : pos + 1;
    ++pairs;
  }
  // The parity of the codes goes into the result so that the compiler can't drop the digit loop;
  // the result can therefore be one above the number of pairs.
  return pairs + (sum & 1);
}

// Keeps the shortest round, since other load on the machine can only lengthen one. fn runs once
// per round and must do the same work each time.
template <class Fn>
double bestSeconds(int rounds, Fn&& fn) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void report(const std::string& name, const std::vector<std::string>& texts) {
  std::size_t entities = 0, bytes = 0;
  // This untimed parse gets the counts and also warms up memory before the clock starts.
  for (const auto& t : texts) {
    entities += velquor::drawing::parseDxf(t).entities.size();
    bytes += t.size();
  }
  // Collects results from both timed passes and is tested in the output below, so that neither
  // pass can be optimised away.
  std::size_t sink = 0;
  const double reader = bestSeconds(5, [&] {
    for (const auto& t : texts) sink += velquor::drawing::parseDxf(t).entities.size();
  });
  const double bare = bestSeconds(5, [&] {
    for (const auto& t : texts) sink += tokenize(t);
  });
  // Both rates divide by the same entity count, so they compare directly: 100,000 entities in 0.05
  // s print as 2.00 M entities/s and 50.0 ms.
  std::cout << name << ": " << texts.size() << " files, " << entities << " entities, " << jsToFixed(bytes / 1048576.0, 1)
            << " MB\n  reader " << jsToFixed(entities / reader / 1e6, 2) << " M entities/s (" << jsToFixed(reader * 1e3, 1)
            << " ms), bare tokenizer " << jsToFixed(entities / bare / 1e6, 2) << " M/s; reader/tokenizer time "
            << jsToFixed(reader / bare, 2) << (sink == 0 ? " " : "") << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    std::ofstream(argv[2], std::ios::binary) << generated(100000);
    return 0;
  }
  report("generated AC1015", {generated(100000)});
  std::vector<std::string> corpus;
  const std::filesystem::path root = "/usr/share/librecad";
  std::error_code ec;
  // With ec, a path that can't be checked counts as absent instead of throwing.
  if (std::filesystem::exists(root, ec)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
      const std::string ext = velquor::base::asciiLower(e.path().extension().string());
      if (!e.is_regular_file() || ext != ".dxf") continue;
      // Each file is read whole into memory here, so the timings in report hold no disk access.
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      corpus.push_back(s.str());
    }
  }
  if (corpus.empty()) std::cout << "librecad corpus: not installed\n";
  else report("librecad corpus", corpus);
  return 0;
}

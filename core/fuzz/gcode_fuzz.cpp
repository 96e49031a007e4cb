// Fuzz target of the G-code scanner: any text through every dialect's
// rewrite, the interpreter and the bounds, which must never fail and never
// give a figure that is not a finite number or a dwell of less than no time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velquor/interpreter/interpret.h"

using velquor::interpreter::Bounds;
using velquor::interpreter::DEFAULT_REF_OPTIONS;
using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::computeBounds;
using velquor::interpreter::interpretProgram;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool finite(velquor::interpreter::LathePoint p) { return std::isfinite(p.x) && std::isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  if (size > 4096) return 0;  // long inputs only repeat what short ones reach, slower
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view dialect : {"fanuc", "siemens", "mitsubishi", "haas", "fagor", "okuma"}) {
    for (bool enableGoto : {false, true}) {
      const MoveList moves = interpretProgram(text, DEFAULT_REF_OPTIONS, dialect, enableGoto);
      for (const Move& m : moves) {
        check(finite(m.from) && finite(m.to) && std::isfinite(m.durationMs) && m.durationMs >= 0);
        if (m.center) check(finite(*m.center));
        if (m.radius) check(std::isfinite(*m.radius));
        if (m.dwellMs) check(std::isfinite(*m.dwellMs) && *m.dwellMs >= 0);
      }
      const Bounds b = computeBounds(moves);
      check(std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minZ) && std::isfinite(b.maxZ));
    }
  }
  return 0;
}

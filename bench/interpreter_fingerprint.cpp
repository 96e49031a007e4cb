// A check beside the interpreter benchmark: one hash of everything the
// interpreter gives for a set of programs (every field of every move, the
// columns with their bounds and tool list, the JSON records, and the list an
// incremental run gives after edits), per program, dialect and program flow
// setting. Two builds that print the same lines give the same results to
// the last bit; a speed change to the line loop is checked with it against
// the revision before.
//   bench_interpreter_fingerprint [files...]
// The files (the benchmark's program, the fuzz seeds, ...) come first, then
// a few hundred seeded random programs.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velquor/interpreter/columns.h"
#include "velquor/interpreter/incremental.h"
#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/move_json.h"

using namespace velquor::interpreter;

namespace {

// Each byte is xored in and the state multiplied, wrapping at 64 bits, so the order of the values
// matters as much as the values. Reordering calls anywhere below changes the fingerprints without
// any change in the interpreter.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  // Hashes the bit pattern, not the value: 0.0 and -0.0 compare equal but hash differently, and a
  // change in the last bit of a result shows.
  void num(double v) {
    const auto b = std::bit_cast<std::uint64_t>(v);
    bytes(&b, sizeof b);
  }
  void i64(std::int64_t v) { bytes(&v, sizeof v); }
  // The length goes first, so that "ab" then "c" can't feed the same bytes as "a" then "bc".
  void text(std::string_view s) {
    i64(static_cast<std::int64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // The flag keeps an empty optional apart from one that holds zero. The held type picks the
  // matching overload of one, so an optional of a new type needs an overload there.
  template <class Optional>
  void opt(const Optional& o) {
    i64(o ? 1 : 0);
    if (o) one(*o);
  }
  void one(double v) { num(v); }
  void one(const std::string& s) { text(s); }
  void one(LathePoint p) {
    num(p.x);
    num(p.z);
  }
  void one(FeedMode m) { i64(static_cast<int>(m)); }
  void one(SpindleMode m) { i64(static_cast<int>(m)); }
  void one(bool b) { i64(b); }
};

// A field takes part only if it is listed here; one added to Move must be added here too, or
// changes in it go unnoticed.
void hashMove(Hash& h, const Move& m) {
  h.one(m.from);
  h.one(m.to);
  h.opt(m.center);
  h.num(m.durationMs);
  h.opt(m.feedRate);
  h.opt(m.spindleRpm);
  h.opt(m.cssSpeed);
  h.opt(m.radius);
  h.opt(m.dwellMs);
  h.text(std::string_view(m.toolCode));
  h.text(std::string_view(m.rawLine));
  h.i64(m.warning ? 1 : 0);
  if (m.warning) h.text(std::string_view(*m.warning));
  h.i64(m.toolIndex);
  h.i64(m.lineNumber);
  h.i64(static_cast<int>(m.type));
  h.i64(m.clockwise);
  h.opt(m.feedMode);
  h.opt(m.spindleMode);
  h.opt(m.isToolChangeDwell);
}

// The count goes first, so where a list ends is part of the hash, and an empty list still leaves a
// mark.
void hashList(Hash& h, const MoveList& moves) {
  h.i64(static_cast<std::int64_t>(moves.size()));
  for (const Move& m : moves) hashMove(h, m);
}

void hashBoundsTools(Hash& h, const Bounds& b, const std::vector<ToolListItem>& tools) {
  h.num(b.minX);
  h.num(b.maxX);
  h.num(b.minZ);
  h.num(b.maxZ);
  h.i64(static_cast<std::int64_t>(tools.size()));
  for (const ToolListItem& t : tools) {
    h.text(t.code);
    h.i64(t.index);
  }
}

// Hashes the elements' raw memory in one go, so V must store them contiguously and its element
// type must have no padding bytes. An empty column adds just its size, as sizeof does not evaluate
// v[0].
template <class V>
void hashColumn(Hash& h, const V& v) {
  h.i64(static_cast<std::int64_t>(v.size()));
  h.bytes(v.data(), v.size() * sizeof(v[0]));
}

void hashColumns(Hash& h, const MoveColumns& c) {
  // A braced list of pointers needs a single type, so columns with different element types go
  // through separate loops.
  for (const auto* v : {&c.fromX, &c.fromZ, &c.toX, &c.toZ, &c.centerX, &c.centerZ, &c.radius, &c.feedRate,
                        &c.spindleRpm, &c.cssSpeed, &c.durationMs, &c.dwellMs})
    hashColumn(h, *v);
  for (const auto* v : {&c.lineNumber, &c.toolIndex, &c.toolCode, &c.warning}) hashColumn(h, *v);
  hashColumn(h, c.type);
  hashColumn(h, c.flags);
  for (const auto* t : {&c.toolCodes, &c.warnings}) {
    h.i64(static_cast<std::int64_t>(t->size()));
    for (const std::string& s : *t) h.text(s);
  }
}

// The text with line `at` taken out, and with a changed line put in there.
std::string withoutLine(std::string_view text, std::size_t at) {
  // Lines count from 0: for "a\nb\nc" and at = 1, b is 2 and e is 4, which leaves "a\nc". The line
  // goes together with its LF. When at lies past the last line, the text comes back unchanged.
  std::size_t b = 0;
  for (std::size_t n = 0; n < at && b != std::string_view::npos; ++n) {
    b = text.find('\n', b);
    if (b != std::string_view::npos) ++b;
  }
  if (b == std::string_view::npos || b >= text.size()) return std::string(text);
  std::size_t e = text.find('\n', b);
  e = e == std::string_view::npos ? text.size() : e + 1;
  return std::string(text.substr(0, b)) + std::string(text.substr(e));
}

// One hash runs through all the stages below, each taking the same text by another route. The
// routes are not compared with each other here; a difference shows only against the output of
// another build.
std::uint64_t fingerprint(const std::string& text, std::string_view dialect, bool flow) {
  Hash h;
  const MoveList moves = interpretProgram(text, DEFAULT_REF_OPTIONS, dialect, flow, 15000, 3);
  hashList(h, moves);
  hashBoundsTools(h, computeBounds(moves), listTools(moves));
  {
    MoveColumns c;
    Bounds b;
    std::vector<ToolListItem> tools;
    // The bounds and tools come from the interpreting pass itself here, while those hashed above
    // were computed from the finished list.
    const MoveList again = interpretToColumns(text, DEFAULT_REF_OPTIONS, dialect, flow, 15000, 3, c, b, tools);
    hashList(h, again);
    hashColumns(h, c);
    hashBoundsTools(h, b, tools);
    const MoveColumns plain = toColumns(moves);
    hashColumns(h, plain);
  }
  // The JSON records of the first moves, and the list read back from them.
  {
    // At most 200 moves go through JSON, which keeps the text small for large programs; min covers
    // shorter lists.
    MoveList head(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(moves.size(), 200)));
    const velquor::base::Json j = movesToJson(head);
    h.text(j.dump());
    // Hashing the moves read back shows a field lost on the way in, which the dumped text alone
    // would not.
    hashList(h, movesFromJson(j));
  }
  // Other reference options.
  {
    // The last two arguments below also differ from the 15000 and 3 used above.
    RefOptions ref;
    ref.refX = 120;
    ref.refZ = 50;
    ref.refReturnOrder = RefReturnOrder::XFirst;
    hashList(h, interpretProgram(text, ref, dialect, flow, 9000, 2));
  }
  // Edits through the incremental interpreter: a line taken out near the
  // middle, then the text as it was.
  {
    InterpretSettings s;
    s.dialect = std::string(dialect);
    s.enableGoto = flow;
    // A text of up to 100,000 bytes takes 16 instead of the class's constant; the random programs
    // have at most 84 lines.
    IncrementalInterpreter inc(text.size() > 100000 ? IncrementalInterpreter::kCheckpointEvery : 16);
    MoveList a = inc.interpret(text, s, {});
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::string edited = withoutLine(text, lines / 2);
    // Each run takes over the list of the run before, so a is spent after this call. b has to be
    // hashed before it is handed on in turn.
    MoveList b = inc.interpret(edited, s, std::move(a));
    hashList(h, b);
    MoveList c = inc.interpret(text, s, std::move(b));
    hashList(h, c);
  }
  return h.h;
}

// Random programs over the words and statements of every dialect.
std::string randomProgram(std::uint32_t seed) {
  // The state wraps at 32 bits, and the shift drops its low bits, which repeat soonest in such a
  // generator. n must not be 0. Every draw moves the shared state on, so adding or moving one
  // changes the rest of the program.
  auto rnd = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto num = [&]() {
    std::string s;
    if (rnd(4) == 0) s += '-';
    s += std::to_string(rnd(200));
    if (rnd(2)) {
      s += '.';
      // d can be 0, which leaves a bare trailing point such as "12.".
      const std::uint32_t d = rnd(5);
      for (std::uint32_t k = 0; k < d; ++k) s += static_cast<char>('0' + rnd(10));
    }
    // These two replace the whole number, sign included: one is too large for 32 bits, the other
    // has more decimals than a double holds.
    if (rnd(60) == 0) s = "12345678901";
    if (rnd(80) == 0) s = "0.1234567890123456789";
    return s;
  };
  static const char* const kStatements[] = {
      "G0", "G1", "G2", "G3", "G4", "G28", "G50", "G96", "G97", "G98", "G99", "G90", "G91", "G94", "G95",
      "G70", "G71", "G72", "G73", "G74", "G75", "G76", "G80", "G92", "G40", "G41", "G42", "G18", "G54",
      "M3", "M4", "M5", "M8", "M30", "M02", "M99", "M98 P100", "G1.5", "G01", "g1", "G33"};
  static const char* const kFlow[] = {"GOTO 20", "GOTOF END", "GOTOB L1", "IF [#1 EQ 3] GOTO 10",
                                      "IF R1==1 GOTOF L1", "WHILE [#1 LT 3] DO1", "END1", "#1=#1+1",
                                      "R1=R1+1", "L1:", "END:", "N20 G0 X10", "N10", "CYCLE95(\"KONT\",2,0.1)",
                                      "REPEAT L1 P=2", "LIMS=3000", "G291", "G290"};
  // The 16 letters here match rnd(16) below; a letter added to one needs the other changed.
  static const char* const kAddr = "XZUWIKRAFSPQHDTN";
  std::string out;
  const std::uint32_t lines = 5 + rnd(80);
  for (std::uint32_t l = 0; l < lines; ++l) {
    // Kinds 0 to 3 come up once in 20 lines each; the other 16 values make an ordinary statement
    // line.
    const std::uint32_t kind = rnd(20);
    if (kind == 0) {
      out += kFlow[rnd(std::size(kFlow))];
    } else if (kind == 1) {
      out += rnd(2) ? "(COMMENT)" : "; note";
    } else if (kind == 2) {
      out += rnd(2) ? "%" : "O1234";
    } else if (kind == 3) {
      out += "T";
      const std::uint32_t t = rnd(12);
      // The same two-digit number is written twice: 3 gives T0303 and 11 gives T1111.
      out += (t < 10 ? "0" : "") + std::to_string(t) + (t < 10 ? "0" : "") + std::to_string(t);
    } else {
      // Block numbers are multiples of 10 from 0 to 190, so the jumps to 10 and 20 in kFlow can
      // find a target, sometimes more than one.
      if (rnd(3) == 0) out += "N" + std::to_string(10 * rnd(20)) + " ";
      out += kStatements[rnd(std::size(kStatements))];
      const std::uint32_t words = rnd(5);
      for (std::uint32_t w = 0; w < words; ++w) {
        // About one word in six follows without a space, as in G1X10.
        out += rnd(6) ? " " : "";
        char c = kAddr[rnd(16)];
        if (rnd(15) == 0) c = static_cast<char>(c - 'A' + 'a');
        out += c;
        out += num();
      }
      if (rnd(10) == 0) out += " (X1 Z2)";
      if (rnd(12) == 0) out += " ; end";
      if (rnd(25) == 0) out += "  \t";
    }
    // CRLF and LF endings can mix within one program.
    out += rnd(15) == 0 ? "\r\n" : "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> programs;
  for (int a = 1; a < argc; ++a) {
    // Binary mode keeps CR characters, so the interpreter gets the file's exact bytes.
    std::ifstream f(argv[a], std::ios::binary);
    programs.emplace_back(argv[a], std::string(std::istreambuf_iterator<char>(f), {}));
  }
  // The seeds are fixed, so every run makes the same 300 programs.
  for (std::uint32_t s = 1; s <= 300; ++s) programs.emplace_back("random " + std::to_string(s), randomProgram(s));
  Hash all;
  for (const auto& [name, text] : programs) {
    // Each program prints 12 lines, six dialects with flow off and on, so a run without files
    // prints 3,600 before the total.
    for (std::string_view dialect : {"fanuc", "siemens", "mitsubishi", "haas", "fagor", "okuma"}) {
      for (bool flow : {false, true}) {
        const std::uint64_t f = fingerprint(text, dialect, flow);
        all.i64(static_cast<std::int64_t>(f));
        std::printf("%016llx %s %.*s %s\n", static_cast<unsigned long long>(f), name.c_str(),
                    static_cast<int>(dialect.size()), dialect.data(), flow ? "flow" : "plain");
      }
    }
  }
  // The total depends on the order of the programs but not on their names, which are printed and
  // never hashed.
  std::printf("%016llx all\n", static_cast<unsigned long long>(all.h));
  return 0;
}

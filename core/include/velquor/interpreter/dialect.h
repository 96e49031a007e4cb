// Rewrites programs of the six control dialects into the one Fanuc-like
// lathe language the interpreter reads, line for line (line n of the result
// comes from line n of the input), and reads Siemens R parameter values.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::interpreter {

struct DialectOptions {
  bool enableGoto = false;      // keep GOTOF/GOTOB/IF/label lines (Siemens)
  int mitsubishiGCodeList = 3;  // 3 or 2
};

// "siemens"/"siemens840d", "mitsubishi", "haas", "fagor", "okuma"; "fanuc"
// and any other text leave the text unchanged.
std::string normalizeDialect(std::string_view text, std::string_view dialect, const DialectOptions& options = {});

// The same rewrite a run of lines at a time, for long texts: `add` takes the
// text's next whole lines (in order) and appends their rewrite to `out`, a
// line break before every run but the first. The Siemens rewrite carries its
// running coordinates and tool names from run to run.
class DialectRewriter {
 public:
  explicit DialectRewriter(std::string_view dialect, const DialectOptions& options = {});
  ~DialectRewriter();
  DialectRewriter(const DialectRewriter&) = delete;
  DialectRewriter& operator=(const DialectRewriter&) = delete;
  // False for the dialects whose programs are read as they stand.
  bool rewrites() const;
  void add(std::string_view lines, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Whether the dialect reads `line` as its spindle speed clamp written with G92
// (Mitsubishi's G-code list 3 and Fagor, where G50 means something else or
// nothing): G92 and an S value on a line with no X, Z, U or W value, which
// the rewrite turns into G50 S.
bool isG92SpindleClamp(std::string_view line, std::string_view dialect, const DialectOptions& options = {});

// A named tool call T="name" at p (T in any case and not after a letter,
// blanks allowed around '='): the name between the quotes and the length of
// the call. Names are numbered 1, 2, 3 in order of first appearance, compared
// in upper case, and called as "T0101", "T0202", "T0303".
struct NamedToolCall {
  std::string_view name;
  std::size_t length = 0;
};
std::optional<NamedToolCall> namedToolAt(std::string_view s, std::size_t p);
std::string namedToolCode(int number);

// R number -> value from lines "[N..] Rn = value"; a later line wins.
std::map<double, double> parseRParameters(std::string_view text);

}  // namespace velquor::interpreter

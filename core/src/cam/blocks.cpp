// Marker comments around a generated block, finding the block under a
// program line, and putting a new block in the place of an old one.
#include <string_view>
#include <vector>

#include "velquor/cam/cam.h"

namespace velquor::cam {

namespace {

// '\r' counts as blank because splitLines cuts at '\n' alone, so markers still match in text with
// CRLF line ends.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The views point into `text`, which must outlive them. There is at least one line, and a final
// '\n' yields an empty last one: "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t nl = text.find('\n', pos);
    out.push_back(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

// "(" blanks `tag` id blanks ")" blanks: the id, or none.
std::optional<std::string_view> markerId(std::string_view l, std::string_view tag) {
  if (l.empty() || l[0] != '(') return std::nullopt;
  std::size_t i = 1;
  while (i < l.size() && blank(l[i])) ++i;
  if (l.substr(i, tag.size()) != tag) return std::nullopt;
  i += tag.size();
  const std::size_t idStart = i;
  while (i < l.size() && l[i] != ')' && !blank(l[i])) ++i;
  if (i == idStart) return std::nullopt;
  const std::string_view id = l.substr(idStart, i - idStart);
  while (i < l.size() && blank(l[i])) ++i;
  // An id ends at the first blank, so "( CAM-GEN:id=a b )" fails here at the "b".
  if (i >= l.size() || l[i] != ')') return std::nullopt;
  ++i;
  while (i < l.size() && blank(l[i])) ++i;
  if (i != l.size()) return std::nullopt;
  return id;
}

// "(" blanks `tag` any text ")" blanks.
bool legacyLine(std::string_view l, std::string_view tag) {
  if (l.empty() || l[0] != '(') return false;
  std::size_t i = 1;
  while (i < l.size() && blank(l[i])) ++i;
  if (l.substr(i, tag.size()) != tag) return false;
  std::size_t e = l.size();
  while (e > 0 && blank(l[e - 1])) --e;
  // Something must follow the tag, but the closing parenthesis alone is enough: "(CAM:)" matches.
  return e > i + tag.size() && l[e - 1] == ')';
}

// Neither tag is a prefix of the other (they part at the eighth character), so an end marker is
// never read as a start.
constexpr std::string_view kStart = "CAM-GEN:id=";
constexpr std::string_view kEnd = "CAM-GEN-END:id=";

}  // namespace

// For markerId to read the id back, it must be non-empty and hold no blank, line break or ')'.
std::string wrapCamBlock(const std::string& gcode, const std::string& id) {
  return "( CAM-GEN:id=" + id + " )\n" + gcode + "\n( CAM-GEN-END:id=" + id + " )";
}

// Lines count from 1 and both marker lines belong to the block. Blocks with an id are searched
// through the whole text first; the older id-less form is tried only when none of them holds the
// line.
std::optional<CamBlockRange> camBlockAtLine(const std::string& text, int line) {
  const auto lines = splitLines(text);
  std::optional<std::string_view> openId;
  int openLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (const auto s = markerId(lines[i], kStart)) {
      // A new start replaces one still open, so an unclosed block never stretches over the next.
      openId = s;
      openLine = n;
    } else if (const auto e = markerId(lines[i], kEnd); e && openId && *e == *openId) {
      if (line >= openLine && line <= n) return CamBlockRange{std::string(*openId), openLine, n};
      openId.reset();
    }
  }
  int legacyStart = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    // Unlike above, a further start is ignored while a block is open; the first one counts until
    // an end line.
    if (!legacyStart) {
      if (legacyLine(lines[i], "CAM:")) legacyStart = n;
    } else if (legacyLine(lines[i], "CAM end:")) {
      if (line >= legacyStart && line <= n) return CamBlockRange{std::nullopt, legacyStart, n};
      legacyStart = 0;
    }
  }
  return std::nullopt;
}

std::optional<CamBlockRange> camBlockById(const std::string& text, const std::string& id) {
  const auto lines = splitLines(text);
  int start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!start) {
      // Takes the first start with this id; markers of other ids up to its end are passed over.
      if (const auto s = markerId(lines[i], kStart); s && *s == id) start = n;
    } else if (const auto e = markerId(lines[i], kEnd); e && *e == id) {
      return CamBlockRange{id, start, n};
    }
  }
  return std::nullopt;
}

std::string spliceCamBlock(const std::string& text, const std::optional<CamBlockRange>& range,
                           const std::string& block) {
  if (!range) {
    if (text.empty()) return block;
    return text + (text.back() == '\n' ? "" : "\n") + block;
  }
  const auto lines = splitLines(text);
  std::string out;
  bool first = true;
  // The flag, not an empty `out`, decides on the separator, so an empty first line still gets its
  // newline.
  auto add = [&](std::string_view l) {
    if (!first) out += '\n';
    first = false;
    out += l;
  };
  const int n = static_cast<int>(lines.size());
  for (int i = 1; i < range->startLine && i <= n; ++i) add(lines[i - 1]);
  add(block);
  for (int i = range->endLine + 1; i <= n; ++i) add(lines[i - 1]);
  return out;
}

}  // namespace velquor::cam

// The setup sheet's printout and its XLS workbook (the HTML-table form that
// spreadsheet applications open), both from the window's state.
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>

#include "velquor/base/jsnum.h"
#include "velquor/base/json_read.h"
#include "velquor/sync/cycle_time.h"
#include "velquor/interpreter/move_json.h"
#include "velquor/setup-sheet/outputs.h"

namespace velquor::setupsheet {

using base::Json;
using base::jsonFlagOr;
using base::jsonMember;
using base::readTextField;
using interpreter::ChannelTransform;
using interpreter::MoveList;

using velquor::sync::formatMinutes;

namespace {

// Shown wherever a value is missing. toolCell also compares against it to recognise an X range
// without values.
constexpr std::string_view kDash = "—";

// Decides how toolCell forms a value, which manual cells are centred and which workbook cells may
// be read as numbers.
enum class Kind { Offset, Description, Speed, MaxRpm, XRange, ZRange, Dir, Coolant, Feed, EstTime, Insert, Radius,
                  FreeText, NumEdges, CostPerInsert, ToolLife, CostPerPart };

struct Column {
  // The same key finds the column's on/off flag, a tool row's override and a manual row's text in
  // the state, so renaming it cuts off all three.
  const char* key;
  bool on;           // default flag
  const char* print;  // printout heading
  const char* xls;    // workbook heading
  Kind kind;
  // Cost columns appear only when SheetState::showCost is set, whatever their own flag says.
  bool cost = false;
};

// The order here is the column order of both documents. The array size must follow the number of
// entries: too many do not compile, while too few would leave entries with a null key.
constexpr std::array<Column, 22> kColumns = {{
    {"offsetNum", true, "Off.", "Offset", Kind::Offset},
    {"description", true, "Description", "Description", Kind::Description},
    {"speed", true, "Speed", "Speed", Kind::Speed},
    {"maxRpm", true, "Max RPM", "Max RPM", Kind::MaxRpm},
    {"xRange", true, "X range (Ø)", "X Range (Ø)", Kind::XRange},
    {"zRange", true, "Z range", "Z Range", Kind::ZRange},
    {"spindleDir", true, "Dir.", "Dir.", Kind::Dir},
    {"coolant", true, "Cool.", "Coolant", Kind::Coolant},
    {"feed", false, "Feed", "Feed", Kind::Feed},
    {"estTime", false, "Est. time", "Est. time", Kind::EstTime},
    {"insertPlate", false, "Insert", "Insert", Kind::Insert},
    {"radius", false, "Radius", "Radius", Kind::Radius},
    {"insertGrade", false, "Grade", "Grade", Kind::FreeText},
    {"holderType", false, "Holder", "Holder", Kind::FreeText},
    {"note", true, "Note", "Note", Kind::FreeText},
    {"holderIdInternal", false, "Holder ID", "Holder ID", Kind::FreeText},
    {"toolIdInternal", false, "Tool ID", "Tool ID", Kind::FreeText},
    {"insertIdInternal", false, "Insert ID", "Insert ID", Kind::FreeText},
    {"numEdges", false, "Edges/Insert", "Edges/Insert", Kind::NumEdges, true},
    {"costPerInsert", false, "Cost/Insert", "Cost/Insert", Kind::CostPerInsert, true},
    {"toolLife", false, "Tool Life", "Tool Life", Kind::ToolLife, true},
    {"costPerPart", false, "Cost/Part", "Cost/Part", Kind::CostPerPart, true},
}};

// A row that comes from the state and not from the program. `texts` holds each string field of its
// JSON object by name, the tool code included; coolant is kept apart because it is a flag.
struct ManualRow {
  std::string channelKey;
  std::map<std::string, std::string> texts;
  bool coolant = false;
};

// Everything both documents are built from. ChannelRows keeps pointers into `data` and `manual`,
// so once channels() has run the state must neither change nor go away.
struct SheetState {
  SetupSheetData data;
  MoveList movesK1, movesK2;
  ChannelTransform k1t, k2t;
  bool isDual = false;
  bool optimize = false;
  bool showCost = false;
  std::string program, date, operatorName, stock, notes;
  // Points into kColumns, which lives as long as the program.
  std::vector<const Column*> visible;
  // First key is the row, as in "ch1:T0101", second the column key. `costs` and `hidden` use the
  // same row key, so a tool present on both channels is handled separately on each.
  std::map<std::string, std::map<std::string, std::string>> overrides;
  CostOverrideMap costs;
  std::set<std::string> hidden;
  std::vector<ManualRow> manual;
  std::string titles[2];
  bool includeDrawing = true;
  bool landscape = true;
};

// Only a state that is not an object is refused here; lists, titles and override fields of the
// wrong type are passed over one by one, so one bad entry does not cost the rest.
SheetState readState(const Json& st) {
  if (!st.is_object()) throw std::invalid_argument("expected the sheet's state");
  SheetState s;
  const Json& in = jsonMember(st, "input");
  Handover ho;
  // The handover arrives either as text or as a JSON value already parsed.
  if (in.is_string()) {
    ho = handoverFromText(in.get_ref<const std::string&>());
  } else {
    ho = handoverFromJson(in);
  }
  // The moves leave `ho` here, so the call to buildSetupSheetData has to use the copies in `s`.
  s.movesK1 = std::move(ho.movesK1);
  s.movesK2 = std::move(ho.movesK2);
  s.isDual = ho.isDual;
  s.k1t = ho.k1t;
  s.k2t = ho.k2t;
  s.data = buildSetupSheetData(ho.rawK1, ho.rawK2, s.movesK1, s.movesK2, s.isDual, ho.syncPoints, ho.dialect);
  s.optimize = ho.isOptimizeMode;
  // Must be settled before the columns are chosen below, since it decides whether the cost columns
  // can appear.
  s.showCost = s.optimize || ho.isCostAnalysisMode;

  const Json& h = jsonMember(st, "header");
  s.program = readTextField(h, "program");
  s.date = readTextField(h, "date");
  s.operatorName = readTextField(h, "operator");
  s.stock = readTextField(h, "stock");
  s.notes = readTextField(h, "notes");

  const Json& cols = jsonMember(st, "columns");
  // A flag in the state beats the column's default. "toolLife" switched on still stays out when
  // showCost is false. The loop variable is a reference because its address is kept.
  for (const Column& c : kColumns)
    if (jsonFlagOr(cols, c.key, c.on) && (!c.cost || s.showCost)) s.visible.push_back(&c);

  const Json& ov = jsonMember(st, "overrides");
  if (ov.is_object())
    for (const auto& [row, fields] : ov.items()) {
      if (!fields.is_object()) continue;
      // Only strings count as overrides; a field with another type is dropped and the automatic
      // value shows.
      auto& out = s.overrides[row];
      for (const auto& [field, value] : fields.items())
        if (value.is_string()) out[field] = value.get<std::string>();
    }
  s.costs = costOverrideMapFromJson(jsonMember(st, "costOverrides"));
  const Json& hidden = jsonMember(st, "hidden");
  if (hidden.is_array())
    for (const auto& k : hidden)
      if (k.is_string()) s.hidden.insert(k.get<std::string>());
  const Json& manual = jsonMember(st, "manualRows");
  if (manual.is_array())
    for (const auto& r : manual) {
      if (!r.is_object()) continue;
      ManualRow row;
      row.channelKey = readTextField(r, "channelKey");
      // Takes in every string field without checking names; manualCell later picks by column key
      // and manualCode by "toolCode".
      for (const auto& [k, v] : r.items())
        if (v.is_string()) row.texts[k] = v.get<std::string>();
      row.coolant = jsonFlagOr(r, "coolant", false);
      s.manual.push_back(std::move(row));
    }
  const Json& titles = jsonMember(st, "channelTitles");
  // Titles beyond the second are ignored, and a missing one stays empty.
  for (std::size_t k = 0; k < 2; ++k)
    if (titles.is_array() && k < titles.size() && titles[k].is_string()) s.titles[k] = titles[k].get<std::string>();
  s.includeDrawing = jsonFlagOr(st, "includeDrawing", true);
  s.landscape = jsonFlagOr(st, "landscape", true);
  return s;
}

// Replaces character by character, so the ampersand of an inserted entity is not escaped again.
// With `quotes` off, a double quote falls through and is copied as it is.
std::string escape(std::string_view t, bool quotes) {
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quotes) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}

std::string orDash(const std::string& v) { return v.empty() ? std::string(kDash) : v; }

// One channel's rows: its visible tools, then its manual rows.
struct ChannelRows {
  std::string key;  // "ch1" / "ch2"
  // Borrowed from the SheetState passed to channels(); nothing here owns a row.
  std::vector<const ToolEntry*> tools;
  std::vector<const ManualRow*> manual;
  std::size_t size() const { return tools.size() + manual.size(); }
};

// Returns an entry for each channel even when it has no rows, because the callers use the index to
// pick title and colour. In a single-channel sheet, manual rows marked "ch2" match nothing and do
// not appear.
std::vector<ChannelRows> channels(const SheetState& s) {
  std::vector<ChannelRows> out;
  for (int ch = 1; ch <= (s.isDual ? 2 : 1); ++ch) {
    ChannelRows rows;
    rows.key = ch == 1 ? "ch1" : "ch2";
    for (const ToolEntry& t : ch == 1 ? s.data.ch1Tools : s.data.ch2Tools)
      if (!s.hidden.count(rows.key + ":" + t.toolCode)) rows.tools.push_back(&t);
    for (const ManualRow& m : s.manual)
      if (m.channelKey == rows.key) rows.manual.push_back(&m);
    out.push_back(std::move(rows));
  }
  return out;
}

// The text of a text cell: the row's override, else the automatic value.
std::string shownText(const SheetState& s, const std::string& rowKey, const char* field, const std::string& automatic) {
  // An override counts even when it is empty: a cleared description shows the dash and not the
  // scanned text.
  const auto row = s.overrides.find(rowKey);
  if (row != s.overrides.end()) {
    const auto f = row->second.find(field);
    if (f != row->second.end()) return f->second;
  }
  return automatic;
}

// Lets both documents share the cell functions while differing in units, separators and
// placeholders.
struct Flavour {
  bool xls;
  bool quotes;  // the printout escapes double quotes too
};

// Value cells of a tool row as inner HTML, and whether the cell is centred.
std::pair<std::string, bool> toolCell(const SheetState& s, const Column& c, const ToolEntry& t, const RowTexts& r,
                                      const std::string& rowKey, Flavour fl) {
  const auto esc = [&](std::string_view v) { return escape(v, fl.quotes); };
  // Joins up to two values with their units. The workbook gets "2000 RPM / 200 m/min" on one line;
  // the printout sets the units small and puts the second value on a new line. An empty value
  // drops out with its unit, and two empty ones give the dash.
  const auto pair = [&](const std::string& a, const char* ua, const std::string& b, const char* ub) {
    std::vector<std::string> parts;
    if (!a.empty()) parts.push_back(a + (fl.xls ? " " + std::string(ua) : " <small>" + std::string(ua) + "</small>"));
    if (!b.empty()) parts.push_back(b + (fl.xls ? " " + std::string(ub) : " <small>" + std::string(ub) + "</small>"));
    if (parts.empty()) return std::string(kDash);
    return parts.size() == 1 ? parts[0] : parts[0] + (fl.xls ? " / " : "<br>") + parts[1];
  };
  switch (c.kind) {
    case Kind::Offset: return {esc(orDash(t.offsetNum)), true};
    case Kind::Description: return {esc(orDash(shownText(s, rowKey, c.key, t.description))), false};
    case Kind::Insert: return {esc(orDash(shownText(s, rowKey, c.key, t.insertPlate))), false};
    case Kind::Radius: return {esc(orDash(shownText(s, rowKey, c.key, t.radius))), false};
    // These columns have no automatic value, so they show the override or the dash.
    case Kind::FreeText: return {esc(orDash(shownText(s, rowKey, c.key, ""))), false};
    case Kind::Speed: return {pair(r.speedRpm, "RPM", r.speedVc, "m/min"), true};
    case Kind::Feed: return {pair(r.feedRev, "mm/rev", r.feedMin, "mm/min"), true};
    // The warning sign goes only on the printout; in the workbook it would turn a cell that may be
    // read as a number into text.
    case Kind::MaxRpm: return {r.maxRpm + (!fl.xls && t.noG50Warning ? " ⚠" : ""), true};
    case Kind::XRange:
      // Without this test the printout would show the diameter sign in front of the dash, a form
      // only the workbook uses.
      if (r.xRange == kDash) return {fl.xls ? "Ø—" : std::string(kDash), true};
      return {"Ø" + r.xRange, true};
    case Kind::ZRange: return {r.zRange, true};
    case Kind::Dir: return {esc(r.spindleDir), true};
    case Kind::Coolant:
      // Partial coolant gets a tilde after the tick. Without coolant the printout leaves the cell
      // blank and the workbook shows the dash.
      return {t.coolant == Coolant::On ? "✓" : t.coolant == Coolant::Partial ? "✓~" : fl.xls ? std::string(kDash) : "",
              true};
    case Kind::EstTime: return {r.estTime, true};
    case Kind::NumEdges: return {r.numEdges, true};
    case Kind::CostPerInsert: return {r.costPerInsert, true};
    case Kind::ToolLife: return {r.toolLife, true};
    case Kind::CostPerPart: return {r.costPerPart, true};
  }
  // Each Kind returns above; this satisfies the compiler, which cannot rule out other values.
  return {"", false};
}

// Manual values are shown as typed, escaped but without units, unlike the values toolCell puts
// together.
std::pair<std::string, bool> manualCell(const Column& c, const ManualRow& m, Flavour fl) {
  const bool centred = c.kind == Kind::Offset || c.kind == Kind::Speed || c.kind == Kind::MaxRpm ||
                       c.kind == Kind::XRange || c.kind == Kind::ZRange || c.kind == Kind::Dir ||
                       c.kind == Kind::Coolant || c.kind == Kind::Feed || c.kind == Kind::EstTime || c.cost;
  // Cost entries are looked up for tool rows only, so a manual row shows the dash in each cost
  // column.
  if (c.cost) return {std::string(kDash), true};
  if (c.kind == Kind::Coolant) return {m.coolant ? "✓" : fl.xls ? std::string(kDash) : "", true};
  const auto it = m.texts.find(c.key);
  return {escape(orDash(it == m.texts.end() ? "" : it->second), fl.quotes), centred};
}

std::string manualCode(const ManualRow& m, Flavour fl) {
  const auto it = m.texts.find("toolCode");
  return escape(orDash(it == m.texts.end() ? "" : it->second), fl.quotes);
}

// `total` picks the highlighted style in both documents.
struct TimeBox {
  std::string label;
  std::string value;
  bool total = false;
};

// One box for a single channel, or one per channel when dual. The combined time is added only for
// a dual sheet outside optimise mode.
std::vector<TimeBox> timeBoxes(const SheetState& s) {
  std::vector<TimeBox> out;
  out.push_back({s.isDual ? s.titles[0] : "Cycle time", formatMinutes(s.data.stats.ch1.timeTotal)});
  if (s.isDual) {
    out.push_back({s.titles[1], formatMinutes(s.data.stats.ch2.timeTotal)});
    if (!s.optimize) out.push_back({"Total (sync)", formatMinutes(s.data.stats.combined.timeTotal), true});
  }
  return out;
}

// Goes with the class names that setupSheetPrintout writes; a class renamed in one place must be
// renamed in the other.
const char* kPrintStyles =
    "*{box-sizing:border-box;margin:0;padding:0}"
    "body{font-family:Arial,sans-serif;font-size:10px;color:#111;padding:10px 14px;line-height:1.3}"
    "h2{font-size:13px;margin-bottom:7px}"
    "h3{font-size:8px;text-transform:uppercase;letter-spacing:.05em;color:#666;margin:8px 0 2px}"
    ".hdr{display:grid;grid-template-columns:repeat(6,1fr);gap:6px;border:1px solid #ccc;padding:6px 10px;margin-bottom:8px;border-radius:2px}"
    ".hf label{font-size:7px;font-weight:bold;color:#888;display:block;margin-bottom:1px;text-transform:uppercase}"
    ".hf.span2{grid-column:span 2}"
    "table{width:100%;border-collapse:collapse;font-size:9px;margin-bottom:3px}"
    "th,td{border:1px solid #ddd;padding:2px 4px;text-align:left;white-space:nowrap}"
    "th{background:#f0f0f0;font-size:7.5px;text-transform:uppercase;font-weight:600}"
    ".times{display:flex;gap:8px;margin-bottom:8px}"
    ".ti{border:1px solid #ccc;padding:3px 10px;border-radius:2px;text-align:center}"
    ".ti label{display:block;font-size:7px;color:#888;margin-bottom:1px}"
    ".ti strong{font-size:11px;font-family:monospace}"
    "svg{max-width:100%;margin-top:4px}";

// The counterpart for setupSheetXls. The "txt" class is what keeps cells as text, so its rule
// matters for the content and not just for the look.
const char* kXlsStyles =
    "body{font-family:Arial,sans-serif;font-size:9pt}"
    "h2{font-size:13pt;margin-bottom:8px}"
    ".hdr{border:1px solid #bbb;padding:6px 10px;margin-bottom:10px;font-size:8pt}"
    ".hdr b{font-size:7pt;color:#888;text-transform:uppercase;display:block;margin-bottom:1px}"
    "table{border-collapse:collapse;width:100%;font-size:9pt;margin-bottom:8px}"
    "th{background:#1e3a5f;color:white;border:1px solid #8888aa;padding:4px 6px;font-size:8pt;text-align:center;white-space:nowrap}"
    "td{border:1px solid #ccc;padding:3px 6px;white-space:nowrap}"
    ".times{display:flex;gap:10px;margin-bottom:10px}"
    ".ti{border:1px solid #bbb;padding:4px 12px;text-align:center}"
    ".ti b{font-size:12pt;font-family:monospace;display:block}"
    ".ti small{font-size:7pt;color:#888}"
    // Cells of this class keep their text: a spreadsheet would otherwise read
    // the offset "01" as the number 1, "1/2" as a date and "1:05.3" as a time.
    ".txt{mso-number-format:\"\\@\"}";

// Tool cells that hold a number as the program or the user gave it (or "—"):
// the spreadsheet may read them as numbers.
bool plainNumber(Kind k) { return k == Kind::MaxRpm || k == Kind::NumEdges || k == Kind::CostPerInsert; }

// A row without an entry gets a default CostOverride, so rowTexts can be called the same way for
// every tool.
CostOverride costOf(const SheetState& s, const std::string& rowKey) {
  const auto it = s.costs.find(rowKey);
  return it == s.costs.end() ? CostOverride{} : it->second;
}

}  // namespace

// Writes one self-contained HTML page with inline styles, in the order heading, header fields,
// tool table, times and drawing.
std::string setupSheetPrintout(const Json& state) {
  const SheetState s = readState(state);
  const Flavour fl{false, true};
  const auto esc = [](std::string_view v) { return escape(v, true); };
  // One more than the visible columns, for the T-code column that is always there; the channel
  // title rows span the whole table.
  const std::string colspan = std::to_string(s.visible.size() + 1);
  std::string o;
  o.reserve(8192);
  o += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Setup Sheet — " +
       esc(s.program.empty() ? "Program" : s.program) + "</title><style>" + kPrintStyles + printPageCss(s.landscape) +
       "</style></head><body>";
  o += "<h2>Setup Sheet — " + esc(orDash(s.program)) + "</h2>";
  o += "<div class=\"hdr\">";
  // Inserts `value` as it stands, so the caller has to escape it first.
  const auto field = [&](const char* cls, const char* label, const std::string& value) {
    o += std::string("<div class=\"") + cls + "\"><label>" + label + "</label>" + value + "</div>";
  };
  field("hf", "Program", esc(orDash(s.program)));
  field("hf", "Date", esc(formatSheetDate(s.date)));
  field("hf", "Operator", esc(orDash(s.operatorName)));
  field("hf", "Stock / Material", esc(orDash(s.stock)));
  // Four single fields and this double one fill the six columns of the header grid.
  field("hf span2", "Notes / Revision", esc(orDash(s.notes)));
  o += "</div>";

  const auto chans = channels(s);
  bool anyRows = false;
  // With no rows in any channel the table is left out altogether; the workbook still writes its
  // heading row.
  for (const auto& c : chans) anyRows = anyRows || c.size() > 0;
  if (anyRows) {
    o += "<table><tr><th>T-code</th>";
    for (const Column* c : s.visible) o += std::string("<th>") + c->print + "</th>";
    o += "</tr>";
    for (std::size_t ci = 0; ci < chans.size(); ++ci) {
      const ChannelRows& rows = chans[ci];
      if (rows.size() == 0) continue;
      // The row below appends "18" to this colour for its background. As the alpha part of an
      // eight-digit hex colour that is 24 of 255, a tint of about 9 percent, so the value has to
      // stay a six-digit hex colour.
      const char* colour = ci == 0 ? "#006688" : "#883300";
      o += "<tr><td colspan=\"" + colspan + "\" style=\"background:" + colour + "18;color:" + colour +
           ";font-size:8px;font-weight:700;padding:3px 4px;border-top:2px solid " + colour + "\">" +
           esc(s.titles[ci]) + "</td></tr>";
      for (const ToolEntry* t : rows.tools) {
        // Must be built exactly as in channels(), since overrides and costs are found by it.
        const std::string rowKey = rows.key + ":" + t->toolCode;
        const RowTexts r = rowTexts(*t, costOf(s, rowKey));
        o += "<tr><td><b>" + esc(t->toolCode) + "</b></td>";
        // The centring flag is not used here; printout cells follow the style sheet.
        for (const Column* c : s.visible) o += "<td>" + toolCell(s, *c, *t, r, rowKey, fl).first + "</td>";
        o += "</tr>";
      }
      for (const ManualRow* m : rows.manual) {
        o += "<tr><td><b>" + manualCode(*m, fl) + "</b></td>";
        for (const Column* c : s.visible) o += "<td>" + manualCell(*c, *m, fl).first + "</td>";
        o += "</tr>";
      }
    }
    o += "</table>";
  }

  o += "<h3>Estimated Cycle Time</h3><div class=\"times\">";
  for (const TimeBox& b : timeBoxes(s)) {
    if (b.total) {
      o += "<div class=\"ti\" style=\"border-color:#3b82f6\"><label>" + esc(b.label) +
           "</label><strong style=\"color:#1d4ed8\">" + b.value + "</strong></div>";
    } else {
      o += "<div class=\"ti\"><label>" + esc(b.label) + "</label><strong>" + b.value + "</strong></div>";
    }
  }
  o += "</div>";
  if (s.includeDrawing) {
    // The Toolpath heading is written only when there is a drawing to put under it.
    const std::string svg = toolpathSvg(s.movesK1, s.movesK2, s.k1t, s.k2t, s.isDual, 900, 260, true);
    if (!svg.empty()) o += "<h3 style=\"margin:10px 0 3px\">Toolpath</h3>" + svg;
  }
  o += "</body></html>";
  return o;
}

// The same state as an HTML table with spreadsheet markup. It follows the printout's order but has
// no drawing, and it ignores the page orientation.
std::string setupSheetXls(const Json& state) {
  const SheetState s = readState(state);
  const Flavour fl{true, false};
  const auto esc = [](std::string_view v) { return escape(v, false); };
  const std::string colspan = std::to_string(s.visible.size() + 1);
  std::string o;
  o.reserve(8192);
  // The conditional comment gives Excel the sheet name and switches the gridlines on; other
  // readers pass over it as a comment.
  o += "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
       "xmlns=\"http://www.w3.org/TR/REC-html40\"><head><meta charset=\"UTF-8\">"
       "<!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet><x:Name>Setup Sheet</x:Name>"
       "<x:WorksheetOptions><x:DisplayGridlines/></x:WorksheetOptions></x:ExcelWorksheet></x:ExcelWorksheets>"
       "</x:ExcelWorkbook></xml><![endif]-->";
  o += std::string("<style>") + kXlsStyles + "</style></head><body>";
  o += "<h2>Setup Sheet — " + esc(orDash(s.program)) + "</h2>";
  // The header fields are table cells here, so that each lands in a spreadsheet cell of its own.
  o += "<table class=\"hdr\" style=\"border-collapse:collapse;width:auto\"><tr>";
  const auto field = [&](const char* label, const std::string& value) {
    o += std::string("<td style=\"padding:4px 10px;border:1px solid #ccc\"><b>") + label + "</b>" + value + "</td>";
  };
  field("Program", esc(orDash(s.program)));
  field("Date", esc(formatSheetDate(s.date)));
  field("Operator", esc(orDash(s.operatorName)));
  field("Stock / Material", esc(orDash(s.stock)));
  field("Notes / Revision", esc(orDash(s.notes)));
  o += "</tr></table>";

  o += "<table><tr><th>T-code</th>";
  for (const Column* c : s.visible) o += std::string("<th>") + c->xls + "</th>";
  o += "</tr>";
  const auto chans = channels(s);
  for (std::size_t ci = 0; ci < chans.size(); ++ci) {
    const ChannelRows& rows = chans[ci];
    if (rows.size() == 0) continue;
    // The count in the title includes the manual rows and leaves out hidden tools.
    o += std::string("<tr style=\"background:") + (ci == 0 ? "#dbeafe" : "#fde8d8") + "\"><td colspan=\"" + colspan +
         "\" style=\"font-weight:700;color:" + (ci == 0 ? "#1e3a5f" : "#7a2500") +
         ";padding:5px 6px;font-size:10pt\">" + esc(s.titles[ci]) + " (" + std::to_string(rows.size()) +
         " tools)</td></tr>";
    // Shared by the tool rows and the manual rows after them, so the stripes run on without a
    // break. It starts again for each channel, whose first row is white.
    std::size_t pos = 0;
    // Manual cells always get the text class, because their content is free text even in a number
    // column: an entry "1/2" under Max RPM would otherwise become a date.
    const auto cells = [&](const Column& c, const std::pair<std::string, bool>& cell, bool manualRow) {
      o += "<td";
      if (manualRow || !plainNumber(c.kind)) o += " class=\"txt\"";
      o += cell.second ? " style=\"text-align:center\">" : ">";
      o += cell.first + "</td>";
    };
    for (const ToolEntry* t : rows.tools) {
      const std::string rowKey = rows.key + ":" + t->toolCode;
      const RowTexts r = rowTexts(*t, costOf(s, rowKey));
      o += std::string("<tr style=\"background:") + (pos++ % 2 ? "#f9f9f9" : "#ffffff") + "\">";
      // The T-code is kept as text and coloured by channel; manual rows below have no channel
      // colour.
      o += std::string("<td class=\"txt\" style=\"font-weight:bold;color:") + (ci == 0 ? "#0066aa" : "#cc4400") +
           ";font-family:monospace\">" + esc(t->toolCode) + "</td>";
      for (const Column* c : s.visible) cells(*c, toolCell(s, *c, *t, r, rowKey, fl), false);
      o += "</tr>";
    }
    for (const ManualRow* m : rows.manual) {
      o += std::string("<tr style=\"background:") + (pos++ % 2 ? "#f9f9f9" : "#ffffff") + "\">";
      o += "<td class=\"txt\" style=\"font-weight:bold;font-family:monospace\">" + manualCode(*m, fl) + "</td>";
      for (const Column* c : s.visible) cells(*c, manualCell(*c, *m, fl), true);
      o += "</tr>";
    }
  }
  o += "</table><div class=\"times\">";
  // The same boxes as on the printout, with the tags that kXlsStyles addresses.
  for (const TimeBox& b : timeBoxes(s)) {
    if (b.total) {
      o += "<div class=\"ti\" style=\"border-color:#3b82f6\"><small>" + esc(b.label) +
           "</small><b style=\"color:#1d4ed8\">" + b.value + "</b></div>";
    } else {
      o += "<div class=\"ti\"><small>" + esc(b.label) + "</small><b>" + b.value + "</b></div>";
    }
  }
  o += "</div></body></html>";
  return o;
}

}  // namespace velquor::setupsheet

// The workbook's fixed parts, its cell writers and its tool sheets.
#include <cmath>
#include <string>

#include "reports/xlsx_cells.h"
#include "velquor/base/jsnum.h"
#include "velquor/reports/xlsx.h"

namespace velquor::reports {

using base::isAsciiAlnum;
using base::jsNumberToString;

using setupsheet::CostOverride;
using setupsheet::CostOverrideMap;
using setupsheet::ToolEntry;

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each XML part built below passes through here once, so the bodies must not carry a declaration
// of their own.
std::string part(std::string_view body) { return std::string(kDecl) + std::string(body); }

}  // namespace

// Letters have no zero digit, hence the extra -1 on each step. Index 25 gives "Z" and then n = -1,
// which ends the loop; index 27 gives "B", then n = 0 adds "A" in front, making "AB". A negative
// index gives an empty string.
std::string columnLetters(int index) {
  std::string s;
  for (int n = index; n >= 0; n = n / 26 - 1) s.insert(s.begin(), static_cast<char>('A' + n % 26));
  return s;
}

// The column counts from 0 but the row from 1: cellRef(0, 1) is "A1".
std::string cellRef(int column, int row) { return columnLetters(column) + std::to_string(row); }

// XML 1.0 forbids these characters even in escaped form, so they are removed rather than encoded;
// one left in would make the whole part unreadable. Tab, line feed and carriage return are allowed
// and stay.
std::string dropXmlForbidden(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) continue;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      // Two bytes are skipped here and the loop's own increment passes the third.
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// A single pass over the input means the ampersands of inserted entities are not escaped again.
// Formulas come through here too, so ="parts" is stored as =&quot;parts&quot;.
std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : dropXmlForbidden(text)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(ch);
    }
  }
  return out;
}

// ASCII letters, digits, "_" and "-" survive. For example, "Ø12 a" becomes
// "_12_a_optimize_report.xlsx", because the two bytes of Ø count as one character.
std::string optimizeReportFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out.push_back(isAsciiAlnum(static_cast<char>(c)) || c == '_' || c == '-' ? static_cast<char>(c) : '_');
      continue;
    }
    // A UTF-8 sequence: one UTF-16 unit below U+10000, two above.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out += len == 4 ? "__" : "_";
    // Steps over the rest of the sequence, so its continuation bytes add no underscores of their
    // own. A cut-off sequence at the end just moves i past the end and stops the loop.
    i += len - 1;
  }
  return out + "_optimize_report.xlsx";
}

// ---- fixed parts ----------------------------------------------------------------

std::string packageRelsXml() {
  return part("<Relationships xmlns=\"" + std::string(kRelsNs) + "\"><Relationship Id=\"rId1\" Type=\"" +
              std::string(kOfficeRel) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
}

std::string workbookRelsXml() {
  // The ids tie in with workbookXml, whose sheets refer to rId1 to rId3. A fourth sheet would need
  // an entry there, here and in contentTypesXml, and an id other than rId4, which the styles use.
  std::string o = "<Relationships xmlns=\"" + std::string(kRelsNs) + "\">";
  for (int i = 1; i <= 3; ++i) {
    o += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + std::string(kOfficeRel) +
         "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
  }
  o += "<Relationship Id=\"rId4\" Type=\"" + std::string(kOfficeRel) + "/styles\" Target=\"styles.xml\"/>";
  return part(o + "</Relationships>");
}

std::string workbookXml() {
  // The name "Comparison" is also written into the batch formulas of toolSheetXml, so renaming
  // that sheet here alone would break them.
  return part("<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kOfficeRel) +
              "\"><sheets><sheet name=\"Original\" sheetId=\"1\" r:id=\"rId1\"/>"
              "<sheet name=\"Optimized\" sheetId=\"2\" r:id=\"rId2\"/>"
              "<sheet name=\"Comparison\" sheetId=\"3\" r:id=\"rId3\"/></sheets></workbook>");
}

std::string contentTypesXml() {
  std::string o = "<Types xmlns=\"" + std::string(kTypesNs) + "\">";
  o += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
  o += "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  o += "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  // Worksheets need their own content type, since the default for "xml" above is only the generic
  // one.
  for (int i = 1; i <= 3; ++i) {
    o += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
         ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  o += "<Override PartName=\"/xl/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  return part(o + "</Types>");
}

std::string stylesXml() {
  // Fonts, fills, borders and cell formats are referred to by zero-based position, so new entries
  // belong at the end of their list, with its count raised. Number formats go by explicit id
  // instead, and custom ones start at 164 because lower ids are reserved for built-in formats.
  std::string o = "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
  // 167: a literal "%" after a value that is already a percentage.
  o += "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.0000\"/>"
       "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/>"
       "<numFmt numFmtId=\"166\" formatCode=\"[Green]#,##0.0000;[Red]\\-#,##0.0000;0\"/>"
       "<numFmt numFmtId=\"167\" formatCode=\"[Green]0.0&quot;%&quot;;[Red]\\-0.0&quot;%&quot;;0\"/></numFmts>";
  const auto font = [](bool bold, std::string_view color) {
    std::string f = "<font>";
    if (bold) f += "<b/>";
    f += "<sz val=\"11\"/>";
    if (!color.empty()) f += "<color rgb=\"" + std::string(color) + "\"/>";
    return f + "<name val=\"Calibri\"/></font>";
  };
  // Positions: 0 plain, 1 bold white, 2 bold dark blue, 3 green, 4 red.
  o += "<fonts count=\"5\">" + font(false, "") + font(true, "FFFFFFFF") + font(true, "FF1E3A5F") +
       font(false, "FF008000") + font(false, "FFCC0000") + "</fonts>";
  const auto solid = [](std::string_view c) {
    return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + std::string(c) + "\"/></patternFill></fill>";
  };
  // Spreadsheets reserve the first two fills for "none" and "gray125", so the solid colours start
  // at index 2.
  o += "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill>" +
       solid("FF1E3A5F") + solid("FFDBEAFE") + solid("FFFDE8D8") + "</fills>";
  std::string thin;
  // The schema fixes the order of the sides, with the diagonal last.
  for (const char* side : {"left", "right", "top", "bottom"}) {
    thin += std::string("<") + side + " style=\"thin\"><color rgb=\"FFBFBFBF\"/></" + side + ">";
  }
  o += "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border><border>" + thin +
       "<diagonal/></border></borders>";
  o += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  const auto xf = [](int fmt, int font, int fill, int border, std::string_view applied) {
    return "<xf numFmtId=\"" + std::to_string(fmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
           std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\"" + std::string(applied) + "/>";
  };
  // A cell's s attribute is a position in this list, so its order must agree with the style
  // numbers passed to RowWriter.
  o += "<cellXfs count=\"10\">";
  o += xf(0, 0, 0, 0, "");
  o += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" applyFont=\"1\" applyFill=\"1\" "
       "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\" "
       "wrapText=\"1\"/></xf>";
  o += xf(0, 2, 3, 1, " applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"");
  o += xf(0, 2, 4, 1, " applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"");
  o += xf(0, 0, 0, 1, " applyBorder=\"1\"");
  o += xf(164, 0, 0, 1, " applyNumberFormat=\"1\" applyBorder=\"1\"");
  o += xf(165, 0, 0, 1, " applyNumberFormat=\"1\" applyBorder=\"1\"");
  // This format and the next colour by sign through the number format alone: positive green,
  // negative red with a minus, zero a plain 0.
  o += xf(166, 0, 0, 1, " applyNumberFormat=\"1\" applyBorder=\"1\"");
  o += xf(167, 0, 0, 1, " applyNumberFormat=\"1\" applyBorder=\"1\"");
  o += xf(0, 2, 0, 1, " applyFont=\"1\" applyBorder=\"1\"");
  o += "</cellXfs>";
  return part(o + "</styleSheet>");
}

// ---- cells ----------------------------------------------------------------------

namespace xlsx {

// Each call uses up a column, so a cell writer must call it exactly once per cell.
std::string RowWriter::ref() { return cellRef(col_++, row_); }

// The string is stored inside the cell, so the package needs no shared strings part. A negative
// style leaves out the s attribute, and the cell then takes format 0.
void RowWriter::text(std::string_view t, int style) {
  cells_ += "<c r=\"" + ref() + "\"";
  if (style >= 0) cells_ += " s=\"" + std::to_string(style) + "\"";
  cells_ += " t=\"inlineStr\"><is><t>" + xmlText(t) + "</t></is></c>";
}

// A numeric cell cannot hold NaN or infinity, so either is written as 0.
void RowWriter::number(double v, int style) {
  cells_ += "<c r=\"" + ref() + "\" s=\"" + std::to_string(style) + "\"><v>" +
            jsNumberToString(std::isfinite(v) ? v : 0.0) + "</v></c>";
}

// The formula is passed without a leading "=". No cached result is stored with it, so the value
// appears only once a spreadsheet program calculates the sheet.
void RowWriter::formula(std::string_view f, int style) {
  cells_ += "<c r=\"" + ref() + "\" s=\"" + std::to_string(style) + "\"><f>" + xmlText(f) + "</f></c>";
}

// The dash is text and takes kText, not the numeric style passed in. It still fills the cell, so
// later columns stay in place.
void RowWriter::numberOrDash(const std::optional<double>& v, int style) {
  if (v) {
    number(*v, style);
  } else {
    text("—", kText);
  }
}

// Without customHeight the given height would not be treated as fixed.
std::string RowWriter::xml(bool tall) const {
  return "<row r=\"" + std::to_string(row_) + "\"" + (tall ? " ht=\"26\" customHeight=\"1\"" : "") + ">" + cells_ +
         "</row>";
}

// The views may be empty, but cols needs at least one entry, as the schema does not allow an empty
// cols element.
std::string sheetXml(std::string_view sheetViews, std::string_view cols, std::string_view rows) {
  // The schema's order: sheetViews, cols, sheetData.
  return part("<worksheet xmlns=\"" + std::string(kMainNs) + "\">" + std::string(sheetViews) + "<cols>" +
              std::string(cols) + "</cols><sheetData>" + std::string(rows) + "</sheetData></worksheet>");
}

// min and max count from 1 and are inclusive, unlike the zero-based index of columnLetters.
std::string colXml(int min, int max, std::string_view width) {
  return "<col min=\"" + std::to_string(min) + "\" max=\"" + std::to_string(max) + "\" width=\"" +
         std::string(width) + "\" customWidth=\"1\"/>";
}

}  // namespace xlsx

// ---- tool sheets ----------------------------------------------------------------

std::string toolSheetXml(const std::vector<ToolEntry>& tools, const CostOverrideMap& costs,
                         std::string_view totalLabel) {
  using namespace xlsx;
  // Row 1 holds the titles, the tools start at row 2 and the total follows directly. Formulas
  // address columns by letter: K time, L edges, M insert cost, N tool life, O unit, P cost per
  // part, Q inserts. Titles, the order of the writes and these letters must change together.
  std::string rows;
  RowWriter head(1);
  for (const char* h : {"T-Code", "Description", "Speed (RPM)", "Speed (m/min)", "Feed (mm/rev)", "Feed (mm/min)",
                        "X min (Ø)", "X max (Ø)", "Z min", "Z max", "Est. Time (min)", "Edges/Insert", "Cost/Insert",
                        "Tool Life", "Tool Life Unit", "Cost/Part", "Inserts Needed (Batch)", "Batch Tooling Cost"}) {
    head.text(h, kHeader);
  }
  rows += head.xml(true);

  int r = 2;
  for (const ToolEntry& t : tools) {
    // Costs are looked up by tool code, so entries sharing a code share their costs. A tool
    // without an entry gets a default CostOverride.
    const auto it = costs.find(t.toolCode);
    const CostOverride cost = it != costs.end() ? it->second : CostOverride{};
    const std::string n = std::to_string(r);
    RowWriter w(r);
    w.text(t.toolCode, kText);
    w.text(t.description, kText);
    // The speed column follows the tool alone: its G97 speed when it has one.
    if (t.speedG97) {
      w.number(t.speedG97->max, kNumber);
    } else {
      w.text("—", kText);
    }
    // Absent values in these columns are written as 0, unlike the dash in the RPM column. Speeds
    // use the range's max, feeds its min.
    w.number(t.speedG96 ? t.speedG96->max : 0, kNumber);
    w.number(t.feedG99 ? t.feedG99->min : 0, kNumber);
    w.number(t.feedG98 ? t.feedG98->min : 0, kNumber);
    // The order of this list fills columns G to K. A tool without a time counts as 0 in the total.
    for (const auto& v : {t.rangeMinX, t.rangeMaxX, t.rangeMinZ, t.rangeMaxZ, t.estTimeMinutes}) {
      w.number(v.value_or(0), kNumber);
    }
    // An unknown cost leaves a blank cell, so it cannot be mistaken for a cost of 0.
    const auto optNumber = [&](const std::optional<double>& v, int style) {
      if (v) {
        w.number(*v, style);
      } else {
        w.empty();
      }
    };
    optNumber(cost.numEdges, kNumber);
    optNumber(cost.costPerInsert, kMoney);
    optNumber(cost.toolLifePerEdge, kNumber);
    // The word written here is what the formula in column Q compares with, so "parts" must be
    // spelled the same in both.
    const bool minutes = cost.toolLifeUnit == setupsheet::ToolLifeUnit::Minutes;
    w.text(minutes ? "minutes" : "parts", kText);
    // The formulas divide by L and N and multiply by M, so all three must be present; otherwise P,
    // Q and R stay blank.
    if (cost.numEdges && cost.costPerInsert && cost.toolLifePerEdge) {
      // An insert costing 12 with 4 edges costs 3 per edge. With an edge life of 20 minutes and 2
      // minutes per part, that is 3*2/20 = 0.3 per part; with a life of 100 parts it is 0.03.
      w.formula(minutes ? "M" + n + "/L" + n + "*K" + n + "/N" + n : "M" + n + "/L" + n + "/N" + n, kMoney);
      // Edges are rounded up first, then inserts. For 250 parts, 4 edges and a life of 100 parts,
      // 2.5 becomes 3 edges and 0.75 becomes 1 insert. At 2 minutes per part and a life of 20
      // minutes, 25 edges give 6.25, so 7 inserts. The batch size is read from B1 of the
      // Comparison sheet, so editing it there updates the result.
      w.formula("IF(O" + n + "=\"parts\",CEILING(CEILING(Comparison!$B$1/N" + n + ",1)/L" + n +
                    ",1),CEILING(CEILING(K" + n + "*Comparison!$B$1/N" + n + ",1)/L" + n + ",1))",
                kNumber);
      // Whole inserts are charged, including unused edges: 7 inserts at 12 cost 84.
      w.formula("Q" + n + "*M" + n, kMoney);
    } else {
      w.empty();
      w.empty();
      w.empty();
    }
    rows += w.xml();
    ++r;
  }

  // Without tools the total row is row 2 itself, and 'SUM(K2:K1)' would sum
  // its own cell (a circular reference spreadsheets flag as an error): the
  // empty sums are written as 0.
  const std::string last = std::to_string(r - 1);
  // After the loop r is the first free row, so last is the final tool row: three tools leave r at
  // 5 and give SUM(K2:K4).
  const auto sum = [&](RowWriter& w, const char* col) {
    if (tools.empty()) {
      w.number(0, kTotal);
    } else {
      w.formula(std::string("SUM(") + col + "2:" + col + last + ")", kTotal);
    }
  };
  RowWriter total(r);
  total.text("TOTAL", kTotal);
  total.text(totalLabel, kTotal);
  // Eight blanks cover C to J, so the next cell is K; the four after it cover L to O and lead to
  // P. Adding a column means adjusting these counts.
  for (int i = 0; i < 8; ++i) total.empty();
  sum(total, "K");
  for (int i = 0; i < 4; ++i) total.empty();
  sum(total, "P");
  total.empty();
  total.empty();
  rows += total.xml();

  // Freezes the title row, so scrolling starts at A2.
  const std::string views =
      "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
      "state=\"frozen\"/></sheetView></sheetViews>";
  // The ranges cover columns 1 to 18, one for each title in the header.
  const std::string cols = colXml(1, 1, "10") + colXml(2, 2, "26") + colXml(3, 11, "12") + colXml(12, 18, "15");
  return sheetXml(views, cols, rows);
}

}  // namespace velquor::reports

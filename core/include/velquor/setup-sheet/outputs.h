// What the setup sheet window shows and writes: the value texts of a tool
// row, the tool path drawing, the printout and the XLS workbook.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velquor/base/json.h"
#include "velquor/interpreter/machine_config.h"
#include "velquor/interpreter/move.h"
#include "velquor/sync/sync.h"
#include "velquor/setup-sheet/setup_sheet.h"

namespace velquor::setupsheet {

// The print page rule of every printout.
std::string printPageCss(bool landscape);

// Whole numbers as they are, others with 1 decimal (extents).
std::string formatSheetNumber(double v);
// A range of the program's own numbers in shortest form: "0.25", "0.1 – 0.25".
std::string formatValueRange(const ValueRange& r);
// A pair of extents: "—" when either is unknown, one value when equal.
std::string formatExtents(const std::optional<double>& lo, const std::optional<double>& hi);
// '2026-12-14' as '14. 12. 2026'; a value that is not a calendar date stays.
std::string formatSheetDate(std::string_view isoDate);

// The value texts of one tool row, shared by the window and both documents;
// "" where a cell shows nothing and "—" where a value is unknown.
struct RowTexts {
  std::string speedRpm;  // G97 range, "" when none
  std::string speedVc;   // G96 range
  std::string feedRev;   // G99 range
  std::string feedMin;   // G98 range
  std::string maxRpm;    // g50S or "—"
  std::string xRange;    // diameters, "—" when unknown
  std::string zRange;
  std::string spindleDir;  // or "—"
  std::string estTime;     // formatMinutes or "—"
  std::string numEdges;    // as stored or "—"
  std::string costPerInsert;
  std::string toolLife;     // value, blank, unit word ("parts", "minutes") or "—"
  std::string costPerPart;  // 4 decimals or "—"
};
RowTexts rowTexts(const ToolEntry& tool, const CostOverride& cost);
base::Json rowTextsToJson(const RowTexts& r);

// The drawing of the cutting moves of one or both channels; "" when there is
// nothing to draw. `merged` draws each run of straight moves of one colour as
// one path of separate round-capped pieces (the same picture in far fewer
// elements: the window's own drawing); else every move is an element.
std::string toolpathSvg(const interpreter::MoveList& movesK1, const interpreter::MoveList& movesK2, const interpreter::ChannelTransform& k1t,
                        const interpreter::ChannelTransform& k2t, bool isDual, double width = 900, double height = 260,
                        bool light = false, bool merged = false);

// The main window's hand-over as the setup sheet reads it.
struct Handover {
  std::string rawK1;
  std::string rawK2;
  interpreter::MoveList movesK1;
  interpreter::MoveList movesK2;
  bool isDual = false;
  interpreter::ChannelTransform k1t;
  interpreter::ChannelTransform k2t;
  std::vector<sync::SyncPoint> syncPoints;
  bool isOptimizeMode = false;      // false when absent
  bool isCostAnalysisMode = false;  // false when absent
  // The control the texts are written for: "dialect" and
  // "mitsubishiGCodeList", Fanuc and list 3 when absent.
  ProgramDialect dialect;
};
// Throws std::invalid_argument when a field is missing or of the wrong type
// (the window then keeps what it shows).
Handover handoverFromJson(const base::Json& j);

// The hand-over apart from its move lists, as the report figures read it
// beside the pipeline's held moves.
struct HandoverFields {
  std::string rawK1;
  std::string rawK2;
  bool isDual = false;
  interpreter::ChannelTransform k1t;
  interpreter::ChannelTransform k2t;
  std::vector<sync::SyncPoint> syncPoints;
  bool isOptimizeMode = false;
  bool isCostAnalysisMode = false;
  ProgramDialect dialect;
};
// Reads {rawK1, rawK2, isDual, k1t, k2t, syncPoints, isOptimizeMode,
// isCostAnalysisMode, dialect, mitsubishiGCodeList} by the same reader as
// handoverFromJson, but every field may be left out or null: a missing text
// is empty, a missing flag false, a missing transform the identity; a field
// of the wrong type throws std::invalid_argument.
HandoverFields handoverFieldsFromJson(const base::Json& j);
// The optional "dialect" and "mitsubishiGCodeList" of a hand-over record.
ProgramDialect dialectFields(const base::Json& j);
// The same from the hand-over's JSON text (read without a general JSON tree
// where it can be); also throws when the text is not JSON.
Handover handoverFromText(std::string_view text);

// What the window derives from a hand-over text in one call, so the moves
// cross into the core once: the setup data and the on-screen drawing.
struct SheetView {
  SetupSheetData data;
  std::string svg;  // dark, 900 x 260
  bool isOptimizeMode = false;
  bool isCostAnalysisMode = false;
};
SheetView setupSheetView(std::string_view handoverText);
SheetView setupSheetView(const Handover& h);
base::Json sheetViewToJson(const SheetView& v);

// The printout and the XLS workbook of the window's state, one JSON record:
//   input: the hand-over {rawK1, rawK2, movesK1, movesK2, isDual, k1t, k2t,
//          syncPoints, isOptimizeMode, isCostAnalysisMode}, or its JSON text
//   header: {program, date, operator, stock, notes}
//   columns: the column flags (merged over their defaults)
//   overrides: row key -> {field -> text}; costOverrides: the stored map
//   hidden: row keys; manualRows: [{id, channelKey, toolCode, ..., coolant}]
//   channelTitles: [channel 1, channel 2]; includeDrawing; landscape
// Throws std::invalid_argument on a record it cannot read.
std::string setupSheetPrintout(const base::Json& state);
std::string setupSheetXls(const base::Json& state);
// "setup-sheet-" + program (or "program") + ".xls".
std::string setupSheetXlsName(std::string_view program);

}  // namespace velquor::setupsheet

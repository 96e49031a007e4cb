/*
 * Tests the workbook writer from the bytes up: the ZIP container, Base64 and cell texts first,
 * then the XML of the sheets, then the whole export from JSON arguments. expectArchive walks an
 * archive record by record and compares it with the entries it was built from, taking checksums
 * from zlib so that the writer's own CRC is not its own judge. workbookInput supplies one report
 * that the archive test and the comparison sheet test share; the latter fills in the optional
 * blocks step by step. The sheet tests search for literal XML fragments, so attribute order, style
 * numbers and cell addresses are all pinned by them.
 */
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velquor/reports/xlsx.h"
#include "tool_diff_fixture.h"

using velquor::base::Json;

namespace velquor::reports {
namespace {

using setupsheet::CostOverride;
using setupsheet::CostOverrideMap;
using setupsheet::ToolEntry;
using setupsheet::ToolLifeUnit;
using setupsheet::ValueRange;

// Little-endian read: the bytes 50 4B give 0x4B50. The cast through unsigned char matters where
// char is signed, because a byte such as FF would otherwise widen to -1 and set all the upper
// bits. Both bytes must lie inside the string, as the index is not checked.
std::uint32_t u16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

// The inner call with Z_NULL returns zlib's start value, and the outer one runs it over the data.
// Empty data therefore gives 0, the same value the StoredZip test expects from zipCrc32.
std::uint32_t zlibCrc(const std::string& d) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(d.data()), static_cast<uInt>(d.size())));
}

// Walks the archive as a reader would and checks every record against the
// entries it was made from.
void expectArchive(const std::string& zip, const std::vector<ZipEntry>& entries) {
  // Position of the record being read. It advances by the lengths of the entries and not by those
  // in the archive, so a record of the wrong size makes the next signature check miss.
  std::size_t at = 0;
  std::vector<std::uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    SCOPED_TRACE(e.name);
    offsets.push_back(static_cast<std::uint32_t>(at));
    // Asserted, not just expected: without the signature the offsets below would read unrelated
    // bytes and bury the real failure. An assert leaves this function only, so the calling test
    // goes on.
    ASSERT_EQ(u32(zip, at), 0x04034B50U);
    EXPECT_EQ(u16(zip, at + 4), 20U);
    for (std::size_t f = 6; f < 14; f += 2) EXPECT_EQ(u16(zip, at + f), 0U);  // flags, method, time, date
    EXPECT_EQ(u32(zip, at + 14), zlibCrc(e.data));
    // Compressed and plain size are equal because method 0 stores the data as it is.
    EXPECT_EQ(u32(zip, at + 18), e.data.size());
    EXPECT_EQ(u32(zip, at + 22), e.data.size());
    EXPECT_EQ(u16(zip, at + 26), e.name.size());
    // No extra field, which is why the data starts right after the name at 30 + name length.
    EXPECT_EQ(u16(zip, at + 28), 0U);
    EXPECT_EQ(zip.substr(at + 30, e.name.size()), e.name);
    EXPECT_EQ(zip.substr(at + 30 + e.name.size(), e.data.size()), e.data);
    // 30 is the fixed part of a local header. The entry "a.txt" with "hello" takes 30 + 5 + 5 = 40
    // bytes, so the second header starts at offset 40.
    at += 30 + e.name.size() + e.data.size();
  }
  const std::size_t centralStart = at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    SCOPED_TRACE("central " + e.name);
    ASSERT_EQ(u32(zip, at), 0x02014B50U);
    EXPECT_EQ(u16(zip, at + 4), 20U);
    EXPECT_EQ(u16(zip, at + 6), 20U);
    for (std::size_t f = 8; f < 16; f += 2) EXPECT_EQ(u16(zip, at + f), 0U);
    EXPECT_EQ(u32(zip, at + 16), zlibCrc(e.data));
    EXPECT_EQ(u32(zip, at + 20), e.data.size());
    EXPECT_EQ(u32(zip, at + 24), e.data.size());
    EXPECT_EQ(u16(zip, at + 28), e.name.size());
    // Extra field length, comment length, disk number and internal attributes. With the first two
    // at zero a central record is exactly 46 bytes plus its name, as the step at the end of the
    // loop assumes.
    for (std::size_t f = 30; f < 38; f += 2) EXPECT_EQ(u16(zip, at + f), 0U);
    EXPECT_EQ(u32(zip, at + 38), 0U);
    // Points back to the local header of the same entry, at the offset noted in the first pass.
    // Readers find the data through this field, so the two lists must keep the same order.
    EXPECT_EQ(u32(zip, at + 42), offsets[i]);
    EXPECT_EQ(zip.substr(at + 46, e.name.size()), e.name);
    at += 46 + e.name.size();
  }
  // The end record is 22 bytes when it has no comment. Checking the size first also guarantees
  // that the reads below stay inside the string.
  ASSERT_EQ(zip.size(), at + 22);
  EXPECT_EQ(u32(zip, at), 0x06054B50U);
  EXPECT_EQ(u16(zip, at + 4), 0U);
  EXPECT_EQ(u16(zip, at + 6), 0U);
  EXPECT_EQ(u16(zip, at + 8), entries.size());
  EXPECT_EQ(u16(zip, at + 10), entries.size());
  // Here at still stands on the end record, so the difference is the length of the central
  // directory alone.
  EXPECT_EQ(u32(zip, at + 12), at - centralStart);
  EXPECT_EQ(u32(zip, at + 16), centralStart);
  EXPECT_EQ(u16(zip, at + 20), 0U);
}

TEST(StoredZip, RecordsMatchAnIndependentCrc) {
  std::string binary;
  // 37 is odd, so i * 37 runs through all 256 byte values before it repeats. The 1000 bytes thus
  // include NUL, line ends and bytes above 7F, which a text-minded writer would mangle.
  for (int i = 0; i < 1000; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  const std::vector<ZipEntry> entries = {{"a.txt", "hello"}, {"empty", ""}, {"dir/bin", binary}, {"ü.xml", "<x/>"}};
  expectArchive(storedZip(entries), entries);
  EXPECT_EQ(zipCrc32(""), 0U);
  // The widely published check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(zipCrc32("123456789"), 0xCBF43926U);
}

TEST(Base64, StandardAlphabetAndPadding) {
  // Covers one, two and no leftover bytes, hence two, one and no padding signs. The last input
  // needs its explicit length 3, since its NUL would otherwise end the literal; it also reaches
  // the slash of the alphabet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base64Encode(in), out) << out;
}

TEST(Cells, ReferencesAndTexts) {
  // Column letters have no zero digit, so the borders are where a plain base 26 conversion goes
  // wrong: 26 columns with one letter end at index 25, and 26 + 676 = 702 columns with up to two
  // letters end at 701.
  const std::vector<std::pair<int, std::string>> cols = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [i, s] : cols) EXPECT_EQ(columnLetters(i), s) << i;
  // The column counts from 0 and the row from 1: index 17 is R, while 12 is taken as it stands.
  EXPECT_EQ(cellRef(17, 12), "R12");
  EXPECT_EQ(xmlText("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d&quot;e'");
  // Form feed, NUL, ESC, U+FFFE, U+FFFF go; TAB, LF, CR and other text stay.
  EXPECT_EQ(xmlText(std::string("x\f\x1b\t\n\r", 6) + std::string(1, '\0') + "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBDØ"),
            "x\t\n\r\xEF\xBF\xBDØ");
}

TEST(FileName, CountsCharactersAsThePage) {
  // One underscore stands for each UTF-16 unit that is replaced, not for each byte: Ø has two
  // bytes but gives one, and the emoji has four bytes and gives two. Hyphen and underscore stay,
  // while a dot is replaced.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"O1234", "O1234"}, {"A B/C", "A_B_C"}, {"Ø1", "_1"}, {"a-b_c.d", "a-b_c_d"}, {"😀x", "__x"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(optimizeReportFileName(in), out + "_optimize_report.xlsx") << in;
}

ToolEntry tool(std::string code) {
  ToolEntry t;
  t.toolCode = std::move(code);
  t.estTimeMinutes = 1.5;
  return t;
}

// Three tools for three cases: tool life in parts, tool life in minutes, and a missing price. They
// land in rows 2 to 4 under the header, so the total is in row 5.
TEST(ToolSheet, RowsFormulasAndTotals) {
  ToolEntry a = tool("T0101");
  a.description = "CNMG & <R0.8>";
  a.speedG97 = ValueRange{1200, 1500};
  a.speedG96 = ValueRange{180, 200};
  ToolEntry b = tool("T0202");
  ToolEntry c = tool("T0303");
  CostOverrideMap costs;
  // No unit is given, and the sheet then takes the life as parts: 12.5 / 4 / 100 = 0.03125 per
  // part in P2.
  costs["T0101"] = CostOverride{4, 12.5, 100, std::nullopt};
  costs["T0202"] = CostOverride{0, 3, 15, ToolLifeUnit::Minutes};  // 0 edges count as present
  costs["T0303"] = CostOverride{4, std::nullopt, 100, std::nullopt};
  const std::string x = toolSheetXml({a, b, c}, costs, "P1 (Original)");

  EXPECT_NE(x.find("<c r=\"B2\" s=\"4\" t=\"inlineStr\"><is><t>CNMG &amp; &lt;R0.8&gt;</t></is></c>"), std::string::npos);
  // A range is written as its upper end, 1500 from 1200 to 1500 and 200 from 180 to 200, so that
  // the cell holds a number.
  EXPECT_NE(x.find("<c r=\"C2\" s=\"6\"><v>1500</v></c><c r=\"D2\" s=\"6\"><v>200</v></c>"), std::string::npos);
  EXPECT_NE(x.find("<c r=\"C3\" s=\"4\" t=\"inlineStr\"><is><t>—</t></is></c>"), std::string::npos);
  // The inner CEILING gives whole edges and the outer one whole inserts. For a quantity of 250 in
  // Comparison!B1, CEILING(250/100) is 3 edges and CEILING(3/4) is 1 insert, so R2 is 12.5. The
  // unit is tested in the formula itself, so changing O2 in the sheet switches the branch.
  EXPECT_NE(x.find("<c r=\"P2\" s=\"5\"><f>M2/L2/N2</f></c><c r=\"Q2\" s=\"6\"><f>IF(O2=&quot;parts&quot;,CEILING("
                   "CEILING(Comparison!$B$1/N2,1)/L2,1),CEILING(CEILING(K2*Comparison!$B$1/N2,1)/L2,1))</f></c>"
                   "<c r=\"R2\" s=\"5\"><f>Q2*M2</f></c>"),
            std::string::npos);
  EXPECT_NE(x.find("<c r=\"O3\" s=\"4\" t=\"inlineStr\"><is><t>minutes</t></is></c><c r=\"P3\" s=\"5\"><f>M3/L3*K3/N3</f>"),
            std::string::npos);
  // The unknown price leaves M4 an empty text cell, and the cells computed from it in P4 and Q4
  // are empty too instead of holding a formula on a missing number.
  EXPECT_NE(x.find("<c r=\"M4\" t=\"inlineStr\"><is><t></t></is></c>"), std::string::npos);
  EXPECT_NE(x.find("<c r=\"P4\" t=\"inlineStr\"><is><t></t></is></c><c r=\"Q4\" t=\"inlineStr\">"), std::string::npos);
  EXPECT_NE(x.find("<row r=\"5\"><c r=\"A5\" s=\"9\" t=\"inlineStr\"><is><t>TOTAL</t></is></c>"), std::string::npos);
  EXPECT_NE(x.find("<c r=\"K5\" s=\"9\"><f>SUM(K2:K4)</f></c>"), std::string::npos);
  EXPECT_NE(x.find("<c r=\"P5\" s=\"9\"><f>SUM(P2:P4)</f></c>"), std::string::npos);
  // The worksheet schema fixes this order of elements, and spreadsheet programs may refuse a sheet
  // that breaks it.
  EXPECT_LT(x.find("<sheetViews>"), x.find("<cols>"));
  EXPECT_LT(x.find("</cols>"), x.find("<sheetData>"));

  const std::string none = toolSheetXml({}, {}, "program (Optimized)");
  EXPECT_NE(none.find("<row r=\"2\"><c r=\"A2\" s=\"9\""), std::string::npos);
  // 'SUM(K2:K1)' in K2 would refer to itself.
  EXPECT_EQ(none.find("<f>"), std::string::npos);
  // A constant 0 takes the place of the sum when there are no rows to add.
  EXPECT_NE(none.find("<c r=\"K2\" s=\"9\"><v>0</v></c>"), std::string::npos);
  EXPECT_NE(none.find("<c r=\"P2\" s=\"9\"><v>0</v></c>"), std::string::npos);
}

// T0101 is in both tool lists and T0303 just in the original one, so its diff has no optimized
// time. The totals fit together: 2.0 - 1.5 = 0.5, which is 25 % of 2.0.
OptimizeReportXlsxInput workbookInput() {
  OptimizeReportXlsxInput in;
  in.name = "O1";
  in.originalTools = {tool("T0101"), tool("T0303")};
  in.optimizedTools = {tool("T0101")};
  in.quantity = 1;
  const ToolDiff same = toolDiff("T0101", true, 1.5, 1.0, 0.03, std::nullopt, -0.5, std::nullopt);
  const ToolDiff removed = toolDiff("T0303", false, 0.5, std::nullopt, std::nullopt, std::nullopt, {}, {});
  in.comparison = {{same, removed}, 2.0, 1.5, 0.5, 25, 0.03, std::nullopt, std::nullopt, std::nullopt};
  return in;
}

TEST(Workbook, ArchiveHoldsThePartsInOrder) {
  const OptimizeReportXlsxInput in = workbookInput();
  // The expected list calls the part functions directly. This test therefore pins the names, the
  // order and the container, while the content of the sheets is left to the tests around it.
  const std::vector<ZipEntry> entries = {
      {"_rels/.rels", packageRelsXml()},
      {"xl/_rels/workbook.xml.rels", workbookRelsXml()},
      {"xl/styles.xml", stylesXml()},
      {"xl/workbook.xml", workbookXml()},
      {"xl/worksheets/sheet1.xml", toolSheetXml(in.originalTools, {}, "O1 (Original)")},
      {"xl/worksheets/sheet2.xml", toolSheetXml(in.optimizedTools, {}, "O1 (Optimized)")},
      {"xl/worksheets/sheet3.xml", comparisonSheetXml(in)},
      {"[Content_Types].xml", contentTypesXml()}};
  expectArchive(optimizeReportXlsx(in), entries);
  // rfind with position 0 can match just at the start, so this is a starts-with check without a
  // search through the whole part.
  for (const ZipEntry& e : entries) EXPECT_EQ(e.data.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0U);
  // The sections are positive, negative and zero. The percent sign is quoted to keep it plain
  // text: a bare one would multiply by 100, which the formula in column E has already done.
  EXPECT_NE(stylesXml().find("formatCode=\"[Green]0.0&quot;%&quot;;[Red]\\-0.0&quot;%&quot;;0\""), std::string::npos);
}

TEST(Workbook, ComparisonSheetBlocks) {
  OptimizeReportXlsxInput in = workbookInput();
  const std::string plain = comparisonSheetXml(in);
  // The tool sheets read the quantity from this cell as Comparison!$B$1, so it can't move without
  // their formulas.
  EXPECT_NE(plain.find("<c r=\"B1\" s=\"6\"><v>1</v></c>"), std::string::npos);
  // The IF keeps an original value of 0 from causing a division by zero and leaves the cell blank
  // instead.
  EXPECT_NE(plain.find("<c r=\"D4\" s=\"7\"><f>ROUND(B4-C4,4)</f></c><c r=\"E4\" s=\"8\"><f>IF(B4&gt;0,(B4-C4)/B4*100,&quot;&quot;)</f>"),
            std::string::npos);
  // One cost sum unknown: dash and no saving formulas.
  EXPECT_NE(plain.find("<c r=\"C5\" s=\"4\" t=\"inlineStr\"><is><t>—</t></is></c><c r=\"D5\" t=\"inlineStr\">"),
            std::string::npos);
  EXPECT_NE(plain.find("<c r=\"D10\" s=\"7\"><f>ROUND(B10-C10,4)</f></c>"), std::string::npos);
  EXPECT_NE(plain.find("<c r=\"D11\" s=\"4\" t=\"inlineStr\"><is><t>—</t></is></c>"), std::string::npos);
  EXPECT_NE(plain.find("<t>Removed</t>"), std::string::npos);
  // Without the optional blocks the sheet ends with the second diff in row 11.
  EXPECT_EQ(plain.find("<row r=\"12\""), std::string::npos);

  in.changeLog = std::vector<ChangeLogEntry>{{"T0101", {"a", "b"}}};
  in.breakdownOrig = TimeBreakdown{1, 0.5, 0.3, 0.2, 2};
  in.breakdownOpt = TimeBreakdown{0.8, 0.4, 0.2, 0.1, 1.5};
  in.energy = EnergyEstimate{5, 0.2, 0.1, 0.1, 50, 2, 1, std::nullopt};
  in.breakEven = BreakEven{BreakEvenCase::SameCost, 2, 2, 0, 60, false, "Both"};
  const std::string full = comparisonSheetXml(in);
  // Rows 11 diffs end, 12 empty, 13 title, 14 header, 15 entry; 16 empty, 17-23 breakdown;
  // 24 empty, 25-29 energy (batch row: saved unknown gives 0); 30 empty, 31-35 break-even.
  const std::vector<std::string> cells = {
      "<c r=\"A13\" s=\"2\" t=\"inlineStr\"><is><t>TEXT CHANGELOG</t>",
      "<c r=\"B15\" s=\"4\" t=\"inlineStr\"><is><t>a; b</t>",
      "<c r=\"A17\" s=\"2\" t=\"inlineStr\"><is><t>CYCLE TIME BREAKDOWN (minutes)</t>",
      "<c r=\"A23\" s=\"9\" t=\"inlineStr\"><is><t>TOTAL</t></is></c><c r=\"B23\" s=\"6\"><v>2</v></c>"
      "<c r=\"C23\" s=\"6\"><v>1.5</v></c><c r=\"D23\" s=\"7\"><f>ROUND(B23-C23,4)</f></c>",
      "<c r=\"A27\" s=\"4\" t=\"inlineStr\"><is><t>Machine power (kW)</t></is></c><c r=\"B27\" s=\"6\"><v>5</v>",
      "<c r=\"A29\" s=\"4\" t=\"inlineStr\"><is><t>Energy for batch (kWh)</t></is></c><c r=\"B29\" s=\"6\"><v>2</v>"
      "</c><c r=\"C29\" s=\"6\"><v>1</v></c><c r=\"D29\" s=\"7\"><v>0</v></c>",
      "<c r=\"A31\" s=\"2\" t=\"inlineStr\"><is><t>BREAK-EVEN ANALYSIS</t>",
      "<c r=\"A33\" s=\"4\" t=\"inlineStr\"><is><t>Machine hourly rate: 60.00 €/hr</t></is></c>"
      "<c r=\"B33\" s=\"4\" t=\"inlineStr\"><is><t></t></is></c>",
      "<row r=\"35\"><c r=\"A35\" s=\"4\" t=\"inlineStr\"><is><t>Both</t></is></c></row></sheetData>"};
  // The fragments carry their cell addresses, so they also prove how many rows each block and gap
  // takes.
  for (const std::string& c : cells) EXPECT_NE(full.find(c), std::string::npos) << c;

  // An empty change log and a break-even without data drop the whole block, title included, and
  // don't leave an empty table.
  in.changeLog = std::vector<ChangeLogEntry>{};
  in.breakEven->breakEvenCase = BreakEvenCase::NoData;
  const std::string without = comparisonSheetXml(in);
  EXPECT_EQ(without.find("TEXT CHANGELOG"), std::string::npos);
  EXPECT_EQ(without.find("BREAK-EVEN"), std::string::npos);
}

TEST(Workbook, ExportAnswersNameAndBase64) {
  const Json args = Json::parse(R"(["A B/C", [{"toolCode": "T0101"}], [], {}, {}, {"toolDiffs": []}, 1, ""])");
  const Json out = buildOptimizeReportXlsx(args);
  EXPECT_EQ(out["fileName"], "A_B_C_optimize_report.xlsx");
  // Just the start is compared. It comes from the first local header, whose signature and leading
  // fields are the same whatever the sheets contain.
  EXPECT_EQ(out["contentBase64"].get<std::string>().rfind("UEsDBBQAAAAAAAAAAAA", 0), 0U);
}

}  // namespace
}  // namespace velquor::reports

// Cell and row writers shared by the workbook's sheets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquor::reports::xlsx {

// One row being written: cells are appended left to right from column A.
class RowWriter {
 public:
  explicit RowWriter(int row) : row_(row) {}
  int row() const { return row_; }
  // Style -1 writes no `s` attribute.
  void text(std::string_view t, int style);
  void empty() { text("", -1); }
  void number(double v, int style);
  void formula(std::string_view f, int style);
  // A number, or the dash with the text style when unknown.
  void numberOrDash(const std::optional<double>& v, int style);
  void skip() { ++col_; }
  // The row element; `tall` gives the header rows their height.
  std::string xml(bool tall = false) const;

 private:
  std::string ref();
  int row_;
  int col_ = 0;
  std::string cells_;
};

constexpr int kHeader = 1;
constexpr int kTitle = 2;
constexpr int kText = 4;
constexpr int kMoney = 5;
constexpr int kNumber = 6;
constexpr int kSaving = 7;
constexpr int kPercent = 8;
constexpr int kTotal = 9;

std::string sheetXml(std::string_view sheetViews, std::string_view cols, std::string_view rows);
std::string colXml(int min, int max, std::string_view width);

}  // namespace velquor::reports::xlsx

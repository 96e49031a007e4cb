// The page a document's next printout asks for. WebKitGTK's print dialog
// takes its paper and orientation from the print operation, not from the
// document's page rule, so the document hands the rule's `size` over
// (set_print_page) and the window sets them on its next print.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands.h"

namespace velquor::shell {

enum class PageOrientation { Portrait, Landscape };

struct PrintPage {
  bool a4 = false;  // the only paper the printouts name
  std::optional<PageOrientation> orientation;
  friend bool operator==(const PrintPage&, const PrintPage&) = default;
};

// A page rule's `size` ("A4 landscape", "portrait", "a4"), keywords in any
// case and order; nullopt when it names neither A4 nor an orientation, or
// holds anything else (lengths, other papers, "auto"), so the dialog keeps
// its own choice.
std::optional<PrintPage> printPageFromSize(std::string_view size);

// The set_print_page call's {size}: ok with the page (nullopt: nothing to
// set); an error for a missing or non-text size.
struct PrintPageArg {
  bool ok = true;
  std::optional<PrintPage> page;
  std::string error;
};
PrintPageArg printPageFrom(const Json& args);

}  // namespace velquor::shell

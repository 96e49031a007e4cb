/*
 * Turns the page size text in a command's JSON arguments into a paper and orientation, matching it
 * word by word against a few keywords.
 */
#include "print_page.h"

namespace velquor::shell {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<PrintPage> printPageFromSize(std::string_view size) {
  PrintPage page;
  bool any = false;
  std::size_t i = 0;
  while (i < size.size()) {
    while (i < size.size() && isSpace(size[i])) ++i;
    std::size_t end = i;
    while (end < size.size() && !isSpace(size[end])) ++end;
    // Only trailing blanks were left.
    if (end == i) break;
    const std::string word = lower(size.substr(i, end - i));
    i = end;
    // Each kind of keyword counts once: "A4 landscape" sets both fields, while in "a4 A4" the
    // second word falls through to the refusal of the whole text.
    if (word == "a4" && !page.a4) {
      page.a4 = true;
    } else if ((word == "landscape" || word == "portrait") && !page.orientation) {
      page.orientation = word == "landscape" ? PageOrientation::Landscape : PageOrientation::Portrait;
    } else {
      return std::nullopt;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return page;
}

PrintPageArg printPageFrom(const Json& args) {
  // The type is tested before the value is read, because get<std::string> throws on any other JSON
  // type.
  if (!args.is_object() || !args.contains("size") || !args["size"].is_string())
    return {false, std::nullopt, "command set_print_page missing required key size"};
  return {true, printPageFromSize(args["size"].get<std::string>()), {}};
}

}  // namespace velquor::shell

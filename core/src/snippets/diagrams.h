// The cycle drawings of the built-in snippets, by the name the data file gives.
#pragma once

#include <string>
#include <string_view>

namespace velquor::snippets::detail {

// The SVG text of the named drawing ("G70", "CYCLE95", "radial-CYCLE84" ...);
// an unknown name is a fault of the data file and throws.
std::string builtinDiagram(std::string_view name);

}  // namespace velquor::snippets::detail

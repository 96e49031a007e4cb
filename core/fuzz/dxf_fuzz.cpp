// Fuzz target of the DXF reader: any bytes are read into a drawing or refused
// with std::invalid_argument, never anything else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "velquor/drawing/dxf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)velquor::drawing::parseDxf(text);
  } catch (const std::invalid_argument&) {
    // a refused file is an answer
  }
  return 0;
}

// Many number helper calls in one go, for the differential check against
// JavaScript and for the benchmarks, natively and in the wasm module alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor::base::detail {

// One request a line, one answer a line. Doubles travel as 16 hex digits of
// their bit pattern, texts as the hex digits of their UTF-8 bytes, so the
// exchange itself never formats or reads a number:
//   s X        String(x)                 -> text
//   f X D      x.toFixed(D)              -> text
//   r X        Math.round(x)             -> double
//   p T        parseFloat(t)             -> double
//   i R T      parseInt(t, R)            -> double
//   n T        Number(t)                 -> double
//   t T        t.trim()                  -> hex text
//   g P T      scanDecimal(t, P == 1)    -> "none" or length ":" double
// An answered double is "NaN" or its 16 hex digits; a malformed request
// answers "bad".
std::string runNumberBatch(std::string_view requests);

// Doubles of a benchmark, given as hex bit patterns a line.
std::vector<double> readHexDoubles(std::string_view lines);

// Nanoseconds per call of helper `op` ("string", "fixed", "round",
// "parseFloat") over `values`, best of `rounds` passes; `digits` is toFixed's
// argument. `sink` receives a value derived from every result so no call can
// be optimised away.
double timeNumberHelper(const std::vector<double>& values, std::string_view op, int digits, int rounds,
                        double& sink);

}  // namespace velquor::base::detail

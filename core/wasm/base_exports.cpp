// The number helpers as wasm exports, so the documents write and read numbers
// with exactly the core's rules, plus the batch form the differential check
// and the benchmarks drive.
#include <stdexcept>
#include <string>

#include "args.h"
#include "base/number_batch.h"
#include "registry.h"
#include "velquor/base/jsnum.h"

using velquor::base::Json;
using velquor::base::jsNumberToString;
using velquor::base::jsParseFloat;
using velquor::base::jsRound;
using velquor::base::jsToFixed;

namespace velquor::wasm {
namespace {

// Digits and rounds are whole JSON numbers in a small range: the number
// helpers take them as a count, never cut from a fraction.
int intArg(const Json& args, std::size_t i, int fallback) {
  const Json& v = arg(args, i);
  if (v.is_null()) return fallback;
  if (!v.is_number_integer()) throw std::invalid_argument("expected an integer");
  const auto n = v.get<long long>();
  if (n < -1000 || n > 1000) throw std::invalid_argument("integer out of range");
  return static_cast<int>(n);
}

Json jsNumberToStringExport(const Json& args) { return jsNumberToString(number(arg(args, 0))); }
Json jsToFixedExport(const Json& args) { return jsToFixed(number(arg(args, 0)), intArg(args, 1, 0)); }
Json jsRoundExport(const Json& args) { return numberResult(jsRound(number(arg(args, 0)))); }
Json jsParseFloatExport(const Json& args) { return numberResult(jsParseFloat(text(arg(args, 0)))); }
Json numberHelpersBatchExport(const Json& args) { return base::detail::runNumberBatch(text(arg(args, 0))); }

// [helper, hex values (one a line), digits, rounds] -> nanoseconds per call.
Json numberHelpersBenchExport(const Json& args) {
  const auto values = base::detail::readHexDoubles(text(arg(args, 1)));
  double sink = 0;
  const double ns = base::detail::timeNumberHelper(values, text(arg(args, 0)), intArg(args, 2, 3), intArg(args, 3, 5), sink);
  Json out = Json::object();
  out["nsPerCall"] = ns;
  out["sink"] = numberResult(sink);
  return out;
}

}  // namespace

VQ_EXPORT("jsNumberToString", jsNumberToStringExport);
VQ_EXPORT("jsToFixed", jsToFixedExport);
VQ_EXPORT("jsRound", jsRoundExport);
VQ_EXPORT("jsParseFloat", jsParseFloatExport);
VQ_EXPORT("numberHelpersBatch", numberHelpersBatchExport);
VQ_EXPORT("numberHelpersBench", numberHelpersBenchExport);

}  // namespace velquor::wasm

// Until the canned cycles are linked in, no line is taken by a cycle; their
// strong definition of dispatchCannedCycle replaces this one.
#include "interpreter/words.h"

namespace velquor {

__attribute__((weak)) bool dispatchCannedCycle(const CycleLine&, ModalState&, CycleMemory&, MoveList&,
                                               const CycleContext&) {
  return false;
}

}  // namespace velquor

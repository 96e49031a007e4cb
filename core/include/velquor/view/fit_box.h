// The view's fit box: both channels' bounds on the drawing plane.
#pragma once

#include <optional>

#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"

namespace velquor {

Bounds combinedBounds(const Bounds& k1, const ChannelTransform& t1, const std::optional<Bounds>& k2,
                      const ChannelTransform& t2);

}  // namespace velquor

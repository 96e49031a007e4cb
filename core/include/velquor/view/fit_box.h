// The view's fit box: both channels' bounds on the drawing plane.
#pragma once

#include <optional>

#include "velquor/interpreter/interpret.h"
#include "velquor/interpreter/machine_config.h"

namespace velquor::view {

interpreter::Bounds combinedBounds(const interpreter::Bounds& k1, const interpreter::ChannelTransform& t1, const std::optional<interpreter::Bounds>& k2,
                      const interpreter::ChannelTransform& t2);

}  // namespace velquor::view

// The settings of section RFFRAME: the record and its section routine.
#pragma once

namespace model {

struct RFFrameSettings {};

}  // namespace model

// The settings of section HARDWARE: the record and its section routine.
#pragma once

namespace model {

struct HardwareSettings {};

}  // namespace model

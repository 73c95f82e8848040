// The settings of section LOG: the record and its section routine.
#pragma once

namespace model {

struct LogSettings {};

}  // namespace model

// The settings of section RUNCONF: the record and its section routine.
#pragma once

namespace model {

struct RunConfSettings {};

}  // namespace model

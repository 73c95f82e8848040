// The settings of section RUN: the record and its section routine.
#pragma once

namespace model {

struct RunPageSettings {};

}  // namespace model

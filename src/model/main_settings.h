// The settings of section MAIN: the record and its section routine.
#pragma once

namespace model {

struct MainSettings {};

}  // namespace model

// The settings of section LFCONF and LFSCRIPT: the record and its section routine.
#pragma once

namespace model {

struct LFConfSettings {};

}  // namespace model

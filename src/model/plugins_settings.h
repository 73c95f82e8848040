// The settings of section PLUGINS: the record and its section routine.
#pragma once

namespace model {

struct PluginsSettings {};

}  // namespace model

// The configuration's watchers: only a section's own are told, in order, and a watch that has
// ended is never told again, even when it ends while the others are being told.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/configuration.h"

namespace {

using model::Section;

TEST(ConfigurationWatch, OnlyTheSectionsWatchersAreToldInTheirOrder) {
  model::Configuration config;
  std::string told;
  model::Observation a = config.Observe(Section::RunConf, [&] { told += "a"; });
  model::Observation b = config.Observe(Section::Hardware, [&] { told += "b"; });
  model::Observation c = config.Observe(Section::RunConf, [&] { told += "c"; });
  config.Changed(Section::RunConf);
  EXPECT_EQ(told, "ac");
}

TEST(ConfigurationWatch, AnEndedWatchIsNotTold) {
  model::Configuration config;
  std::string told;
  auto a = std::make_unique<model::Observation>(config.Observe(Section::Run, [&] { told += "a"; }));
  model::Observation b = config.Observe(Section::Run, [&] { told += "b"; });
  a.reset();
  config.Changed(Section::Run);
  EXPECT_EQ(told, "b");
  // A moved watch is ended once, by its new holder.
  model::Observation moved = std::move(b);
  config.Changed(Section::Run);
  EXPECT_EQ(told, "bb");
  moved = model::Observation();
  config.Changed(Section::Run);
  EXPECT_EQ(told, "bb");
}

// A view that goes while another shows (a window closed by a shown change) is not told after.
TEST(ConfigurationWatch, AWatchEndedWhileOthersAreToldIsNotToldAfter) {
  model::Configuration config;
  std::string told;
  std::unique_ptr<model::Observation> second;
  model::Observation first = config.Observe(Section::LFConf, [&] {
    told += "1";
    second.reset();
  });
  second =
      std::make_unique<model::Observation>(config.Observe(Section::LFConf, [&] { told += "2"; }));
  config.Changed(Section::LFConf);
  EXPECT_EQ(told, "1");
}

}  // namespace

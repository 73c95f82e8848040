/*
 * Checks how RowFileWatch groups row files into series and turns their write outcomes into log
 * lines. The series is the path up to its last '#', so each file of a series shares one episode. A
 * failure is logged once per episode and counted as one lost row, and a later write in that series
 * reports the count. Record returns true only when the watch as a whole turns failing or stops
 * failing. Finish reports what is still lost and ends the failing state, and Clear resets the
 * count.
 */
#include "run/core/row_file_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run/core/result_rows.h"

namespace {

// Builds one failed outcome carrying the errno that the log turns into its strerror text.
FileOutcome Failed(const std::string& path, int error) {
  return FileOutcome{FileWrite::Failed, path, error};
}
FileOutcome Written(const std::string& path) {
  return FileOutcome{FileWrite::Written, path, 0};
}

class RowFileWatchTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  // The watch's logger appends each line to log_, so a test reads back exactly what was said and
  // in what order.
  RowFileWatch watch_{[this](const std::string& line) { log_.push_back(line); }};
};

TEST_F(RowFileWatchTest, AFailingSeriesIsLoggedOnceAndAgainWhenItTakesRowsAgain) {
  EXPECT_TRUE(watch_.Record(
      RowFiles{Failed("/r/T_Full#000001.xml", ENOSPC), Failed("/r/T_0A#000001.xml", ENOSPC)}));
  EXPECT_TRUE(watch_.Failing());
  // Full has already failed once, so this second failure adds one more lost row but no log line,
  // and Failing stays true, so Record returns false.
  EXPECT_FALSE(watch_.Record(Failed("/r/T_Full#000001.xml", ENOSPC)));
  EXPECT_FALSE(watch_.Record(Failed("/r/T_Full#000001.xml", EFBIG)));  // same episode
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Result rows are not saved in /r/T_Full#000001.xml: No space left on device",
                      "Result rows are not saved in /r/T_0A#000001.xml: No space left on device"}));

  // The Full series takes rows again in its next file; 0A still fails.
  log_.clear();
  EXPECT_FALSE(watch_.Record(Written("/r/T_Full#000002.xml")));
  EXPECT_TRUE(watch_.Failing());
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Result rows are saved again in /r/T_Full#000002.xml (3 rows not saved)"}));
  EXPECT_FALSE(watch_.Record(Written("/r/T_Full#000002.xml")));
  EXPECT_EQ(log_.size(), 1u);

  log_.clear();
  // Only 0A's recovery is logged here, since Full's is already reported. No series is left
  // failing, so Record returns true, and the total lost is 3 + 1 = 4.
  EXPECT_TRUE(
      watch_.Record(RowFiles{Written("/r/T_Full#000002.xml"), Written("/r/T_0A#000001.xml")}));
  EXPECT_FALSE(watch_.Failing());
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Result rows are saved again in /r/T_0A#000001.xml (1 row not saved)"}));
  EXPECT_EQ(watch_.LostRows(), 4);

  // Failing again is a new episode, logged again.
  log_.clear();
  EXPECT_TRUE(watch_.Record(Failed("/r/T_0A#000001.xml", EACCES)));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Result rows are not saved in /r/T_0A#000001.xml: Permission denied"}));
}

TEST_F(RowFileWatchTest, TheStopReportsWhatIsStillLostAndANewRunStartsClean) {
  EXPECT_FALSE(watch_.Record(RowFiles{}));  // no files: nothing to say
  EXPECT_FALSE(watch_.Record(Written("/r/T_Full#000001.xml")));
  EXPECT_TRUE(log_.empty());

  // Both files split at their last '#' into the series /r/T_A#B, so they form one episode with 2
  // lost rows, reported under its first file.
  watch_.Record(Failed("/r/T_A#B#000001.xml", EACCES));  // '#' in the ID
  watch_.Record(Failed("/r/T_A#B#000002.xml", EACCES));
  log_.clear();
  watch_.Finish();
  EXPECT_EQ(log_, (std::vector<std::string>{"Result rows were still not saved at the stop in "
                                            "/r/T_A#B#000001.xml (2 rows not saved)"}));
  EXPECT_FALSE(watch_.Failing());
  EXPECT_EQ(watch_.LostRows(), 2);
  log_.clear();
  // The first Finish has already cleared the failing state, so there is nothing left to report.
  // The lost count survives until Clear.
  watch_.Finish();  // a second stop (a failed start) says nothing again
  EXPECT_TRUE(log_.empty());
  watch_.Clear();
  EXPECT_EQ(watch_.LostRows(), 0);
}

}  // namespace

// The LOG and MAIN section routines: the windows' places and sizes as the file holds them, and
// what a read leaves to the window when the file lacks a value.
#include <gtest/gtest.h>

#include <string>

#include "model/log_settings.h"
#include "model/main_settings.h"
#include "toolkit/core/ini_file.h"

namespace {

TEST(LogSettingsTest, WritesThePlaceAndSizeInTheOrderOfTheFile) {
  model::LogSettings s{.Top = 20, .Left = -5, .Width = 640, .Height = 360};
  toolkit::IniFile ini;
  EXPECT_EQ(model::LogIni(s, &ini, 1), 0);
  EXPECT_EQ(ini.Text(), "[LOG]\r\nTop=20\r\nLeft=-5\r\nWidth=640\r\nHeight=360\r\n\r\n");
}

TEST(LogSettingsTest, AValueTheFileLacksIsTheWindowsOwn) {
  struct Case {
    const char* text;
    bool placeRead, sizeRead;
    int left, top, width, height;
  };
  // The record holds the window's own place and size (100, 200, 300 x 400) before the read.
  const Case cases[] = {
      {"", false, false, 100, 200, 300, 400},
      {"[LOG]\r\nLeft=7\r\n", true, false, 7, 10, 300, 400},
      {"[LOG]\r\nTop=8\r\n", true, false, 10, 8, 300, 400},
      {"[LOG]\r\nHeight=50\r\n", false, true, 100, 200, 300, 50},
      {"[LOG]\r\nWidth=wide\r\nHeight=50\r\n", false, true, 100, 200, 300, 50},
      {"[LOG]\r\nTop=1\r\nLeft=2\r\nWidth=3\r\nHeight=4\r\n", true, true, 2, 1, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    toolkit::IniFile ini;
    ini.SetText(c.text);
    model::LogSettings s{.Top = 200, .Left = 100, .Width = 300, .Height = 400};
    // Each read says afresh what it found.
    s.PlaceRead = s.SizeRead = true;
    EXPECT_EQ(model::LogIni(s, &ini, 2), 0);
    EXPECT_EQ(s.PlaceRead, c.placeRead);
    EXPECT_EQ(s.SizeRead, c.sizeRead);
    EXPECT_EQ(s.Left, c.left);
    EXPECT_EQ(s.Top, c.top);
    EXPECT_EQ(s.Width, c.width);
    EXPECT_EQ(s.Height, c.height);
  }
}

TEST(MainSettingsTest, WritesAndReadsTheSizeAndPlace) {
  model::MainSettings s{.ClientWidth = 1022, .ClientHeight = 640, .Left = 3, .Top = 4};
  toolkit::IniFile ini;
  EXPECT_EQ(model::MainIni(s, &ini, 1), 0);
  const std::string text =
      "[MAIN]\r\nClientWidth=1022\r\nClientHeight=640\r\nLeft=3\r\nTop=4\r\n\r\n";
  EXPECT_EQ(ini.Text(), text);

  model::MainSettings read{.ClientWidth = 1, .ClientHeight = 2, .Left = 5, .Top = 6};
  toolkit::IniFile back;
  back.SetText(text);
  model::MainIni(read, &back, 2);
  toolkit::IniFile again;
  model::MainIni(read, &again, 1);
  EXPECT_EQ(again.Text(), text);

  // A key the file lacks reads as the size the window first had.
  toolkit::IniFile partial;
  partial.SetText("[MAIN]\r\nLeft=9\r\n");
  model::MainIni(read, &partial, 2);
  EXPECT_EQ(read.ClientWidth, 742);
  EXPECT_EQ(read.ClientHeight, 366);
  EXPECT_EQ(read.Left, 9);
  EXPECT_EQ(read.Top, 0);
}

}  // namespace

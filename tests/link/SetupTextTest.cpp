/*
 * Checks the setup text helpers. FindRefusedCharacter returns the first separator in typed text,
 * or 0 when there is none. SetupPairs joins KEY=value; pairs in the order added and keeps the
 * first refused character. Fits compares the resulting body length in bytes with kSetupBodyLimit.
 */
#include "link/SetupText.h"

#include <gtest/gtest.h>

#include <string>

TEST(SetupText, SeparatorsInTypedTextAreFound) {
  const struct {
    std::string text;
    char refused;
  } cases[] = {
      {"", 0},          {"Front door 1", 0}, {"정문 카메라", 0}, {"a=b", '='}, {"a;b", ';'},
      {"#1", '#'},      {"line\r", '\r'},    {"two\nlines", '\n'}, {"x;y=z", ';'},  // the first one met
  };
  for (const auto& c : cases) EXPECT_EQ(FindRefusedCharacter(c.text), c.refused) << c.text;
}

TEST(SetupText, PairsKeepTheirOrderAndRefuseSeparatorsAndLength) {
  SetupPairs pairs;
  pairs.Add("RES", 2).Add("OSD_NAME", "Gate").Add("HSYNC", -3);
  EXPECT_EQ(pairs.text(), "RES=2;OSD_NAME=Gate;HSYNC=-3;");
  EXPECT_TRUE(pairs.ok());
  EXPECT_TRUE(pairs.Fits("VIDEO", "SET"));

  SetupPairs broken;
  broken.Add("OSD_NAME", "a;RES=0").Add("ID", "x#y");
  EXPECT_FALSE(broken.ok());
  // refused() keeps the first refused character met, the ';' from the first Add, not the later
  // '#'.
  EXPECT_EQ(broken.refused(), ';');

  // The body's limit counts every byte of a multibyte text.
  SetupPairs longText;
  // Each "가" takes three UTF-8 bytes. The loop stops at the longest text that still fits, so one
  // more character crosses the limit.
  std::string hangul;
  while (SetupBodyLength("MDALARM", "SET", "FTP_SERVER=" + hangul + "가;") <= kSetupBodyLimit) hangul += "가";
  longText.Add("FTP_SERVER", hangul);
  EXPECT_TRUE(longText.Fits("MDALARM", "SET"));
  longText = SetupPairs();
  longText.Add("FTP_SERVER", hangul + "가");
  EXPECT_FALSE(longText.Fits("MDALARM", "SET"));
}

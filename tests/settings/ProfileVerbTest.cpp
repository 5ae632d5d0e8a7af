// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// vantoria-cli profile: every value of a profile as one JSON object.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CliRunner.h"
#include "tests/support/TestUtil.h"
#include "tests/settings/IniTestUtil.h"

namespace {

// The folder defaults follow HOME, so the run gets one of its own: a home whose desktop names
// its pictures folder "Bilder".
TCliResult RunProfileVerb(const std::string& args, const TTempDir& dir) {
  // The home lives inside the test's temporary folder, so the expected target folder can be
  // written from dir alone.
  const std::string home = dir.File("home");
  // Only the pictures folder is made; the desktop folder named in the file is left absent.
  std::filesystem::create_directories(home + "/Bilder");
  std::filesystem::create_directories(home + "/.config");
  // The expected Global/TargetDir is this pictures entry with $HOME replaced, home/Bilder/ inside
  // dir, ending in a slash.
  WriteText(home + "/.config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // The assignments stand in front of the command, so they hold for this run only; XDG_CONFIG_HOME
  // is set empty, and the expected output shows the folders read from HOME/.config.
  return RunCli("profile " + args, "HOME=" + ShellQuote(home) + " XDG_CONFIG_HOME=");
}

}  // namespace

TEST(ProfileVerb, PrintsEveryValueWithDefaultsForWhatIsMissing) {
  TTempDir dir;
  const std::string path = dir.File("p.prw");
  // The file has CRLF line ends, JPEGQuality in hex (0x5A, expected as 90), a Size that is no
  // number (big, expected as the default 12), Apply=0 expected as false, the byte 0xFC expected as
  // ü, and quotes expected escaped; sections and keys not written, such as Logo or Resize/Height,
  // are expected with their defaults.
  WriteText(path,
            "[Global]\r\nJPEGQuality=0x5A\r\n[Font]\r\nColor=255\r\nSize=big\r\n"
            "[Water]\r\nApply=0\r\nText=M\xFCller \"quoted\"\r\nAngle=15\r\n[Resize]\r\nWidth=640\r\n"
            "[Rights]\r\nDataMining=prohibited-ai-training\r\n");
  const TCliResult result = RunProfileVerb(ShellQuote(path), dir);
  EXPECT_EQ(result.Status, 0);
  // Keys come as Section/Key in one fixed order on one line, strings quoted, numbers bare, flags
  // as true or false, with one closing newline.
  EXPECT_EQ(result.Out,
            "{\"Global/Logo\": \"\", \"Global/JPEGQuality\": 90, \"Global/TargetDir\": \"" + dir.File("home/Bilder/") + "\", "
            "\"Global/AskBeforeSave\": true, \"Batch/KeepFormat\": true, \"Batch/NewFormat\": 0, "
            "\"Font/Name\": \"Arial Black\", \"Font/Size\": 12, \"Font/Color\": 255, "
            "\"Water/Apply\": false, \"Water/Text\": \"Müller \\\"quoted\\\"\", \"Water/Pos\": 1, "
            "\"Water/Intensity\": 110, \"Water/IndentX\": 20, \"Water/IndentY\": 20, "
            "\"Water/RelSize\": 0, \"Water/Outline\": 0, \"Water/OutlineColor\": 0, \"Water/Shadow\": false, "
            "\"Water/Angle\": 15, \"Water/Tile\": false, \"Water/TileGap\": 50, "
            "\"Logo/Apply\": true, \"Logo/Pos\": 9, \"Logo/Intensity\": 150, \"Logo/Transparent\": false, "
            "\"Logo/IndentX\": 20, \"Logo/IndentY\": 20, \"Logo/RelSize\": 0, \"Hidden/Apply\": true, "
            "\"Hidden/Text\": \"\", \"Robust/Apply\": false, \"Robust/Code\": \"\", \"Robust/Strength\": 5, "
            "\"EXIF/Apply\": true, \"EXIF/Overwrite\": false, \"EXIF/Copyright\": \"\", "
            "\"EXIF/UserComment\": \"\", \"EXIF/StripGPS\": false, \"Resize/Apply\": false, "
            "\"Resize/Width\": 640, \"Resize/Height\": 0, \"Rights/Apply\": false, \"Rights/Creator\": \"\", "
            "\"Rights/Credit\": \"\", \"Rights/WebStatement\": \"\", \"Rights/Licensor\": \"\", "
            "\"Rights/LicensorURL\": \"\", \"Rights/UsageTerms\": \"\", "
            "\"Rights/DataMining\": \"prohibited-ai-training\"}\n");
}

TEST(ProfileVerb, RefusesWhatIsNoProfile) {
  TTempDir dir;
  // A missing file and a folder are expected to give status 1, no argument or two arguments status
  // 2; "a b" is left unquoted, so the shell splits it into two arguments.
  struct TCase {
    std::string Args;
    int Status;
  } cases[] = {
      {ShellQuote(dir.File("missing.prw")), 1},
      {ShellQuote(dir.Path().string()), 1},
      {"", 2},
      {"a b", 2},
  };
  for (const auto& c : cases) {
    const TCliResult result = RunProfileVerb(c.Args, dir);
    // Streaming Args names the failing case in the message.
    EXPECT_EQ(result.Status, c.Status) << c.Args;
    // Only status and standard output are checked here; standard error is not.
    EXPECT_EQ(result.Out, "") << c.Args;
  }
}

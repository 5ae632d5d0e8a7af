// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The marks' look and the rights in the window: each control stores its setting, a profile
// shows in the controls, and what the window saves is what a batch writes for the same profile.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>

#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "app/ElidedLabel.h"
#include "imagelib/Metadata.h"
#include "tests/app/MainFormFixture.h"
#include "tests/support/CliRunner.h"

namespace {

// Adds to the main-window fixture a control lookup by object name and a one-step profile load,
// both used by each test below.
class MarkStyleTest : public TMainFormFixture {
protected:
  // A control that is not found is reported as a failed expectation carrying its name, and the
  // null pointer is still returned to the caller.
  template <class T>
  T* Find(const char* name) const {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }

  // The path is queued in the scripted prompts before the action runs, because the load action
  // takes its file from that queue; pushing it afterwards would leave the action without an
  // answer.
  void LoadProfile(const std::string& name, const std::string& text) {
    std::ofstream(Dir.File(name)) << text;
    Prompts.Files.push_back(Dir.File(name));
    Form->AcLoadProfileExecute();
  }
};

// The sections of both texts, each once, with the lines of b after those of a.
std::string MergedIni(const std::string& a, const std::string& b) {
  // A vector rather than a map keeps sections in first-seen order. For example, a
  // "[Water]\nText=x\n" and b "[Water]\nAngle=35\n[Rights]\nApply=1\n" give
  // "[Water]\nText=x\nAngle=35\n[Rights]\nApply=1\n".
  std::vector<std::pair<std::string, std::string>> sections;
  for (const std::string& text : {a, b}) {
    std::istringstream lines(text);
    // current starts as null for each text, so lines of b before its first header are dropped
    // rather than appended to a's last section.
    std::string line, * current = nullptr;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] == '[') {
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const auto& s) { return s.first == line; });
        // A header seen again reuses its section; a new one is appended, and current is taken from
        // the iterator after the insertion.
        if (it == sections.end()) it = sections.insert(sections.end(), {line, ""});
        current = &it->second;
      } else if (current) {
        *current += line + "\n";
      }
    }
  }
  std::string merged;
  // A key present in both texts appears twice, a's line first and b's after it.
  for (const auto& [head, body] : sections) merged += head + "\n" + body;
  return merged;
}

}  // namespace

// The cases run in order on one form, so their changes accumulate; for instance, tiling is still
// on when the position box is checked after the loop.
TEST_F(MarkStyleTest, EveryControlStoresItsSettingAndApplies) {
  Start();
  Open(Photo("photo.png", 320, 240));
  // Queued for the colour prompt; only the outline-colour button asks for one.
  Prompts.Colours.push_back(0x3366FF);
  struct TCase {
    const char* Control;
    std::function<void()> Change;
    std::function<bool()> Stored;
  } cases[] = {
      {"ChkRelSize", [&] { Find<QCheckBox>("ChkRelSize")->setChecked(true); },
       [] { return WatermarkSettings.WaterRelSize == 40; }},
      {"ERelSize", [&] { Find<QDoubleSpinBox>("ERelSize")->setValue(2.5); },
       [] { return WatermarkSettings.WaterRelSize == 25; }},
      {"EOutline", [&] { Find<QSpinBox>("EOutline")->setValue(3); },
       [] { return WatermarkSettings.WaterOutline == 3; }},
      {"BtnOutlineColor", [&] { Find<QPushButton>("BtnOutlineColor")->click(); },
       [] { return WatermarkSettings.WaterOutlineColor == 0x3366FF; }},
      {"ChkShadow", [&] { Find<QCheckBox>("ChkShadow")->setChecked(true); },
       [] { return WatermarkSettings.WaterShadow; }},
      {"EAngle", [&] { Find<QSpinBox>("EAngle")->setValue(-45); },
       [] { return WatermarkSettings.WaterAngle == -45; }},
      {"ChkTile", [&] { Find<QCheckBox>("ChkTile")->setChecked(true); },
       [] { return WatermarkSettings.WaterTile; }},
      {"ETileGap", [&] { Find<QSpinBox>("ETileGap")->setValue(120); },
       [] { return WatermarkSettings.WaterTileGap == 120; }},
      {"ChkLogoRelSize", [&] { Find<QCheckBox>("ChkLogoRelSize")->setChecked(true); },
       [] { return WatermarkSettings.LogoRelSize == 150; }},
      {"GBRights", [&] { Find<QGroupBox>("GBRights")->setChecked(true); },
       [] { return WatermarkSettings.RightsApply; }},
      {"ECreator", [&] { Edit("ECreator")->setText("Jana"); },
       [] { return WatermarkSettings.RightsCreator == "Jana"; }},
      {"ELicensorURL", [&] { Edit("ELicensorURL")->setText("https://example.org"); },
       [] { return WatermarkSettings.RightsLicensorUrl == "https://example.org"; }},
      {"CBDataMining",
       [&] {
         // Setting the index from code does not emit activated, which Qt sends only for a user's
         // pick, so the test emits it to run the handler as a pick would.
         Find<QComboBox>("CBDataMining")->setCurrentIndex(4);
         emit Find<QComboBox>("CBDataMining")->activated(4);
       },
       [] { return WatermarkSettings.RightsDataMining == "prohibited-ai-training"; }},
      {"ChkStripGPS", [&] { Find<QCheckBox>("ChkStripGPS")->setChecked(true); },
       [] { return WatermarkSettings.ExifStripGps; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control);
    // Each change must trigger exactly one pipeline run, so a control that stores without
    // restamping, or stamps twice, fails here.
    const int runs = Form->PipelineRuns();
    c.Change();
    EXPECT_TRUE(c.Stored());
    EXPECT_EQ(Form->PipelineRuns(), runs + 1);
  }
  // A tiled mark covers the photo: its position has nothing to say then.
  EXPECT_FALSE(Find<QComboBox>("PosBox")->isEnabled());
  // Unchecking stores 0 and disables the size field, which is how "no relative size" is kept.
  Find<QCheckBox>("ChkRelSize")->setChecked(false);
  EXPECT_EQ(WatermarkSettings.WaterRelSize, 0);
  EXPECT_FALSE(Find<QDoubleSpinBox>("ERelSize")->isEnabled());
}

// A profile with no [Font] or [Hidden] keys is loaded here, so only the listed keys are checked.
TEST_F(MarkStyleTest, AProfileShowsInTheControlsAndTheRightsTheFileStatesAreShown) {
  Start();
  LoadProfile("styled.prw",
              "[Water]\nRelSize=25\nOutline=4\nShadow=1\nAngle=-30\nTile=1\nTileGap=80\n"
              "[Logo]\nRelSize=120\n[EXIF]\nStripGPS=1\n"
              "[Rights]\nApply=1\nCreator=Jana\nDataMining=prohibited-genai-training\n");
  EXPECT_TRUE(Find<QCheckBox>("ChkRelSize")->isChecked());
  // The field shows a tenth of the stored value: RelSize=25 shows as 2.5, and Logo RelSize=120 as
  // 12.0.
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("ERelSize")->value(), 2.5);
  EXPECT_EQ(Find<QSpinBox>("EOutline")->value(), 4);
  EXPECT_TRUE(Find<QCheckBox>("ChkShadow")->isChecked());
  EXPECT_EQ(Find<QSpinBox>("EAngle")->value(), -30);
  EXPECT_TRUE(Find<QCheckBox>("ChkTile")->isChecked());
  EXPECT_EQ(Find<QSpinBox>("ETileGap")->value(), 80);
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("ELogoRelSize")->value(), 12.0);
  EXPECT_TRUE(Find<QCheckBox>("ChkStripGPS")->isChecked());
  EXPECT_TRUE(Find<QGroupBox>("GBRights")->isChecked());
  EXPECT_EQ(Edit("ECreator")->text(), "Jana");
  EXPECT_EQ(Find<QComboBox>("CBDataMining")->currentIndex(), 5);
  // The record holds exactly what the file says, after every control ran its handler.
  EXPECT_EQ(WatermarkSettings.WaterRelSize, 25);
  EXPECT_EQ(WatermarkSettings.LogoRelSize, 120);

  // A photo saved with these rights states them; opened again, the page says so.
  Open(Photo("photo.png", 320, 240));
  Prompts.Files.push_back(Dir.File("marked.png"));
  Form->AcSaveAsExecute();
  Open(Dir.File("marked.png"));
  // FullText is read rather than the visible text, since the label may cut a long line.
  const QString shown = Find<TElidedLabel>("LFileRights")->FullText();
  EXPECT_EQ(shown.toStdString(),
            "In der Datei: Urheber: Jana; Data Mining: verboten für generatives KI-Training");
}

// The window's preview is its export, and the batch stamps the same: for each later key, the
// window's saved file and the command line's batch output hold the same pixels and rights.
TEST_F(MarkStyleTest, TheWindowSavesWhatTheBatchWritesForEveryLaterKey) {
  const std::string logo = Photo("logo.png", 90, 40);
  // Every case starts from these keys. AskBeforeSave=0 is set so the window's save runs straight
  // through, and the fixed logo and text make a difference in pixels come only from the case's
  // keys.
  const std::string common = "[Global]\nLogo=" + logo +
                             "\nAskBeforeSave=0\n[Font]\nName=DejaVu Sans\nSize=20\n"
                             "[Water]\nText=© Jana\nPos=8\n[Logo]\nPos=0\n[Hidden]\nApply=0\n";
  // "plain" adds nothing and serves as the baseline, so it must stay first for plain to be filled
  // before the others compare against it.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", ""},
      {"relsize", "[Water]\nRelSize=60\nIndentX=15\n"},
      {"outline", "[Water]\nOutline=3\nOutlineColor=255\n"},
      {"shadow", "[Water]\nShadow=1\n"},
      {"angle", "[Water]\nAngle=35\n"},
      {"tile", "[Water]\nTile=1\nTileGap=30\nAngle=-20\n"},
      {"logo", "[Logo]\nRelSize=250\n"},
      {"rights", "[Rights]\nApply=1\nCreator=Jana\nCredit=Foto: Jana\nDataMining=prohibited\n"},
      {"everything",
       "[Water]\nRelSize=50\nOutline=2\nShadow=1\nAngle=15\nTile=1\n[Logo]\nRelSize=100\n"
       "[EXIF]\nStripGPS=1\n[Rights]\nApply=1\nCreator=Jana\n"},
  };
  std::vector<uint8_t> plain;
  for (const auto& [name, keys] : cases) {
    SCOPED_TRACE(name);
    const std::string profile = Dir.File(std::string(name) + ".prw");
    std::ofstream(profile) << MergedIni(common, keys);
    // Each case starts and closes its own window, so no control state carries from one case into
    // the next.
    Start();
    Open(Photo("photo.png", 480, 320));
    Prompts.Files.push_back(profile);
    Form->AcLoadProfileExecute();
    const std::string saved = Dir.File(std::string("window-") + name + ".png");
    Prompts.Files.push_back(saved);
    Form->AcSaveAsExecute();
    Close();

    // The batch writes into a folder named after the case, keeping the photo's name and converting
    // it to PNG, which is why the output is read as batch-<name>/photo.png.
    const TCliResult batch = RunCli("batch --profile " + ShellQuote(profile) + " --to " +
                                    ShellQuote(Dir.File(std::string("batch-") + name)) +
                                    " --convert png " + ShellQuote(Dir.File("photo.png")));
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    TImage fromWindow, fromBatch;
    TIOParams windowParams, batchParams;
    LoadImageFile(saved, fromWindow, windowParams);
    LoadImageFile(Dir.File(std::string("batch-") + name + "/photo.png"), fromBatch, batchParams);
    EXPECT_EQ(fromWindow.Data(), fromBatch.Data());
    EXPECT_EQ(windowParams.Rights(), batchParams.Rights());
    // Each key did change the result.
    const std::string which = name;
    // "rights" changes only metadata, so its pixels equal the plain ones; that case checks a
    // written field instead.
    if (which == "plain")
      plain = fromWindow.Data();
    else if (which == "rights")
      EXPECT_EQ(windowParams.Rights().Credit, "Foto: Jana");
    else
      EXPECT_NE(fromWindow.Data(), plain);
  }
}

// The window embeds the robust code in what it saves; opening that file names the code in the
// status bar once the detection beside the window is done, and an unmarked photo names none.
TEST_F(MarkStyleTest, AnOpenedPhotoCarryingTheRobustCodeIsNamedInTheStatusBar) {
  Start();
  SwitchOnly({});
  Find<QGroupBox>("GBRobust")->setChecked(true);
  Edit("ERobustCode")->setText("ab12");
  EXPECT_EQ(WatermarkSettings.RobustCode, "ab12");  // found again in upper case
  Open(Photo("photo.png", 1800, 1200));
  Prompts.Files.push_back(Dir.File("marked.jpg"));
  Form->AcSaveAsExecute();
  // With the code switched off, the status after reopening can come only from what is detected in
  // the saved file.
  Find<QGroupBox>("GBRobust")->setChecked(false);

  Open(Dir.File("marked.jpg"));
  // qWaitFor keeps processing events while it polls, up to 20000 ms, so the result of the
  // detection beside the window can arrive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->StatusText(0) == "Markiert: AB12"; }, 20000))
      << Form->StatusText(0).toStdString();
  Open(Dir.File("photo.png"));
  // The pause and the wait for the global pool to go idle let any detection started for this photo
  // finish, and processEvents delivers its result before the empty status is checked.
  QTest::qWait(200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; },
                              20000));
  QApplication::processEvents();
  EXPECT_EQ(Form->StatusText(0), "");
}

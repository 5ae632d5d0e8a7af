// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The pages' controls, the font, margin and settings dialogs, profiles and the About box, as a
// user drives them, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/Credits.h"
#include "app/IndentForm.h"
#include "app/MainForm.h"
#include "app/Settings.h"
#include "engine/HiddenText.h"
#include "i18n/VntBabylon.h"
#include "imagelib/ImageFile.h"
#include "settings/BigIni.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"

namespace {

// Fixture shared by every test here: each test calls Start first, since Find, Open and the dialog
// checks all go through Form. Prompts answers the form's file and font requests from queues and
// records what the form asked for. Dir is declared before Form, so Form is destroyed first and the
// temporary folder is removed only after it.
class ControlsTest : public ::testing::Test {
protected:
  // The folder is passed with a trailing slash. Both dialogs get the form as their Qt parent, so
  // the form deletes them and the raw pointers must not outlive it.
  void Start() {
    Form = std::make_unique<TMainForm>(Dir.Path().string() + "/");
    Indent = new TFormIndent(Babylon, Form.get());
    Settings = new TFormSettings(Babylon, Form.get());
  }

  // Writes a generated photo-like image into the temporary folder with default save parameters and
  // returns its full path, ready to hand to Open.
  std::string Photo(const std::string& name, int width, int height) {
    SaveImageFile(Dir.File(name), MakePhotoLikeImage(width, height), TIOParams{});
    return Dir.File(name);
  }

  // Queues the path first so that, when the open command asks for a file, the scripted prompt
  // answers with it.
  void Open(const std::string& path) {
    Prompts.Files.push_back(path);
    Form->AcOpenExecute();
  }

  // Looks a control up by object name anywhere under the form. A missing one records a non-fatal
  // failure naming it and returns null.
  template <class T>
  T* Find(const char* name) const {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }

  // Runs action while a timer answers the modal dialog that comes up.
  static void WithModal(const std::function<void(QWidget*)>& answer, const std::function<void()>& action) {
    // A zero-delay timer fires only once an event loop runs, which here is the loop of the modal
    // dialog that action opens. So answer receives the dialog that is active at that moment.
    // answer is captured by copy so the lambda holds its own copy of it.
    QTimer::singleShot(0, [answer] { answer(QApplication::activeModalWidget()); });
    action();
  }

  // Temporary folder holding the photos, profiles and language file each test writes.
  TTempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TMainForm> Form;
  // Owned by Form through Qt parenting; set only by Start.
  TFormIndent* Indent = nullptr;
  TFormSettings* Settings = nullptr;
};

}  // namespace

// What each control's handler stores, and whether it runs the pipeline.
TEST_F(ControlsTest, EveryHandlerStoresItsValueAndAppliesOrNot) {
  // The photo is open so that handlers that apply have an image to run the pipeline on.
  Start();
  Open(Photo("photo.png", 320, 240));
  // Change drives one control as a user would, Stored checks the global WatermarkSettings
  // afterwards, and Applies says whether the pipeline must have run exactly once more.
  struct TCase {
    const char* Control;
    std::function<void()> Change;
    std::function<bool()> Stored;
    bool Applies;
  } cases[] = {
      {"EWatermark", [&] { Find<QLineEdit>("EWatermark")->setText("Neu"); },
       [] { return WatermarkSettings.WaterText == "Neu"; }, true},
      {"TrackBar", [&] { Find<QSlider>("TrackBar")->setValue(200); },
       [] { return WatermarkSettings.WaterIntensity == 200; }, true},
      {"PosBox", [&] { Find<QComboBox>("PosBox")->setCurrentIndex(8); emit Find<QComboBox>("PosBox")->activated(8); },
       [] { return WatermarkSettings.WaterPos == 8; }, true},
      {"TrackBarLogo", [&] { Find<QSlider>("TrackBarLogo")->setValue(40); },
       [] { return WatermarkSettings.LogoIntensity == 40; }, true},
      {"PosBoxLogo", [&] { Find<QComboBox>("PosBoxLogo")->setCurrentIndex(3); emit Find<QComboBox>("PosBoxLogo")->activated(3); },
       [] { return WatermarkSettings.LogoPos == 3; }, true},
      {"ChkTransparent", [&] { Find<QCheckBox>("ChkTransparent")->setChecked(true); },
       [] { return WatermarkSettings.LogoTransparent; }, true},
      {"EHiddenText", [&] { Find<QLineEdit>("EHiddenText")->setText("geheim"); },
       [] { return WatermarkSettings.HiddenText == "geheim"; }, false},
      {"ChkOverwriteEXIF", [&] { Find<QCheckBox>("ChkOverwriteEXIF")->setChecked(true); },
       [] { return WatermarkSettings.ExifOverwrite; }, true},
      {"ECopyright", [&] { Find<QLineEdit>("ECopyright")->setText("© Ich"); },
       [] { return WatermarkSettings.ExifCopyright == "© Ich"; }, true},
      {"EUserComment", [&] { Find<QLineEdit>("EUserComment")->setText("Gruß"); },
       [] { return WatermarkSettings.ExifUserComment == "Gruß"; }, true},
      {"BtnRemoveLogo", [&] { Find<QPushButton>("BtnRemoveLogo")->click(); },
       [] { return WatermarkSettings.LogoFile.empty(); }, true},
  };
  // The cases run in order on one form and share WatermarkSettings. Each one therefore measures
  // pipeline runs against the count taken just before its own change.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control);
    const int runs = Form->PipelineRuns();
    c.Change();
    EXPECT_TRUE(c.Stored());
    // For EHiddenText, Applies is false: the value must be stored while the count stays equal.
    EXPECT_EQ(Form->PipelineRuns(), runs + (c.Applies ? 1 : 0));
  }
}

// Unchecking a switch brings its tab to the front, checked for Exif, Hidden, Logo, Text in turn,
// so each step lands on a different tab than the one before.
TEST_F(ControlsTest, EachSwitchBringsItsPageToFront) {
  Start();
  const std::pair<TMarkSwitch, const char*> switches[] = {{TMarkSwitch::Exif, "TabEXIF"},
                                                           {TMarkSwitch::Hidden, "TabHiddenText"},
                                                           {TMarkSwitch::Logo, "TabLogo"},
                                                           {TMarkSwitch::Text, "TabText"}};
  for (const auto& [which, page] : switches) {
    Form->Switch(which)->setChecked(false);
    EXPECT_EQ(Form->PageControl()->currentWidget()->objectName(), page);
  }
}

// Sliders, text fields and check boxes set to new values run their handlers; lists do not.
TEST_F(ControlsTest, UpdateControlsRunsHandlersForChangedFieldsButNotForLists) {
  Start();
  Open(Photo("photo.png", 320, 240));
  const int runs = Form->PipelineRuns();
  // Only the two combo boxes change in this first step. The following check expects no pipeline
  // run, yet both boxes show the new indexes.
  WatermarkSettings.WaterPos = 7;
  WatermarkSettings.LogoPos = 2;
  Form->UpdateControls();
  EXPECT_EQ(Form->PipelineRuns(), runs);
  EXPECT_EQ(Find<QComboBox>("PosBox")->currentIndex(), 7);
  EXPECT_EQ(Find<QComboBox>("PosBoxLogo")->currentIndex(), 2);
  WatermarkSettings.WaterIntensity = 33;
  WatermarkSettings.WaterText = "anders";
  WatermarkSettings.ExifOverwrite = true;
  // Three fields changed, the slider, the text field and the check box, so their handlers add
  // three runs.
  Form->UpdateControls();
  EXPECT_EQ(Form->PipelineRuns(), runs + 3);
  EXPECT_EQ(Find<QSlider>("TrackBar")->value(), 33);
}

// The hint is the position less 100. A position of 150 shows 50, 0 shows -100 and 100 shows 0.
TEST_F(ControlsTest, TheLogoSlidersHintShowsItsPositionLessOneHundred) {
  Start();
  const std::pair<int, QString> cases[] = {{150, "Intensität: 50"}, {0, "Intensität: -100"}, {100, "Intensität: 0"}};
  for (const auto& [position, hint] : cases) {
    Find<QSlider>("TrackBarLogo")->setValue(position);
    EXPECT_EQ(Find<QSlider>("TrackBarLogo")->toolTip(), hint);
  }
}

// The chosen face, size and colour are settings; the style only draws.
TEST_F(ControlsTest, TheFontDialogStoresFaceSizeAndColourAndKeepsTheStyleForDrawing) {
  Start();
  // The default face is not on every desktop; the label then names the one drawn instead.
  EXPECT_TRUE(Find<QLabel>("LFontInfo")->text().startsWith("Arial Black"));
  EXPECT_TRUE(Find<QLabel>("LFontInfo")->text().contains(", 12 Pt."));
  // Scripted answer to the font dialog: face, size in points, colour value and a bold style. The
  // face, size and colour must reach the settings, while bold stays only in the form's dialog
  // font.
  Prompts.Fonts.push_back({"DejaVu Serif", 30, 0x0000FF, {.Bold = true, .Italic = false}});
  Find<QPushButton>("BtnFont")->click();
  EXPECT_EQ(WatermarkSettings.FontName, "DejaVu Serif");
  EXPECT_EQ(WatermarkSettings.FontSize, 30);
  EXPECT_EQ(WatermarkSettings.FontColor, 0x0000FF);
  EXPECT_TRUE(Form->DialogFont().Style.Bold);
  EXPECT_EQ(Find<QLabel>("LFontInfo")->text(), "DejaVu Serif, 30 Pt.");
  // The dialog was offered the face that was current before the change, the default.
  EXPECT_EQ(Prompts.FontsOffered.back().Name, "Arial Black");
  const int runs = Form->PipelineRuns();
  // No scripted font is left in the queue, and this second click must leave both settings and run
  // count as they were.
  Find<QPushButton>("BtnFont")->click();  // cancelled: nothing changes or runs
  EXPECT_EQ(Form->PipelineRuns(), runs);
  EXPECT_EQ(WatermarkSettings.FontName, "DejaVu Serif");
}

// The margin dialog shows the margins of the page that opened it; only OK changes them.
TEST_F(ControlsTest, TheMarginDialogEditsTheMarginsOfItsPage) {
  Start();
  Open(Photo("photo.png", 320, 240));
  // Different margins per page reveal which page's values the dialog shows.
  WatermarkSettings.WaterIndentX = 11;
  WatermarkSettings.LogoIndentX = 22;
  int shown = -1;
  WithModal([&](QWidget* dialog) {
    // A failed ASSERT here returns only from this lambda; the outer test continues to its own
    // checks.
    ASSERT_EQ(dialog, Indent);
    EXPECT_EQ(Indent->focusWidget(), Indent->findChild<QSpinBox*>("EIX"));
    shown = Indent->MarginX();
    // A Y value of 99999 must come back clamped to kMaxMargin, as checked below.
    Indent->SetMargins(30, 99999);
    Indent->accept();
  }, [&] { Find<QToolButton>("BtnMarginLogo")->click(); });
  // 22 is LogoIndentX, so the logo button opened the dialog with the logo page's margins. The
  // unchanged WaterIndentX shows that only that page was edited.
  EXPECT_EQ(shown, 22);
  EXPECT_EQ(WatermarkSettings.LogoIndentX, 30);
  EXPECT_EQ(WatermarkSettings.LogoIndentY, kMaxMargin);
  EXPECT_EQ(WatermarkSettings.WaterIndentX, 11);

  const int runs = Form->PipelineRuns();
  WithModal([&](QWidget*) {
    shown = Indent->MarginX();
    Indent->SetMargins(1, 1);
    // Rejected after editing: the text margin stays 11 and no pipeline run follows.
    Indent->reject();
  }, [&] { Find<QToolButton>("BtnMarginText")->click(); });
  EXPECT_EQ(shown, 11);
  EXPECT_EQ(WatermarkSettings.WaterIndentX, 11);
  EXPECT_EQ(Form->PipelineRuns(), runs);
}

TEST_F(ControlsTest, TheSettingsDialogStoresOnlyWithOk) {
  Start();
  // 80 is the quality a fresh form starts with.
  EXPECT_EQ(WatermarkSettings.JpegQuality, 80);
  WithModal([&](QWidget*) {
    EXPECT_EQ(Settings->Pages()->currentIndex(), 0);
    EXPECT_EQ(Settings->QualityLabel()->text(), "80");
    // The label follows the slider live, before any OK.
    Settings->QualitySlider()->setValue(95);
    EXPECT_EQ(Settings->QualityLabel()->text(), "95");
    // Defaults are restored after the slider move, so OK stores 80 rather than 95. The box
    // unchecked after this keeps its new state.
    Settings->BtnDefaultClick();
    Settings->AskBox()->setChecked(false);
    Settings->BtnOKClick();
  }, [&] { Form->Action("MenViewSettings")->trigger(); });
  EXPECT_EQ(WatermarkSettings.JpegQuality, 80);
  EXPECT_FALSE(WatermarkSettings.AskBeforeSave);

  WithModal([&](QWidget*) {
    Settings->Pages()->setCurrentIndex(1);
    Settings->QualitySlider()->setValue(40);
    Settings->AskBox()->setChecked(true);
    // Cancelling discards the page change, the quality of 40 and the box being checked again.
    Settings->reject();
  }, [&] { Form->Action("MenViewSettings")->trigger(); });
  EXPECT_EQ(WatermarkSettings.JpegQuality, 80);
  EXPECT_FALSE(WatermarkSettings.AskBeforeSave);
  WithModal([&](QWidget*) {
    // A reopened dialog starts on its first page and shows the stored quality, not the rejected
    // 40.
    EXPECT_EQ(Settings->Pages()->currentIndex(), 0);
    EXPECT_EQ(Settings->QualitySlider()->value(), 80);
    Settings->reject();
  }, [&] { Form->Action("MenViewSettings")->trigger(); });
}

// Saved through the save command, changed, then loaded through the load command: the controls
// show what was saved.
TEST_F(ControlsTest, AProfileSavedAndLoadedThroughItsCommandsComesBack) {
  Start();
  Find<QLineEdit>("EWatermark")->setText("Profiltext");
  Find<QSlider>("TrackBar")->setValue(77);
  // The switch state is part of what the profile must restore.
  Form->Switch(TMarkSwitch::Hidden)->setChecked(false);
  Prompts.Files.push_back(Dir.File("mein.prw"));
  Form->AcSaveProfileExecute();
  ASSERT_TRUE(std::filesystem::exists(Dir.File("mein.prw")));
  EXPECT_EQ(WatermarkSettings.LastProfileName, "mein.prw");
  // The save request asked for the profile suffix and for confirmation before overwriting.
  EXPECT_EQ(Prompts.Requests.back().DefaultSuffix, "prw");
  EXPECT_TRUE(Prompts.Requests.back().ConfirmOverwrite);

  // Every saved value is changed before loading, so each check below can only pass if the load
  // restored it.
  Find<QLineEdit>("EWatermark")->setText("anders");
  Find<QSlider>("TrackBar")->setValue(5);
  Form->Switch(TMarkSwitch::Hidden)->setChecked(true);
  Prompts.Files.push_back(Dir.File("mein.prw"));
  Form->AcLoadProfileExecute();
  EXPECT_EQ(Find<QLineEdit>("EWatermark")->text(), "Profiltext");
  EXPECT_EQ(Find<QSlider>("TrackBar")->value(), 77);
  EXPECT_FALSE(Form->Switch(TMarkSwitch::Hidden)->isChecked());
  // The load request starts in the folder the form was built with and accepts only existing files.
  EXPECT_EQ(Prompts.Requests.back().Folder, Dir.Path().string() + "/");
  EXPECT_TRUE(Prompts.Requests.back().MustExist);

  // A profile that cannot be read: the system's reason in an error box.
  std::filesystem::create_directory(Dir.File("folder.prw"));
  Prompts.Files.push_back(Dir.File("folder.prw"));
  Form->AcLoadProfileExecute();
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Fehler");
  EXPECT_NE(Prompts.Boxes[0].Text.find("folder.prw"), std::string::npos) << Prompts.Boxes[0].Text;
}

// Typed while its switch is off, the hidden text goes straight into the image on show, and a
// lossless save keeps it.
TEST_F(ControlsTest, HiddenTextTypedWithItsSwitchOffIsSavedToPng) {
  Start();
  // The switch is turned off before the photo is opened.
  Form->Switch(TMarkSwitch::Hidden)->setChecked(false);
  const std::string path = Photo("photo.png", 320, 240);
  Open(path);
  const int runs = Form->PipelineRuns();
  // Typed key by key, yet the pipeline count does not move while the displayed image already
  // carries the text.
  QTest::keyClicks(Find<QLineEdit>("EHiddenText"), "Im Bild");
  EXPECT_EQ(Form->PipelineRuns(), runs);
  EXPECT_EQ(ReadHiddenText(Form->DisplayedImage()), "Im Bild");
  // Turned off so the save command writes without asking first.
  WatermarkSettings.AskBeforeSave = false;
  Form->AcSaveExecute();
  TImage saved;
  TIOParams params;
  // The save wrote back to the opened file, so reloading that path shows whether the hidden text
  // survived.
  LoadImageFile(path, saved, params);
  EXPECT_EQ(ReadHiddenText(saved), "Im Bild");
}

TEST_F(ControlsTest, TheAboutBoxShowsTheVersionAndItsLinksFollowTheLanguage) {
  // The language file also names a version text for the About box, yet the label must still show
  // the program's own version.
  std::ofstream(Dir.File("english.lng")) << "[Babylon]\nLanguage=English\n[AboutForm]\nLVersion_Text_X=Version 9\n";
  Start();
  TAboutForm about(Babylon, Form.get());
  // Closes the modal About box once its event loop is running, so exec returns.
  QTimer::singleShot(0, [&] { about.accept(); });
  about.exec();
  EXPECT_EQ(about.VersionLabel()->text(), "Version 1.31");
  EXPECT_EQ(about.windowTitle(), "Info...");
  // The three link clicks are recorded by Prompts in click order, and with the English language
  // file present their addresses are the English ones.
  about.LHyperlinkClick();
  about.LogoClick();
  Find<QToolButton>("NavBarItemProduct1")->click();
  EXPECT_EQ(Prompts.Opened, (std::vector<std::string>{"https://vantoria.example.com/en/",
                                                      "https://www.example.com/",
                                                      "https://www.example.com/en/products/albumo/"}));
}

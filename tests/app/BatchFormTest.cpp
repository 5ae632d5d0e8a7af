// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The batch dialog: its output tabs set from the settings and written into profiles, and its
// runs: unattended and confirmed, stop and skip, unreadable files, the run's own five values, the
// list's buttons and drops, the two heights.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/BatchForm.h"
#include "app/ElidedLabel.h"
#include "app/MainForm.h"
#include "batch/BatchJob.h"
#include "engine/Marking.h"
#include "i18n/VntBabylon.h"
#include "imagelib/ImageFile.h"
#include "settings/BigIni.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/PlanCases.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

class BatchFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TMainForm>(Dir.Path().string() + "/");
    Batch = new TBatchForm(Babylon, Form.get(), [this] { return Form->BatchInputs(); });
    // A text mark only: its pixels show which values drew it.
    for (TMarkSwitch which : {TMarkSwitch::Logo, TMarkSwitch::Hidden, TMarkSwitch::Exif})
      Form->Switch(which)->setChecked(false);
    Form->Switch(TMarkSwitch::Text)->setChecked(true);
    WatermarkSettings.WaterText = "Vantoria";
    WatermarkSettings.WaterIntensity = 110;
    WatermarkSettings.WaterPos = 1;
    Batch->show();
  }

  std::string Photo(const std::string& name) {
    SaveImageFile(Dir.File(name), MakePhotoLikeImage(160, 120), TIOParams{});
    return Dir.File(name);
  }

  void Unattended(bool on) { Find<QCheckBox>("ChkConfirm")->setChecked(!on); }

  template <class T>
  T* Find(const char* name) const {
    T* found = Batch->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  void Click(const char* button) { Find<QPushButton>(button)->click(); }

  TTempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TMainForm> Form;
  TBatchForm* Batch = nullptr;
};

}  // namespace

TEST_F(BatchFormTest, StartsFromTheSettingsWithTheOutputTypesOfTheTable) {
  EXPECT_TRUE(Find<QRadioButton>("RBCopy")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>("RBKeep")->isChecked());
  auto* types = Find<QComboBox>("CBFileTypes");
  ASSERT_EQ(types->count(), 17);
  EXPECT_EQ(types->itemText(0), ".tif TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F;XIF)");
  EXPECT_EQ(types->currentIndex(), 0);
  EXPECT_FALSE(types->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("EWidth")->isEnabled());
  EXPECT_FALSE(Find<QLabel>("LHeight")->isEnabled());

  Find<QCheckBox>("ChkResize")->click();
  EXPECT_TRUE(Find<QLineEdit>("EWidth")->isEnabled());
  EXPECT_TRUE(Find<QLabel>("LHeight")->isEnabled());
}

// "Format umwandeln in..." with no entry chosen picks the first one.
TEST_F(BatchFormTest, ConvertingWithoutAChosenTypeTakesTheFirst) {
  WatermarkSettings.BatchNewFormat = -1;
  Batch->SetOptionsFromSettings();
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), -1);
  Find<QRadioButton>("RBSaveAs")->click();
  EXPECT_TRUE(Find<QComboBox>("CBFileTypes")->isEnabled());
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), 0);
  Find<QRadioButton>("RBKeep")->click();
  EXPECT_FALSE(Find<QComboBox>("CBFileTypes")->isEnabled());
}

TEST_F(BatchFormTest, TheTargetFolderEndsInASeparatorAndCancelKeepsIt) {
  Prompts.Folders.push_back(std::string("/home/u/Ausgabe"));
  Find<QPushButton>("BtnSelDir")->click();
  EXPECT_EQ(WatermarkSettings.TargetDir, "/home/u/Ausgabe/");
  EXPECT_EQ(Prompts.FolderTitles.back(), "Bitte Zielverzeichnis wählen:");
  Find<QRadioButton>("RBCopy")->click();
  Find<QPushButton>("BtnSelDir")->click();  // cancelled
  EXPECT_EQ(WatermarkSettings.TargetDir, "/home/u/Ausgabe/");
  EXPECT_TRUE(Find<QRadioButton>("RBCopyToDir")->isChecked());
}

// A profile takes the five options from the dialog, and loading one sets the dialog again.
TEST_F(BatchFormTest, ProfilesCarryTheOptionsTheDialogShows) {
  Find<QRadioButton>("RBSaveAs")->click();
  Find<QComboBox>("CBFileTypes")->setCurrentIndex(6);
  Find<QCheckBox>("ChkResize")->click();
  Find<QLineEdit>("EWidth")->setText("1600");
  Find<QLineEdit>("EHeight")->setText("groß");
  Prompts.Files.push_back(Dir.File("serie.prw"));
  Form->AcSaveProfileExecute();
  {
    TBigIniFile ini(Dir.File("serie.prw"));
    EXPECT_FALSE(ini.ReadBool("Batch", "KeepFormat", true));
    EXPECT_EQ(ini.ReadInteger("Batch", "NewFormat", -9), 6);
    EXPECT_TRUE(ini.ReadBool("Resize", "Apply", false));
    EXPECT_EQ(ini.ReadInteger("Resize", "Width", -9), 1600);
    EXPECT_EQ(ini.ReadInteger("Resize", "Height", -9), 0);
  }

  Find<QRadioButton>("RBKeep")->click();
  Find<QCheckBox>("ChkResize")->click();
  Prompts.Files.push_back(Dir.File("serie.prw"));
  Form->AcLoadProfileExecute();
  EXPECT_TRUE(Find<QRadioButton>("RBSaveAs")->isChecked());
  EXPECT_EQ(Find<QComboBox>("CBFileTypes")->currentIndex(), 6);
  EXPECT_TRUE(Find<QCheckBox>("ChkResize")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("EWidth")->text(), "1600");
  EXPECT_EQ(Find<QLineEdit>("EHeight")->text(), "0");
}

TEST_F(BatchFormTest, OneFileUnattendedIsSavedAndTheDialogCloses) {
  EXPECT_EQ(Batch->StatusText(), "Bitte Bilder und Optionen auswählen und \"Start\" drücken.");
  Batch->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Batch));
  QTest::keyClick(Batch, Qt::Key_F1);
  ASSERT_EQ(Prompts.Opened.size(), 1u);
  // The section through a page that forwards to it (openers drop fragments).
  const QUrl help(QString::fromStdString(Prompts.Opened[0]));
  EXPECT_FALSE(help.hasFragment()) << Prompts.Opened[0];
  std::ifstream forward(help.toLocalFile().toStdString());
  const std::string page((std::istreambuf_iterator<char>(forward)), {});
  EXPECT_NE(page.find("vantoria-de.html#context-1\""), std::string::npos) << page;
  EXPECT_FALSE(Find<QPushButton>("BtnStart")->isEnabled());
  Batch->AddFiles({Photo("a.png")});
  Unattended(true);
  std::vector<QString> statuses;
  QObject::connect(Batch, &TBatchForm::FileStarting, [&] { statuses.push_back(Batch->StatusText()); });
  Click("BtnStart");

  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], "Bearbeite Bild 1 von 1: a.png");
  EXPECT_TRUE(fs::exists(Dir.File("a_w.png")));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Bestätigung");
  EXPECT_EQ(Prompts.Boxes[0].Text, "Fertig. Die gewünschten Dateien wurden mit Wasserzeichen versehen.");
  EXPECT_FALSE(Batch->isVisible());
  EXPECT_EQ(Batch->result(), QDialog::Accepted);
}

// FileNumber still counts the skipped file; the full height shows the preview during the run.
TEST_F(BatchFormTest, ConfirmedRunSavesOnOkAndSkipsOnSkip) {
  Batch->AddFiles({Photo("a.png"), Photo("b.png"), Photo("c.png")});
  const int compact = Batch->sizeHint().height();
  EXPECT_TRUE(Find<QPushButton>("BtnSkip")->isVisible());
  EXPECT_FALSE(Find<QPushButton>("BtnSkip")->isEnabled());
  Click("BtnStart");
  EXPECT_EQ(Find<QPushButton>("BtnStart")->text(), "OK");
  EXPECT_TRUE(Find<QPushButton>("BtnSkip")->isEnabled());
  EXPECT_GT(Batch->sizeHint().height(), compact + 150);
  EXPECT_EQ(Batch->PreviewImage().Width(), 160);
  EXPECT_FALSE(Find<QListWidget>("LBFiles")->isEnabled());

  Click("BtnStart");  // OK: a saved, b on show
  Click("BtnSkip");   // b skipped, c on show
  EXPECT_EQ(Batch->StatusText(), "Bearbeite Bild 3 von 3: c.png");
  Click("BtnStart");  // OK: c saved, the run is done

  EXPECT_TRUE(fs::exists(Dir.File("a_w.png")));
  EXPECT_FALSE(fs::exists(Dir.File("b_w.png")));
  EXPECT_TRUE(fs::exists(Dir.File("c_w.png")));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Bestätigung");
  EXPECT_FALSE(Batch->isVisible());

  // Shown again: idle, empty, compact.
  Batch->show();
  EXPECT_EQ(Find<QPushButton>("BtnStart")->text(), "Start");
  EXPECT_TRUE(Batch->Files().empty());
  EXPECT_FALSE(Find<QPushButton>("BtnSkip")->isVisible());
  EXPECT_EQ(Batch->sizeHint().height(), compact);
}

// The preview is drawn with the dialog's own intensities and positions, the main window's
// settings stay as they are, and the next file starts again from the settings.
TEST_F(BatchFormTest, TheRunsOwnValuesDrawThePreviewAndResetForEachFile) {
  const std::string a = Photo("a.png");
  Batch->AddFiles({a, Photo("b.png")});
  Click("BtnStart");
  EXPECT_EQ(Find<QSlider>("TrackBar")->value(), 110);
  EXPECT_EQ(Find<QComboBox>("PosBox")->currentIndex(), 1);

  Find<QSlider>("TrackBar")->setValue(250);
  Find<QComboBox>("PosBox")->setCurrentIndex(6);
  emit Find<QComboBox>("PosBox")->activated(6);
  Find<QSlider>("TrackBarLogo")->setValue(150);
  EXPECT_EQ(Find<QSlider>("TrackBarLogo")->toolTip(), "Intensität: 50");
  Find<QSlider>("TrackBarLogo")->setValue(40);
  EXPECT_EQ(Find<QSlider>("TrackBarLogo")->toolTip(), "Intensität: -60");

  TImage source, expected;
  TIOParams params, expectedParams;
  LoadImageFile(a, source, params);
  TBatchRun run;
  run.Settings = WatermarkSettings;
  run.Switches = Form->Switches();
  run.Values = Batch->RunValues();
  EXPECT_EQ(run.Values.WaterIntensity, 250);
  EXPECT_EQ(run.Values.WaterPos, 6);
  std::vector<std::string> notes;
  expected = source;
  expectedParams = params;
  StampBatchMarks(expected, expectedParams, run, notes);
  ExpectSameImage(expected, Batch->PreviewImage());
  TImage withSettings = source;
  run.Values = RunValuesFromSettings(WatermarkSettings);
  StampBatchMarks(withSettings, params, run, notes);
  EXPECT_GT(MaxChannelDifference(withSettings, Batch->PreviewImage()), 0);
  EXPECT_EQ(WatermarkSettings.WaterIntensity, 110);
  EXPECT_EQ(WatermarkSettings.WaterPos, 1);

  Click("BtnStart");  // a saved with the changed values, b on show
  EXPECT_EQ(Find<QSlider>("TrackBar")->value(), 110);
  EXPECT_EQ(Find<QComboBox>("PosBox")->currentIndex(), 1);
  EXPECT_EQ(Find<QSlider>("TrackBarLogo")->value(), WatermarkSettings.LogoIntensity);
  TImage saved;
  TIOParams savedParams;
  LoadImageFile(Dir.File("a_w.png"), saved, savedParams);
  ExpectSameImage(expected, saved);
}

// "Abbrechen" while the fourth of ten is at work: the fourth is finished and saved, the box
// comes up over the five to ten not processed, then the list is empty and the dialog idle.
TEST_F(BatchFormTest, StopDuringAnUnattendedRunFinishesTheFileAtWork) {
  std::vector<std::string> files;
  for (char c = 'a'; c < 'a' + 10; ++c) files.push_back(Photo(std::string(1, c) + ".png"));
  Batch->AddFiles(files);
  Unattended(true);
  // Clicked while the fourth file is being loaded.
  int fileNumber = 0;
  QObject::connect(Batch, &TBatchForm::FileStarting, [&](int number) { fileNumber = number; });
  QObject::connect(Batch, &TBatchForm::WorkWaiting, [&] {
    if (fileNumber == 4 && Batch->Running()) Click("BtnStop");
  });
  std::vector<std::string> behindTheBox;
  Prompts.WhileBoxIsUp = [&] { behindTheBox = Batch->Files(); };
  Click("BtnStart");

  EXPECT_TRUE(fs::exists(Dir.File("d_w.png")));
  EXPECT_FALSE(fs::exists(Dir.File("e_w.png")));
  EXPECT_EQ(behindTheBox, std::vector<std::string>(files.begin() + 4, files.end()));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Warning);
  EXPECT_EQ(Prompts.Boxes[0].Text,
            "Die Aktion wurde abgebrochen.\nDie Dateien in der Liste wurden noch nicht bearbeitet.");
  EXPECT_TRUE(Batch->Files().empty());
  EXPECT_EQ(Batch->StatusText(), "Batch abgebrochen...");
  EXPECT_TRUE(Batch->isVisible());
  EXPECT_FALSE(Batch->Running());
  EXPECT_TRUE(Find<QPushButton>("BtnAdd")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("ChkConfirm")->isEnabled());
}

// A confirmed run closes at once on "Abbrechen": the file on show is not saved, and a file
// being loaded is dropped when it arrives.
TEST_F(BatchFormTest, StopDuringAConfirmedRunClosesWithoutSaving) {
  Batch->AddFiles({Photo("a.png"), Photo("b.png"), Photo("c.png")});
  Click("BtnStart");
  Click("BtnStart");  // a saved, b on show
  Click("BtnStop");
  EXPECT_FALSE(Batch->isVisible());
  EXPECT_TRUE(fs::exists(Dir.File("a_w.png")));
  EXPECT_FALSE(fs::exists(Dir.File("b_w.png")));
  EXPECT_TRUE(Prompts.Boxes.empty());

  Batch->show();
  Batch->AddFiles({Dir.File("c.png")});
  QObject::connect(Batch, &TBatchForm::WorkWaiting, [&] {
    if (Batch->Running()) Click("BtnStop");
  });
  Click("BtnStart");
  EXPECT_FALSE(Batch->isVisible());
  EXPECT_TRUE(Batch->PreviewImage().IsEmpty());
  EXPECT_EQ(Batch->Files().size(), 1u);
  Batch->show();
  EXPECT_EQ(Find<QPushButton>("BtnStart")->text(), "Start");
  EXPECT_TRUE(Batch->Files().empty());
}

// The same file twice is processed twice; an unreadable one is skipped, never saved, named in
// the status when it happens and counted in the closing box.
TEST_F(BatchFormTest, UnreadableFilesAreSkippedAndCounted) {
  const std::string a = Photo("a.png");
  std::ofstream(Dir.File("kaputt.png")) << "no picture";
  Batch->AddFiles({a, Dir.File("kaputt.png"), a});
  Unattended(true);
  int starts = 0;
  QObject::connect(Batch, &TBatchForm::FileStarting, [&] { ++starts; });
  Click("BtnStart");
  EXPECT_EQ(starts, 2);  // the file listed twice is marked once
  EXPECT_TRUE(fs::exists(Dir.File("a_w.png")));
  EXPECT_FALSE(fs::exists(Dir.File("kaputt_w.png")));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Warning);
  EXPECT_EQ(Prompts.Boxes[0].Text,
            "Fertig, aber nicht jede Datei wurde gespeichert: 1 von 2 Datei(en) gespeichert.\n\n"
            "1 Datei(en) konnten nicht gelesen werden und wurden übersprungen:\nkaputt.png");

  // Last in a confirmed run: the status names it while the closing box is up.
  Prompts.Boxes.clear();
  Batch->show();
  Batch->AddFiles({Photo("b.png"), Dir.File("kaputt.png")});
  Unattended(false);
  QString statusAtBox;
  Prompts.WhileBoxIsUp = [&] { statusAtBox = Batch->StatusText(); };
  Click("BtnStart");
  Click("BtnStart");
  EXPECT_TRUE(fs::exists(Dir.File("b_w.png")));
  EXPECT_TRUE(statusAtBox.startsWith("Übersprungen, nicht lesbar: kaputt.png (")) << statusAtBox.toStdString();
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_NE(Prompts.Boxes[0].Text.find("1 Datei(en)"), std::string::npos);
}

// The target folder equal to the source's asks once, before the run, for all its files; a
// folder that cannot be made stops the run before it starts; a file that cannot be written is
// counted and named in the closing box, the run goes on and never waits on a box.
TEST_F(BatchFormTest, SameFolderQuestionAndWriteErrors) {
  const std::string a = Photo("a.png"), b = Photo("b.png");
  const auto before = ReadBytes(a);
  Find<QRadioButton>("RBCopyToDir")->setChecked(true);
  WatermarkSettings.TargetDir = Dir.Path().string() + "/";
  Batch->AddFiles({a, b});
  Unattended(true);
  Prompts.Answers = {false};
  Click("BtnStart");
  ASSERT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_EQ(Prompts.Questions[0],
            "Überschreiben?|Quell- und Zielverzeichnis sind identisch für:\na.png, b.png\n\n"
            "Sollen diese Dateien überschrieben werden?");
  EXPECT_EQ(ReadBytes(a), before);

  // No folder chosen yet: Start asks for one first and does not start without it.
  Prompts.Boxes.clear();
  Batch->show();
  Find<QRadioButton>("RBCopyToDir")->setChecked(true);
  WatermarkSettings.TargetDir.clear();
  Batch->AddFiles({a});
  Click("BtnStart");
  EXPECT_EQ(Prompts.FolderTitles.size(), 1u);
  EXPECT_FALSE(Batch->Running());
  EXPECT_TRUE(Prompts.Boxes.empty());
  EXPECT_EQ(Batch->Files().size(), 1u);

  // A folder that cannot be made (a file is in its way): said before the run, nothing done.
  std::ofstream(Dir.File("datei")) << "x";
  WatermarkSettings.TargetDir = Dir.File("datei/unter/");
  Click("BtnStart");
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Prompts.Boxes[0].Text.rfind("Das Zielverzeichnis kann nicht angelegt werden:\n", 0), 0u);
  EXPECT_FALSE(Batch->Running());

  // A missing folder is made with its parents; a file that cannot be written there is named.
  Prompts.Boxes.clear();
  Click("BtnRemoveAll");
  WatermarkSettings.TargetDir = Dir.File("neu/tief/");
  fs::create_directories(Dir.File("neu/tief/a.png"));  // a folder where a.png would go
  Batch->AddFiles({a, b});
  Unattended(true);
  Click("BtnStart");
  EXPECT_TRUE(fs::exists(Dir.File("neu/tief/b.png")));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Warning);
  EXPECT_EQ(Prompts.Boxes[0].Text.rfind(
                "Fertig, aber nicht jede Datei wurde gespeichert: 1 von 2 Datei(en) gespeichert.\n\n"
                "1 Datei(en) konnten nicht gespeichert werden:\na.png (",
                0),
            0u)
      << Prompts.Boxes[0].Text;
}

// Colliding names are listed before the run: numbered on Yes, nothing done on No. Files marked
// with these settings already are asked about once; on No they are left as they are.
TEST_F(BatchFormTest, CollisionsAndMarkedFilesAreAskedAboutOnceBeforeTheRun) {
  fs::create_directories(Dir.Path() / "x");
  fs::create_directories(Dir.Path() / "y");
  const std::string first = Photo("x/IMG.png"), second = Photo("y/IMG.png");
  Find<QRadioButton>("RBCopyToDir")->setChecked(true);
  WatermarkSettings.TargetDir = Dir.File("out/");
  Batch->AddFiles({first, second});
  Unattended(true);
  Click("BtnStart");
  ASSERT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_NE(Prompts.Questions[0].find(first + ", " + second + " \u2192 " + Dir.File("out/IMG.png")),
            std::string::npos)
      << Prompts.Questions[0];
  EXPECT_FALSE(Batch->Running());
  EXPECT_FALSE(fs::exists(Dir.File("out/IMG.png")));

  Prompts.Answers = {true};
  Click("BtnStart");
  EXPECT_TRUE(fs::exists(Dir.File("out/IMG.png")));
  EXPECT_TRUE(fs::exists(Dir.File("out/IMG-2.png")));

  // The outputs carry the run's record: run over them again, they are asked about once.
  const auto marked = ReadBytes(Dir.File("out/IMG.png"));
  Batch->show();
  Prompts.Questions.clear();
  Prompts.Boxes.clear();
  Find<QRadioButton>("RBOverwrite")->setChecked(true);
  Batch->AddFiles({Dir.File("out/IMG.png"), Dir.File("out/IMG-2.png")});
  Unattended(true);
  Prompts.Answers = {false};
  Click("BtnStart");
  ASSERT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_NE(Prompts.Questions[0].find("2 Datei(en) tragen bereits eine Markierung"),
            std::string::npos)
      << Prompts.Questions[0];
  EXPECT_EQ(ReadBytes(Dir.File("out/IMG.png")), marked);
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_NE(Prompts.Boxes[0].Text.find("2 Datei(en) waren bereits mit diesen Einstellungen markiert"),
            std::string::npos)
      << Prompts.Boxes[0].Text;
}

// The plan's cases through the dialog: a collision is asked about before any work ("No" writes
// nothing), numbered on "Yes"; a file listed twice is marked once; a missing folder is made.
TEST_F(BatchFormTest, ThePlansCasesHoldInTheDialog) {
  for (const TPlanCallerCase& c : PlanCallerCases()) {
    SCOPED_TRACE(c.Name);
    const TTempDir caseDir;
    const fs::path root = caseDir.Path();
    const std::vector<std::string> listed = LayOutPlanCase(c, root);
    const std::vector<std::string> before = FilesBelow(root);
    const auto start = [&](std::deque<bool> answers) {
      Batch->show();
      Find<QRadioButton>(c.Mode == TPlanCaseMode::Overwrite ? "RBOverwrite"
                         : c.Mode == TPlanCaseMode::ToOut   ? "RBCopyToDir"
                                                            : "RBCopy")
          ->setChecked(true);
      WatermarkSettings.TargetDir = (root / "out").string() + "/";
      Find<QRadioButton>(c.ToPng ? "RBSaveAs" : "RBKeep")->setChecked(true);
      QComboBox* types = Find<QComboBox>("CBFileTypes");
      for (int i = 0; i < types->count(); ++i)
        if (types->itemText(i).startsWith(QStringLiteral(".png"))) types->setCurrentIndex(i);
      Batch->AddFiles(listed);
      Unattended(true);
      Prompts.Questions.clear();
      Prompts.Answers = std::move(answers);
      Click("BtnStart");
    };
    if (c.Collides) {
      start({false});
      ASSERT_FALSE(Prompts.Questions.empty());
      EXPECT_NE(Prompts.Questions.front().find("\u2192"), std::string::npos) << Prompts.Questions.front();
      EXPECT_FALSE(Batch->Running());
      EXPECT_EQ(FilesBelow(root), before);
    }
    // Twice: a second run writes the same names, not new numbers past the first run's.
    for (int run = 0; run < 2; ++run) {
      start({true, true, true});
      EXPECT_EQ(FilesBelow(root), FilesAfterNumberedRun(c, before)) << "run " << run + 1;
    }
  }
}

// The target folder is on show, and the folder chooser opens there.
TEST_F(BatchFormTest, TheTargetFolderIsShownAndChosenFromThere) {
  WatermarkSettings.TargetDir = Dir.Path().string() + "/";
  Batch->SetOptionsFromSettings();
  auto* shown = Batch->findChild<TElidedLabel*>("LTargetDir");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->FullText().toStdString(), WatermarkSettings.TargetDir);
  Prompts.Folders.push_back(Dir.File("anders"));
  Click("BtnSelDir");
  ASSERT_EQ(Prompts.FolderStarts.size(), 1u);
  EXPECT_EQ(Prompts.FolderStarts[0], Dir.Path().string() + "/");
  EXPECT_EQ(WatermarkSettings.TargetDir, Dir.File("anders") + "/");
  EXPECT_EQ(shown->FullText().toStdString(), WatermarkSettings.TargetDir);
}

// Adding through the dialog keeps the order and duplicates; removing follows the selection;
// dropped folders add the images directly in them.
TEST_F(BatchFormTest, TheListAddsRemovesAndTakesDrops) {
  const std::string a = Photo("a.png"), b = Photo("b.png");
  WatermarkSettings.LastImageDir = Dir.Path().string() + "/";
  Prompts.FileLists.push_back({b, a, b});
  Click("BtnAdd");
  ASSERT_EQ(Prompts.Requests.size(), 1u);
  EXPECT_EQ(Prompts.Requests[0].Folder, WatermarkSettings.LastImageDir);
  EXPECT_EQ(Batch->Files(), (std::vector<std::string>{b, a, b}));
  EXPECT_TRUE(Find<QPushButton>("BtnStart")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("BtnRemove")->isEnabled());
  Find<QListWidget>("LBFiles")->setCurrentRow(1);
  EXPECT_TRUE(Find<QPushButton>("BtnRemove")->isEnabled());
  Click("BtnRemove");
  EXPECT_EQ(Batch->Files(), (std::vector<std::string>{b, b}));
  Click("BtnRemoveAll");
  EXPECT_TRUE(Batch->Files().empty());
  EXPECT_FALSE(Find<QPushButton>("BtnStart")->isEnabled());

  fs::create_directories(Dir.File("mappe/innen"));
  SaveImageFile(Dir.File("mappe/z.jpg"), MakePhotoLikeImage(16, 16), TIOParams{});
  SaveImageFile(Dir.File("mappe/innen/x.png"), MakePhotoLikeImage(16, 16), TIOParams{});
  std::ofstream(Dir.File("mappe/notiz.txt")) << "text";
  fs::copy_file(a, Dir.File("mappe/m.png"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir.File("mappe"))),
                QUrl::fromLocalFile(QString::fromStdString(a)),
                QUrl::fromLocalFile(QString::fromStdString(Dir.File("mappe/notiz.txt")))});
  QWidget* list = Find<QListWidget>("LBFiles")->viewport();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &drop);
  EXPECT_EQ(Batch->Files(),
            (std::vector<std::string>{Dir.File("mappe/m.png"), Dir.File("mappe/z.jpg"), a}));
}

// A change while a file is being loaded waits for the timer: exactly one more pass follows once
// the file is on show, with the changed value.
TEST_F(BatchFormTest, ChangesDuringLoadingRunOnePassAfterwards) {
  Batch->AddFiles({Photo("a.png"), Photo("b.png")});
  int fileNumber = 0;
  QObject::connect(Batch, &TBatchForm::FileStarting, [&](int number) { fileNumber = number; });
  QObject::connect(Batch, &TBatchForm::WorkWaiting, [&] {
    if (fileNumber == 2) Find<QSlider>("TrackBar")->setValue(200);
  });
  Click("BtnStart");
  Click("BtnStart");  // a saved, b loading while the slider moves
  EXPECT_EQ(Find<QSlider>("TrackBar")->value(), 200);
  EXPECT_TRUE(Batch->Timer().isActive());
  QTRY_VERIFY_WITH_TIMEOUT(!Batch->Timer().isActive(), 2000);
  EXPECT_FALSE(Batch->Busy());
  EXPECT_EQ(Batch->RunValues().WaterIntensity, 200);
  EXPECT_EQ(Batch->PreviewImage().Width(), 160);
}

// The hidden text cannot survive JPEG: said once when the run starts.
TEST_F(BatchFormTest, HiddenTextLostToTheOutputTypeIsSaidOnce) {
  Form->Switch(TMarkSwitch::Hidden)->setChecked(true);
  WatermarkSettings.HiddenText = "geheim";
  SaveImageFile(Dir.File("a.jpg"), MakePhotoLikeImage(64, 48), TIOParams{});
  Batch->AddFiles({Dir.File("a.jpg"), Dir.File("a.jpg"), Photo("b.png")});
  Unattended(true);
  Click("BtnStart");
  ASSERT_EQ(Prompts.Boxes.size(), 2u);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Hinweis");
  EXPECT_EQ(Prompts.Boxes[0].Text.rfind("Der versteckte Text bleibt in diesen Dateitypen nicht erhalten: JPEG.", 0), 0u);
  EXPECT_EQ(Prompts.Boxes[1].Caption, "Bestätigung");
}

// A photo smaller than the logo is saved without it, and the closing box names it.
TEST_F(BatchFormTest, PhotosSmallerThanTheLogoAreNamed) {
  SaveImageFile(Dir.File("logo.png"), MakePhotoLikeImage(200, 150), TIOParams{});
  Prompts.Files.push_back(Dir.File("logo.png"));
  Form->findChild<QPushButton*>("BtnLoadLogo")->click();
  Form->Switch(TMarkSwitch::Logo)->setChecked(true);
  SaveImageFile(Dir.File("gross.png"), MakePhotoLikeImage(400, 300), TIOParams{});
  Batch->AddFiles({Photo("klein.png"), Dir.File("gross.png")});
  Unattended(true);
  Click("BtnStart");
  EXPECT_TRUE(fs::exists(Dir.File("klein_w.png")));
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Text,
            "Fertig. Die gewünschten Dateien wurden mit Wasserzeichen versehen.\n\n"
            "Das Logo ist größer als 1 Bild(er) und fehlt darin:\nklein.png");
}

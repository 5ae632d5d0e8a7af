// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window as a user meets it, offscreen: start-up, open, the live pipeline, save.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Global.h"
#include "app/ImageView.h"
#include "app/MainForm.h"
#include "engine/HiddenText.h"
#include "imagelib/ImageFile.h"
#include "settings/BigIni.h"
#include "tests/app/MainFormFixture.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TestUtil.h"

namespace {

using MainFormTest = TMainFormFixture;

// Copies the parameters the load filled in only when paramsOut is given. The load's own result is
// not looked at here.
TImage Load(const std::string& path, TIOParams* paramsOut = nullptr) {
  TImage image;
  TIOParams params;
  LoadImageFile(path, image, params);
  if (paramsOut) *paramsOut = params;
  return image;
}

}  // namespace

TEST_F(MainFormTest, FirstStartShowsTheDefaultsAndCloseWritesEveryKeyOnce) {
  // On the first start the temporary program folder holds no settings file, so every value comes
  // from the defaults.
  Start();
  EXPECT_EQ(Form->windowTitle(), "Vantoria");
  EXPECT_EQ(Form->size(), QSize(745, 550));
  EXPECT_EQ(Form->StatusText(0), "Vantoria Version 1.31");
  EXPECT_EQ(Form->PageControl()->currentWidget()->objectName(), "TabText");
  for (TMarkSwitch which :
       {TMarkSwitch::Text, TMarkSwitch::Logo, TMarkSwitch::Hidden, TMarkSwitch::Exif})
    EXPECT_TRUE(Form->Switch(which)->isChecked());
  EXPECT_EQ(WatermarkSettings.LastImageDir, PicturesFolder());
  EXPECT_EQ(WatermarkSettings.LastProfileDir, DocumentsFolder());
  EXPECT_EQ(WatermarkSettings.LastProfileName, "");
  EXPECT_EQ(Edit("EWatermark")->text(), "Watermark");
  for (const char* off : {"AcSave", "AcSaveAs", "AcViewFit", "AcViewOrigSize", "AcViewWater"})
    EXPECT_FALSE(Enabled(off)) << off;
  EXPECT_TRUE(Enabled("AcOpen"));
  EXPECT_TRUE(Enabled("MenFileOpen"));
  EXPECT_FALSE(Enabled("MenFileSave"));
  EXPECT_EQ(Form->Action("MenFileOpen")->shortcut(), QKeySequence(QKeySequence::Open));
  Close();

  // Closing the window writes the settings file into the program folder that Start passed to the
  // window.
  const std::string ini = Dir.File(kAppSettingsName);
  TBigIniFile store(ini);
  EXPECT_EQ(store.ReadString("Global", "LastImageDir", "?"), PicturesFolder());
  EXPECT_EQ(store.ReadString("Profiles", "LastSaveDir", "?"), DocumentsFolder());
  EXPECT_EQ(store.ReadString("Profiles", "LastName", "?"), "");
  // The keys later than the first thirty wait until they are used.
  for (const TProfileValue& value : ProfileValues(WatermarkSettings, {}, {}))
    EXPECT_EQ(store.ReadString(value.Section, value.Key, "<none>") == "<none>", value.Later)
        << value.Key;

  // A run that changes nothing leaves the file as it was, to the byte and the time.
  const std::vector<uint8_t> before = ReadBytes(ini);
  // Moves the file's modification time far into the past. A rewrite with the same content would
  // then still show as a new time, which comparing bytes alone would miss.
  utimbuf old{1000000000, 1000000000};
  ASSERT_EQ(utime(ini.c_str(), &old), 0);
  Start();
  Close();
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(ReadBytes(ini), before);
}

TEST_F(MainFormTest, OpeningShowsNameSizeQualityAndHiddenTextAndFitsTheView) {
  struct TCase {
    std::string Name;
    int Quality;
    std::string Hidden;
    QString Panel2;
    QString HiddenLabel;
  } cases[] = {
      {"photo.jpg", 90, "", "640 x 480 (Q90)", "Kein versteckter Text vorhanden."},
      {"marked.png", 90, "Grüße aus Köln", "640 x 480 (Q80)", "Grüße aus Köln"},
  };
  Start();
  for (const TCase& c : cases) {
    Open(Photo(c.Name, 640, 480, c.Quality, c.Hidden));
    EXPECT_EQ(Form->StatusText(0), "") << c.Name;
    EXPECT_EQ(Form->StatusText(1), QString::fromStdString(c.Name));
    EXPECT_EQ(Form->StatusText(2), c.Panel2);
    EXPECT_EQ(Label("LHiddenText"), c.HiddenLabel);
    EXPECT_TRUE(Form->View()->IsFitted()) << c.Name;
    for (const char* on : {"AcSave", "AcSaveAs", "AcViewFit", "AcViewOrigSize", "AcViewWater"})
      EXPECT_TRUE(Enabled(on)) << on;
  }
  // The first open dialog starts in the pictures folder. After the open, the folder of the chosen
  // file, with a trailing slash, becomes the last image folder.
  EXPECT_EQ(Prompts.Requests.front().Folder, PicturesFolder());
  EXPECT_EQ(WatermarkSettings.LastImageDir, Dir.Path().string() + "/");
}

TEST_F(MainFormTest, TypingRunsThePipelineOncePerKeyAndTheSavedFileCarriesTheMark) {
  Start();
  const std::string path = Photo("photo.png", 320, 200);
  const TImage original = Load(path);
  Open(path);
  const int runs = Form->PipelineRuns();
  Edit("EWatermark")->setFocus();
  // Selecting all first makes the typed keys replace the default text.
  Edit("EWatermark")->selectAll();
  QTest::keyClicks(Edit("EWatermark"), "Max");
  // Three keys produce three runs, one per key.
  EXPECT_EQ(Form->PipelineRuns(), runs + 3);
  EXPECT_EQ(WatermarkSettings.WaterText, "Max");
  EXPECT_NE(Form->TextCorner(), kNoCorner);

  Prompts.Answers.push_back(true);  // "Originaldatei überschreiben?"
  Form->AcSaveExecute();
  EXPECT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_EQ(Form->StatusText(0), "Bild gespeichert.");
  const TImage saved = Load(path);
  // PNG keeps pixels exactly, so the saved file must match the shown image pixel for pixel. The
  // next check shows the mark changed more than 50 pixels of the original.
  EXPECT_EQ(saved.Data(), Form->DisplayedImage().Data());
  EXPECT_GT(DifferingPixels(saved, original), 50);
}

// Two requests while a run is at work start exactly one further run, with the settings of the
// moment the timer fires.
TEST_F(MainFormTest, RequestsDuringARunAreMergedIntoOneFurtherRun) {
  Start();
  Open(Photo("photo.png", 320, 200));
  const int runs = Form->PipelineRuns();
  bool requested = false;
  // The handler runs while a run is in progress. The flag lets it act only during the first run,
  // so the merged run does not ask again.
  QObject::connect(Form.get(), &TMainForm::RunStamping, Form.get(), [&] {
    if (requested) return;
    requested = true;
    Form->ApplyWatermarks();
    WatermarkSettings.WaterText = "later";
    Form->ApplyWatermarks();
    EXPECT_TRUE(Form->Busy());
  });
  Form->ApplyWatermarks();
  // The direct call ran once, and the two requests made during it left the timer armed instead of
  // starting runs of their own.
  EXPECT_EQ(Form->PipelineRuns(), runs + 1);
  EXPECT_TRUE(Form->Timer().isActive());
  EXPECT_FALSE(Form->Busy());
  // Waits up to two seconds for the timer to fire. That must add exactly one run, and the 450 ms
  // wait afterwards shows no third run follows.
  QTRY_COMPARE_WITH_TIMEOUT(Form->Timer().isActive(), false, 2000);
  EXPECT_EQ(Form->PipelineRuns(), runs + 2);
  QTest::qWait(450);
  EXPECT_EQ(Form->PipelineRuns(), runs + 2);
}

TEST_F(MainFormTest, SavingWithOnlyExifOnKeepsTheOpenedQuality) {
  Start();
  // With no question before saving and a quality setting of 90, the 70 of the opened file tells
  // which quality was used.
  WatermarkSettings.AskBeforeSave = false;
  WatermarkSettings.JpegQuality = 90;
  const std::string path = Photo("photo.jpg", 320, 200, 70);
  Open(path);
  struct TCase {
    std::initializer_list<TMarkSwitch> On;
    int Quality;
  } cases[] = {{{TMarkSwitch::Exif}, 70}, {{TMarkSwitch::Exif, TMarkSwitch::Hidden}, 90}};
  for (const TCase& c : cases) {
    Open(path);  // the file's quality again, after the save before
    SwitchOnly(c.On);
    Form->AcSaveExecute();
    TIOParams params;
    Load(path, &params);
    EXPECT_EQ(params.JpegQuality, c.Quality);
    // Both saves write "Vantoria" as the software tag.
    EXPECT_EQ(params.Software(), "Vantoria");
  }
  EXPECT_TRUE(Prompts.Questions.empty());
}

TEST_F(MainFormTest, SaveAsThenSaveWritesTheNewFile) {
  Start();
  const std::string path = Photo("photo.png", 320, 200);
  const std::vector<uint8_t> originalBytes = ReadBytes(path);
  Open(path);
  Prompts.Files.push_back(Dir.File("copy.bmp"));
  Form->AcSaveAsExecute();
  // Save-as offers the opened name with the PNG filter first, and afterwards the window works on
  // the new name.
  EXPECT_TRUE(Prompts.Questions.empty());  // save-as never asks
  EXPECT_EQ(Form->CurrentFileName(), Dir.File("copy.bmp"));
  EXPECT_EQ(Form->StatusText(1), "copy.bmp");
  EXPECT_EQ(Prompts.Requests.back().FileName, path);
  EXPECT_EQ(Prompts.Requests.back().Filters.front().Name, "Portable Network Graphics");
  Edit("EWatermark")->setText("Neu");
  Prompts.Answers.push_back(true);
  // Save after save-as writes the copy, and the original PNG keeps its bytes.
  Form->AcSaveExecute();
  EXPECT_EQ(Load(Dir.File("copy.bmp")).Data(), Form->DisplayedImage().Data());
  EXPECT_EQ(ReadBytes(path), originalBytes);
}

// A HEIC from a phone can only be read: Save asks for a name, offering the same one as JPEG,
// and the HEIC is never written over.
TEST_F(MainFormTest, SavingAPhotoThatCanOnlyBeReadOffersItAsJpeg) {
  Start();
  const std::string png = Photo("phone.png", 320, 200);
  const std::string heic = Dir.File("IMG_0001.heic");
  // Needs the heif-enc tool on the path to make a HEIC from the PNG. Both paths are shell-quoted
  // for the command line.
  ASSERT_EQ(std::system(("heif-enc -q 90 -o " + ShellQuote(heic) + " " + ShellQuote(png) +
                         " >/dev/null 2>&1").c_str()), 0);
  const std::vector<uint8_t> original = ReadBytes(heic);
  Open(heic);
  ASSERT_EQ(Form->CurrentFileName(), heic);
  Prompts.Files.push_back(Dir.File("IMG_0001.jpg"));
  Form->AcSaveExecute();
  // Save must have opened a file dialog rather than writing the HEIC. The dialog offers the same
  // base name with .jpg and the JPEG filter first.
  ASSERT_FALSE(Prompts.Requests.empty());
  EXPECT_EQ(Prompts.Requests.back().FileName, Dir.File("IMG_0001.jpg"));
  EXPECT_EQ(Prompts.Requests.back().Filters.front().Name, "JPEG Bitmap");
  EXPECT_EQ(Form->CurrentFileName(), Dir.File("IMG_0001.jpg"));
  EXPECT_EQ(Load(Dir.File("IMG_0001.jpg")).Width(), 320);
  EXPECT_EQ(ReadBytes(heic), original);
}

TEST_F(MainFormTest, AFailedOpenSaysWhyAndForgetsTheFile) {
  Start();
  const std::string good = Photo("photo.png", 320, 200);
  Open(good);
  // Eight bytes that do not make a loadable image.
  WriteBytes(Dir.File("broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'});
  Open(Dir.File("broken.jpg"));
  EXPECT_TRUE(Form->StatusText(0).startsWith("Das Bild konnte nicht geladen werden: broken.jpg"))
      << Form->StatusText(0).toStdString();
  // The failed open leaves the status panels on the image shown before, but clears the file name
  // and both corners. Save stays enabled while the view actions are disabled.
  EXPECT_EQ(Form->StatusText(1), "photo.png");
  EXPECT_EQ(Form->StatusText(2), "320 x 200 (Q80)");
  EXPECT_EQ(Form->CurrentFileName(), "");
  EXPECT_EQ(Form->TextCorner(), kNoCorner);
  EXPECT_EQ(Form->LogoCorner(), kNoCorner);
  EXPECT_TRUE(Enabled("AcSave"));
  EXPECT_FALSE(Enabled("AcViewFit"));
  EXPECT_FALSE(Enabled("AcViewWater"));
  // Saving asks its question and then writes nothing.
  const std::vector<uint8_t> before = ReadBytes(good);
  Prompts.Answers.push_back(true);
  Form->AcSaveExecute();
  EXPECT_EQ(Prompts.Questions.size(), 1u);
  // No error box is shown, and the earlier file keeps its bytes.
  EXPECT_TRUE(Prompts.Boxes.empty());
  EXPECT_EQ(ReadBytes(good), before);
}

TEST_F(MainFormTest, ALogoLargerThanThePhotoWarnsOnlyFromAnotherPage) {
  const std::string logo = Photo("logo.png", 400, 300);
  {
    // The settings file is written before Start, so the window reads the oversized logo as it
    // starts.
    std::ofstream ini(Dir.File(kAppSettingsName));
    ini << "[Global]\nLogo=" << logo << "\n";
  }
  Start();
  const std::string small = Photo("small.png", 200, 150);
  Open(small);  // the text page is on show
  // Opening on the text page (index 0) gives one warning box and a hint, and places no logo.
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Warning);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Hinweis");
  EXPECT_EQ(Prompts.Boxes[0].Text,
            "Logo ist zu groß für das aktuelle Bild.\nBitte wählen Sie ein Bild, das kleiner als "
            "das Original ist.");
  EXPECT_EQ(Label("LHint"), "Das Logo ist zu groß für das aktuelle Bild.");
  EXPECT_EQ(Form->LogoCorner(), kNoCorner);

  Form->PageControl()->setCurrentIndex(1);
  // Opening again on page 1 adds no box but keeps the hint. A photo larger than the logo clears
  // the hint and places the logo.
  Open(small);
  EXPECT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Label("LHint"), "Das Logo ist zu groß für das aktuelle Bild.");
  Open(Photo("large.png", 800, 600));
  EXPECT_EQ(Label("LHint"), "");
  EXPECT_NE(Form->LogoCorner(), kNoCorner);
}

// With the English language file beside the program, the window's texts are English while the
// actions keep their German captions (menu entries and links carry their own).
TEST_F(MainFormTest, TheLanguageFileBesideTheProgramTranslatesTheWindow) {
  // VANTORIA_RESOURCES names the folder holding the language files. The copy is placed beside the
  // program, in the folder Start passes to the window.
  std::filesystem::copy_file(std::string(VANTORIA_RESOURCES) + "/english.lng", Dir.File("english.lng"));
  Start();
  EXPECT_EQ(Form->HelpFile(), Dir.File("help/vantoria-en.html"));
  const std::pair<const char*, QString> texts[] = {
      {"MenFileOpen", "Open image..."}, {"AcOpen", "Bild laden..."}};
  for (const auto& [name, text] : texts) EXPECT_EQ(Form->Action(name)->text(), text) << name;
  EXPECT_EQ(Form->findChild<QWidget*>("NavBarGroupFunctions")->property("caption").toString(),
            "Functions");
  EXPECT_EQ(Form->findChild<QAbstractButton*>("NavBarItemOpenImage")->text(), "Open image...");
  EXPECT_EQ(Form->PageControl()->tabText(0), "Text watermark");
  EXPECT_EQ(Form->Switch(TMarkSwitch::Exif)->text(), "EXIF copyright");
  // The file dialogs come after the window's first paint, translated like the rest.
  EXPECT_EQ(Form->findChild<QWidget*>("OpenImageDialog"), nullptr);
  Form->BuildFileDialogs();
  EXPECT_EQ(Form->findChild<QWidget*>("OpenImageDialog")->windowTitle(), "Select image file...");
  ExpectNavigationLinksFit();
  // The error for a missing file is English too.
  Open(Dir.File("missing.png"));
  EXPECT_TRUE(Form->StatusText(0).startsWith("The image could not be opened: ")) << Form->StatusText(0).toStdString();
}

TEST_F(MainFormTest, WithoutALanguageFileTheHelpFileIsTheGermanOne) {
  Start();
  EXPECT_EQ(Form->HelpFile(), Dir.File("help/vantoria-de.html"));
  ExpectNavigationLinksFit();
}

// After each run the view shows the mark at 1:1 with its corner at the top left, or the whole
// image for the fitted logo on the logo page; a switched-off kind keeps its last corner.
TEST_F(MainFormTest, ShowingTheMarkFollowsThePageOnShow) {
  const std::string logo = Photo("logo.png", 60, 40);
  {
    std::ofstream ini(Dir.File(kAppSettingsName));
    // Pos=0 and Pos=8 with zero indents put the text at (0,0) and the logo at (2000-60, 1500-40) =
    // (1940, 1460), its bottom-right corner.
    ini << "[Global]\nLogo=" << logo << "\n[Logo]\nPos=8\nIndentX=0\nIndentY=0\n"
        << "[Water]\nPos=0\nIndentX=0\nIndentY=0\n";
  }
  Start();
  Form->resize(745, 550);
  Form->show();
  Open(Photo("photo.png", 2000, 1500));
  const QPoint text = Form->TextCorner(), logoCorner = Form->LogoCorner();
  ASSERT_EQ(text, QPoint(0, 0));
  ASSERT_EQ(logoCorner, QPoint(1940, 1460));
  struct TCase {
    int Page;
    int LogoPos;
    bool Fitted;
    QPoint Corner;  // the image point at the view's top left, clamped by the view
  } cases[] = {{0, 8, false, text}, {1, 8, false, logoCorner}, {2, 8, false, logoCorner},
               {3, 8, false, logoCorner}, {1, kPosFitted, true, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Page);
    WatermarkSettings.LogoPos = c.LogoPos;
    Form->PageControl()->setCurrentIndex(c.Page);
    // Fitting first shows that the action itself leaves the fitted state and sets 100 %.
    Form->View()->Fit();
    Form->AcViewWaterExecute();
    EXPECT_EQ(Form->View()->IsFitted(), c.Fitted);
    if (c.Fitted) continue;
    EXPECT_EQ(Form->View()->Zoom(), 100);
    const int maxX = 2000 - Form->View()->viewport()->width(), maxY = 1500 - Form->View()->viewport()->height();
    // The logo corner lies beyond the largest scroll position, so the view clamps it, as the min
    // expresses.
    EXPECT_EQ(Form->View()->ViewX(), std::min(c.Corner.x(), maxX));
    EXPECT_EQ(Form->View()->ViewY(), std::min(c.Corner.y(), maxY));
  }
  // Text switched off: its corner stays, and the action still takes the view there.
  WatermarkSettings.LogoPos = 8;
  Form->Switch(TMarkSwitch::Text)->setChecked(false);
  EXPECT_EQ(Form->TextCorner(), text);
  Form->PageControl()->setCurrentIndex(0);
  Form->View()->Fit();
  Form->AcViewWaterExecute();
  EXPECT_EQ(Form->View()->ViewX(), 0);
  EXPECT_FALSE(Form->View()->IsFitted());
}

TEST_F(MainFormTest, EditCommandsActOnTheFocusedTextField) {
  Start();
  Form->show();
  // Making the window active lets setFocus take effect offscreen, which the edit actions follow.
  QApplication::setActiveWindow(Form.get());
  QLineEdit* edit = Edit("EWatermark");
  edit->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(Enabled("AcEditCopy"));
  edit->selectAll();
  EXPECT_TRUE(Enabled("AcEditCut"));
  EXPECT_TRUE(Enabled("AcEditCopy"));
  // Cutting the whole text empties the field and the setting. Pasting through the menu's own
  // action puts "Watermark" back from the clipboard.
  Form->Action("AcEditCut")->trigger();
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(WatermarkSettings.WaterText, "");  // the cut runs the field's handler
  EXPECT_TRUE(Enabled("AcEditPaste"));
  Form->Action("MenEditPaste")->trigger();
  EXPECT_EQ(WatermarkSettings.WaterText, "Watermark");
}

TEST_F(MainFormTest, AnImageDroppedOnTheWindowOpens) {
  Start();
  const std::string path = Photo("dropped.png", 120, 80);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form.get(), &enter);
  // The enter event must be accepted, or the drop would not follow in a real drag.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form.get(), &drop);
  EXPECT_EQ(Form->CurrentFileName(), path);
  EXPECT_EQ(Form->StatusText(1), "dropped.png");
}

// The window comes back where and as large as it was left; the section is written again as read.
TEST_F(MainFormTest, TheWindowsPlaceIsKeptBetweenRuns) {
  {
    std::ofstream ini(Dir.File(kAppSettingsName));
    // Maximized=0 means the stored place and size are used as they are. After Close, the same
    // values are written back.
    ini << "[Window]\nLeft=10\nTop=20\nWidth=780\nHeight=560\nMaximized=0\n";
  }
  Start();
  EXPECT_EQ(Form->size(), QSize(780, 560));
  EXPECT_EQ(Form->pos(), QPoint(10, 20));
  Close();
  TBigIniFile ini(Dir.File(kAppSettingsName));
  EXPECT_EQ(ini.ReadInteger("Window", "Width", 0), 780);
  EXPECT_EQ(ini.ReadInteger("Window", "Left", 0), 10);
}

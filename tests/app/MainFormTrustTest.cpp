// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window where a photographer must be able to trust it: it shows the photo it opened,
// replaces no file unasked, loads only profiles, survives hostile files and errors.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/ImageView.h"
#include "common/FileUtil.h"
#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "settings/BigIni.h"
#include "tests/app/MainFormFixture.h"

namespace {

using MainFormTrustTest = TMainFormFixture;
using namespace std::chrono_literals;

// A photo of one colour, saved by the image library.
std::string SolidPhoto(const std::string& path, int width, int height, uint8_t b, uint8_t g,
                       uint8_t r) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      image.Row(y)[3 * x] = b;
      image.Row(y)[3 * x + 1] = g;
      image.Row(y)[3 * x + 2] = r;
    }
  SaveImageFile(path, image, {});
  return path;
}

// A FIFO that nothing ever writes to: a reader that opens it blocks. Should one block anyway, a
// watchdog opens the other end after a while and closes it, so the test fails on its clock
// instead of hanging.
class TFifo {
public:
  explicit TFifo(std::string path) : Path(std::move(path)) {
    EXPECT_EQ(::mkfifo(Path.c_str(), 0600), 0);
    Watchdog = std::thread([this] {
      for (int i = 0; i < 100 && !Done; ++i) std::this_thread::sleep_for(100ms);
      if (Done) return;
      const int fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
  }
  ~TFifo() {
    Done = true;
    Watchdog.join();
  }
  const std::string& Name() const { return Path; }

private:
  std::string Path;
  std::atomic<bool> Done{false};
  std::thread Watchdog;
};

template <class F>
double SecondsFor(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The colour the view draws at its centre.
QColor ViewCentre(TImageView* view) {
  const QImage shot = view->viewport()->grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

}  // namespace

// One camera gives photos of one size: the second must replace the first in the view, in its
// reduced copies too, while the marks are stamped as usual.
TEST_F(MainFormTrustTest, ASecondPhotoOfTheSameSizeIsTheOneShown) {
  Start();
  Form->show();
  const std::string red = SolidPhoto(Dir.File("a.png"), 1600, 1200, 0, 0, 255);
  const std::string blue = SolidPhoto(Dir.File("b.png"), 1600, 1200, 255, 0, 0);
  Open(red);
  EXPECT_EQ(ViewCentre(Form->View()), QColor(255, 0, 0));
  Open(blue);
  EXPECT_EQ(Form->StatusText(1), "b.png");
  EXPECT_TRUE(Form->View()->IsFitted());
  EXPECT_EQ(ViewCentre(Form->View()), QColor(0, 0, 255));
  Form->AcViewFitExecute();
  EXPECT_EQ(ViewCentre(Form->View()), QColor(0, 0, 255));
}

// The question comes for the name written: "C" typed with JPEG chosen writes "C.jpg".
TEST_F(MainFormTrustTest, SaveAsAsksBeforeReplacingTheFileTheTypedNameBecomes) {
  Start();
  Open(Photo("photo.png", 320, 200));
  const std::string existing = Photo("C.jpg", 64, 48);
  const std::vector<uint8_t> before = ReadBytes(existing);

  // The scripted save dialog hands back the name the dialog gives for a typed "C".
  Prompts.Files.push_back(existing);
  Form->AcSaveAsExecute();
  ASSERT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_EQ(Prompts.Questions[0],
            "Überschreiben?|Die Datei \"C.jpg\" existiert bereits.\nSoll sie ersetzt werden?");
  EXPECT_EQ(ReadBytes(existing), before);
  EXPECT_EQ(Form->CurrentFileName(), Dir.File("photo.png"));

  Prompts.Files.push_back(existing);
  Prompts.Answers.push_back(true);
  Form->AcSaveAsExecute();
  EXPECT_NE(ReadBytes(existing), before);
  EXPECT_EQ(Form->CurrentFileName(), existing);
}

// Qt's own save dialog: "C" typed with the JPEG type chosen comes back as "C.jpg".
TEST_F(MainFormTrustTest, TheSaveDialogAddsTheChosenTypesExtension) {
  SetPrompts(nullptr);
  TFileRequest request;
  request.Folder = Dir.Path().string();
  request.Filters = {{"Portable Network Graphics", {"*.png"}}, {"JPEG Bitmap", {"*.jpg", "*.jpeg"}}};
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return ADD_FAILURE() << "no file dialog";
    dialog->selectNameFilter(dialog->nameFilters().at(1));
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("C");
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::optional<std::string> path = ::Prompts().SaveFile(request);
  SetPrompts(&Prompts);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, Dir.File("C.jpg"));
}

// A profile that moves the text, changes its margins and names a logo: the view shows all of it
// at once, and an immediate save writes it.
TEST_F(MainFormTrustTest, ALoadedProfileIsInThePreviewAndInAnImmediateSave) {
  Start();
  const std::string path = Photo("photo.png", 640, 480);
  Open(path);
  const QPoint before = Form->TextCorner();
  ASSERT_NE(before, kNoCorner);
  const std::string logo = Photo("logo.png", 80, 60);
  {
    std::ofstream profile(Dir.File("moved.prw"));
    profile << "[Global]\nLogo=" << logo << "\n[Water]\nPos=8\nIndentX=5\nIndentY=7\n"
            << "[Logo]\nPos=0\nIndentX=0\nIndentY=0\n[Hidden]\nApply=0\n";
  }
  Prompts.Files.push_back(Dir.File("moved.prw"));
  const int runs = Form->PipelineRuns();
  Form->AcLoadProfileExecute();
  EXPECT_EQ(Form->PipelineRuns(), runs + 1);
  EXPECT_TRUE(Prompts.Boxes.empty());

  // What the engine stamps for these settings from the opened photo.
  TImage expected;
  TIOParams params;
  LoadImageFile(path, expected, params);
  TImage logoPixels;
  TIOParams logoParams;
  LoadImageFile(logo, logoPixels, logoParams);
  const TMarkRects rects = StampMarks(
      expected, params, MarkJobFromSettings(WatermarkSettings, Form->Switches(), &logoPixels, {}));
  ASSERT_TRUE(rects.Text && rects.Logo);
  EXPECT_EQ(rects.Logo->Left, 0);
  EXPECT_EQ(rects.Text->Right, 640 - 5);
  EXPECT_EQ(Form->TextCorner(), QPoint(rects.Text->Left, rects.Text->Top));
  EXPECT_EQ(Form->LogoCorner(), QPoint(0, 0));
  EXPECT_EQ(Form->DisplayedImage().Data(), expected.Data());

  WatermarkSettings.AskBeforeSave = false;
  Form->AcSaveExecute();
  TImage saved;
  LoadImageFile(path, saved, params);
  EXPECT_EQ(saved.Data(), expected.Data());
}

// Saving over a profile asks; No leaves it as it was.
TEST_F(MainFormTrustTest, SavingOverAProfileAsks) {
  Start();
  const std::string profile = Dir.File("studio.prw");
  std::ofstream(profile) << "[Water]\nText=Studio\n";
  Edit("EWatermark")->setText("Anders");
  Prompts.Files.push_back(profile);
  Form->AcSaveProfileExecute();
  ASSERT_EQ(Prompts.Questions.size(), 1u);
  EXPECT_NE(Prompts.Questions[0].find("studio.prw"), std::string::npos);
  TBigIniFile unchanged(profile);
  EXPECT_EQ(unchanged.ReadString("Water", "Text", ""), "Studio");
  EXPECT_FALSE(unchanged.HasSection("Font"));

  Prompts.Files.push_back(profile);
  Prompts.Answers.push_back(true);
  Form->AcSaveProfileExecute();
  TBigIniFile replaced(profile);
  EXPECT_EQ(replaced.ReadString("Water", "Text", ""), "Anders");
}

// A name that does not exist and a file that is no profile: an error box, and every setting and
// switch stays as it was.
TEST_F(MainFormTrustTest, LoadingSomethingThatIsNoProfileChangesNothing) {
  Start();
  Edit("EWatermark")->setText("Meins");
  Form->Switch(TMarkSwitch::Hidden)->setChecked(false);
  std::ofstream(Dir.File("notes.prw")) << "Einkaufsliste\n[Sonstiges]\nMilch=1\n";
  struct TCase {
    std::string Path;
    std::string Reason;
  } cases[] = {{Dir.File("missing.prw"), "missing.prw: Die Datei existiert nicht."},
               {Dir.File("notes.prw"), "notes.prw: Die Datei ist kein Profil."}};
  for (const TCase& c : cases) {
    Prompts.Boxes.clear();
    const TWatermarkSettings before = WatermarkSettings;
    Prompts.Files.push_back(c.Path);
    Form->AcLoadProfileExecute();
    ASSERT_EQ(Prompts.Boxes.size(), 1u) << c.Path;
    EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Error);
    EXPECT_EQ(Prompts.Boxes[0].Text, c.Reason);
    EXPECT_EQ(WatermarkSettings.WaterText, "Meins");
    EXPECT_EQ(WatermarkSettings.FontName, before.FontName);
    EXPECT_EQ(WatermarkSettings.WaterPos, before.WaterPos);
    EXPECT_FALSE(Form->Switch(TMarkSwitch::Hidden)->isChecked());
    EXPECT_TRUE(Form->Switch(TMarkSwitch::Text)->isChecked());
  }
  EXPECT_TRUE(Prompts.Requests.back().MustExist);
}

// An error inside a run (here too little memory) is shown in a box; the busy flag is cleared and
// the next change stamps as before.
TEST_F(MainFormTrustTest, AnErrorInsideThePipelineIsShownAndTheProgramGoesOn) {
  Start();
  Open(Photo("photo.png", 320, 200));
  bool fail = true;
  QObject::connect(Form.get(), &TMainForm::RunStamping, Form.get(), [&] {
    if (fail) throw std::bad_alloc();
  });
  Edit("EWatermark")->setText("Groß");
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Prompts.Boxes[0].Caption, "Fehler");
  EXPECT_NE(Prompts.Boxes[0].Text.find("Nicht genügend Arbeitsspeicher."), std::string::npos)
      << Prompts.Boxes[0].Text;
  EXPECT_FALSE(Form->Busy());

  fail = false;
  const int runs = Form->PipelineRuns();
  Edit("EWatermark")->setText("Klein");
  EXPECT_EQ(Form->PipelineRuns(), runs + 1);
  EXPECT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_NE(Form->TextCorner(), kNoCorner);
}

// The barrier at the event loop: whatever a handler throws comes up as a box.
TEST_F(MainFormTrustTest, AnErrorEscapingAHandlerIsShownAndTheLoopGoesOn) {
  Start();
  QTimer::singleShot(0, Form.get(), [] { throw std::runtime_error("kaputt"); });
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(Prompts.Boxes.size(), 1u);
  EXPECT_EQ(Prompts.Boxes[0].Kind, TBoxKind::Error);
  EXPECT_NE(Prompts.Boxes[0].Text.find("kaputt"), std::string::npos);
  bool later = false;
  QTimer::singleShot(0, Form.get(), [&] { later = true; });
  QTRY_VERIFY(later);
}

// Markup in a language file is shown as written, not loaded as an image.
TEST_F(MainFormTrustTest, ALanguageFileWithMarkupIsShownAsPlainText) {
  std::ofstream(Dir.File("english.lng"))
      << "[Babylon]\nLanguage=English\n[MainForm]\n"
      << "LHintHidden_Text_X=<img src=\"/dev/zero\"> Hinweis\n"
      << "BtnFont_Hint_X=<img src=\"/dev/zero\">\n";
  Start();
  auto* hint = Form->findChild<QLabel*>("LHintHidden");
  ASSERT_EQ(hint->textFormat(), Qt::PlainText);
  EXPECT_EQ(hint->text(), "<img src=\"/dev/zero\"> Hinweis");
  const QString tip = Form->findChild<QWidget*>("BtnFont")->toolTip();
  EXPECT_TRUE(tip.contains("&lt;img")) << tip.toStdString();
  for (QLabel* label : Form->findChildren<QLabel*>())
    ASSERT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  Form->show();
  Form->grab();
}

// FIFOs where the language file and "Vnt.INI" should be: the program starts at once, in German
// with its defaults, and closes without waiting on either.
TEST_F(MainFormTrustTest, ALanguageOrSettingsFileThatIsAFifoIsPassedOver) {
  const TFifo language(Dir.File("english.lng"));
  const TFifo settings(Dir.File(kAppSettingsName));
  EXPECT_LT(SecondsFor([&] { Start(); }), 5);
  EXPECT_EQ(Form->PageControl()->tabText(0), "Wasserzeichen als Text");
  EXPECT_EQ(WatermarkSettings.WaterText, "Watermark");
  EXPECT_LT(SecondsFor([&] { Close(); }), 5);
}

// Special files as the photo or the logo return at once with a reason the user can read; the
// status panel holds the whole of it, and the panel's tooltip too when it is cut.
TEST_F(MainFormTrustTest, SpecialFilesAsPhotoOrLogoAreRefusedAtOnce) {
  const TFifo fifo(Dir.File("pipe.jpg"));
  Start();
  Form->show();
  const std::string notRegular = "Keine gewöhnliche Datei (ein Ordner, Gerät oder eine Pipe).";
  for (const std::string& path : {std::string("/dev/zero"), fifo.Name()}) {
    SCOPED_TRACE(path);
    EXPECT_LT(SecondsFor([&] { Form->OpenImage(path); }), 2);
    EXPECT_EQ(Form->StatusText(0).toStdString(), "Das Bild konnte nicht geladen werden: " +
                                                     FileNameOf(path) + ": " + notRegular);
    Prompts.Files.push_back(path);
    EXPECT_LT(SecondsFor([&] { Form->BtnLoadLogoClick(); }), 2);
    EXPECT_EQ(Form->StatusText(0).toStdString(), "Das Logo konnte nicht geladen werden: " +
                                                     FileNameOf(path) + ": " + notRegular);
    EXPECT_EQ(WatermarkSettings.LogoFile, "");
  }
  // A reason longer than the bar is wide: cut in the panel, whole in its tooltip.
  Form->OpenImage(Dir.File(std::string(200, 'x') + ".jpg"));
  QApplication::processEvents();
  auto* panel = Form->statusBar()->findChild<QLabel*>("qt_status_panel0");
  EXPECT_EQ(panel->toolTip().toStdString(), Form->StatusText(0).toStdString());
  EXPECT_LT(panel->text().size(), Form->StatusText(0).size());
}

// A logo named in "Vnt.INI" that is gone: the status bar says so, the name stays, nothing is
// stamped in its place.
TEST_F(MainFormTrustTest, AMissingLogoIsNamedInTheStatusBarAndKept) {
  const std::string gone = Dir.File("gone.png");
  std::ofstream(Dir.File(kAppSettingsName)) << "[Global]\nLogo=" << gone << "\n";
  Start();
  EXPECT_EQ(Form->StatusText(0),
            "Das Logo konnte nicht geladen werden: gone.png: Die Datei existiert nicht.");
  EXPECT_EQ(WatermarkSettings.LogoFile, gone);
  Open(Photo("photo.png", 320, 200));
  EXPECT_EQ(Form->LogoCorner(), kNoCorner);
  Close();
  EXPECT_EQ(TBigIniFile(Dir.File(kAppSettingsName)).ReadString("Global", "Logo", ""), gone);
}

// The last eight photos, newest first, kept in "Vnt.INI"; a file gone since is dropped when the
// menu is shown.
TEST_F(MainFormTrustTest, RecentFilesAreKeptAndOpenFromTheirMenu) {
  Start();
  std::vector<std::string> photos;
  for (int i = 0; i < 10; ++i) photos.push_back(Photo("p" + std::to_string(i) + ".png", 32, 24));
  for (const std::string& photo : photos) Open(photo);
  Open(photos[3]);
  ASSERT_EQ(Form->Recent().size(), 8u);
  EXPECT_EQ(Form->Recent()[0], photos[3]);
  EXPECT_EQ(Form->Recent()[1], photos[9]);
  EXPECT_EQ(Form->Recent()[7], photos[2]);
  Close();

  std::filesystem::remove(photos[9]);
  Start();
  EXPECT_EQ(Form->Recent().size(), 7u);
  std::filesystem::remove(photos[8]);
  QMenu* menu = Form->RecentFilesMenu();
  EXPECT_EQ(menu->objectName(), "MenFileRecent");
  EXPECT_EQ(menu->title(), "Zuletzt geöffnet");
  emit menu->aboutToShow();
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(entries.size(), 6);
  EXPECT_EQ(entries[0]->text(), "&1 p3.png");
  EXPECT_EQ(entries[1]->text(), "&2 p7.png");
  entries[1]->trigger();
  EXPECT_EQ(Form->CurrentFileName(), photos[7]);
  EXPECT_EQ(Form->Recent()[0], photos[7]);
}

// "Arial Black" is not on a stock Linux desktop: the mark is drawn with a heavy face that is,
// and the label names it.
TEST_F(MainFormTrustTest, TheFontLabelNamesTheFaceDrawnInPlaceOfAMissingOne) {
  Start();
  const std::string drawn = DrawnFontFace(Form->DialogFont());
  if (drawn.empty()) GTEST_SKIP() << "Arial Black is installed here";
  EXPECT_EQ(WatermarkSettings.FontName, "Arial Black");
  EXPECT_EQ(Form->findChild<QLabel*>("LFontInfo")->text().toStdString(),
            "Arial Black, 12 Pt.\n(gezeichnet als " + drawn + ")");
}

// The zoom keys image viewers share, and F1 at the page on show.
TEST_F(MainFormTrustTest, ViewCommandsHaveTheViewersKeys) {
  Start();
  const std::pair<const char*, const char*> keys[] = {{"MenViewFit", "Ctrl+0"},
                                                      {"MenView100", "Ctrl+1"},
                                                      {"MenViewWater", "Ctrl+2"},
                                                      {"MenFileSaveAs", "Ctrl+Shift+S"},
                                                      {"MenHelpHelp", "F1"}};
  for (const auto& [name, key] : keys)
    EXPECT_TRUE(Form->Action(name)->shortcuts().contains(QKeySequence(key))) << name;
  EXPECT_TRUE(Form->Action("MenViewZoomIn")->shortcuts().contains(QKeySequence("Ctrl++")));
  EXPECT_TRUE(Form->Action("MenViewZoomOut")->shortcuts().contains(QKeySequence("Ctrl+-")));

  Form->show();
  QApplication::setActiveWindow(Form.get());
  Open(Photo("photo.png", 1600, 1200));
  Form->View()->SetZoom(100);
  QTest::keyClick(Form.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(Form->View()->IsFitted());
  QTest::keyClick(Form.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(Form->View()->Zoom(), 100);
  QTest::keyClick(Form.get(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form->View()->Zoom(), 80);
}

// The preview shows the texts' placeholders resolved for the photo on show, and a second photo
// gets its own.
TEST_F(MainFormTrustTest, ThePreviewResolvesPlaceholdersForThePhotoOnShow) {
  Start();
  WatermarkSettings.HiddenText = "{filename} {width}x{height} {{kept}}";
  Form->Switch(TMarkSwitch::Hidden)->setChecked(true);
  Open(SolidPhoto(Dir.File("Ferien.png"), 40, 30, 10, 20, 30));
  EXPECT_EQ(ReadHiddenText(Form->DisplayedImage()), "Ferien.png 40x30 {kept}");
  Open(SolidPhoto(Dir.File("Berge.png"), 50, 20, 10, 20, 30));
  EXPECT_EQ(ReadHiddenText(Form->DisplayedImage()), "Berge.png 50x20 {kept}");
  EXPECT_EQ(WatermarkSettings.HiddenText, "{filename} {width}x{height} {{kept}}");
}

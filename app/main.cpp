// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up: the splash picture while the windows are created, then the main window's loop.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "app/Application.h"
#include "app/BatchForm.h"
#include "app/Credits.h"
#include "app/Global.h"
#include "app/IndentForm.h"
#include "app/MainForm.h"
#include "app/Settings.h"
#include "app/Splash.h"
#include "common/Version.h"
#include "i18n/VntBabylon.h"

namespace {

constexpr const char* kUsage =
    "usage: vantoria [FILE]\n"
    "Marks photographs: a visible text, a logo, a text hidden in the pixels, a robust code and\n"
    "the EXIF copyright and rights, with a live preview; or a whole series at once.\n"
    "\n"
    "  FILE            an image to open at start\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "The same marks without a window: vantoria-cli --help\n";

// For the start-up benchmark: with VANTORIA_START_PROBE=splash or =window the program tells the
// moment that window has been painted for the first time by a byte on its standard output, and
// ends.
class TStartProbe : public QObject {
public:
  TStartProbe(QWidget& widget, const char* name) {
    if (qgetenv("VANTORIA_START_PROBE") == name) widget.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // Once the paint is done and on screen, which is when the queued call runs.
    if (event->type() == QEvent::Paint)
      QTimer::singleShot(0, [] { std::_Exit(write(STDOUT_FILENO, "p", 1) == 1 ? 0 : 1); });
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window or display is needed, so they work in a terminal without one.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("vantoria %s\n", kProgramVersion);
    return 0;
  }
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantoria"));
  // The desktop matches the window to its entry and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.Vantoria"));

  TSplashForm splash;
  TStartProbe splashProbe(splash, "splash");
  splash.show();
  QApplication::processEvents();

  TMainForm mainForm(ProgramFolderOfExecutable());
  splash.SetProgress(20);
  // The other windows are dialogs nobody sees at start: they are made once the main window has
  // been painted, so that it shows sooner. The main window finds them as its children and does
  // without them until then.
  QObject::connect(&mainForm, &TMainForm::FirstPainted, &mainForm, [&mainForm, &splash] {
    // The icon theme's first lookup is slow; the window manager takes the icon when it comes.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.example.Vantoria")));
    new TFormIndent(Babylon, &mainForm);
    splash.SetProgress(40);
    new TBatchForm(Babylon, &mainForm, [&mainForm] { return mainForm.BatchInputs(); });
    splash.SetProgress(50);
    new TAboutForm(Babylon, &mainForm);
    splash.SetProgress(60);
    new TFormSettings(Babylon, &mainForm);
    splash.SetProgress(80);
    splash.SetProgress(100);
  });

  // Qt's own texts (the buttons of boxes and file dialogs) in German, as the program's are;
  // with a language file they stay Qt's English.
  QTranslator qtTexts;
  if (!Babylon.Translated() &&
      qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  TStartProbe windowProbe(mainForm, "window");
  mainForm.show();
  // A file named on the command line (the desktop's "Open with") opens as the open command
  // would, once the window is on screen.
  if (argc > 1) {
    const std::string path = QString::fromLocal8Bit(argv[1]).toStdString();
    QTimer::singleShot(0, &mainForm, [&mainForm, path] { mainForm.OpenImage(path); });
  }
  return QApplication::exec();
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program does to put a main window on screen: the baseline of the
// start-up benchmark, built with the same compiler and flags as the program. With
// VANTORIA_START_PROBE=window it tells when its window has been painted and ends, as the
// program does.
// With the argument "text" it also has a menu bar and a line of text, so the fonts are set up
// and one text is shaped and drawn: what any window with words in it pays.

#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

class TProbe : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      QTimer::singleShot(0, [] { std::_Exit(write(STDOUT_FILENO, "p", 1) == 1 ? 0 : 1); });
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vantoria"));
  window.resize(746, 570);
  if (argc > 1 && QByteArray(argv[1]) == "text") {
    window.menuBar()->addMenu(QStringLiteral("&Datei"));
    window.setCentralWidget(new QLabel(QStringLiteral("Wasserzeichen für Fotografen")));
  }
  TProbe probe;
  if (qgetenv("VANTORIA_START_PROBE") == "window") window.installEventFilter(&probe);
  window.show();
  return QApplication::exec();
}

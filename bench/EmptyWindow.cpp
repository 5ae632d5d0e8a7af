// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program does to put a main window on screen: the baseline of the
// start-up benchmark, built with the same compiler and flags as the program. With
// VANTORIA_START_PROBE=window it ends once its window has been painted, as the program does.

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace {

class TProbe : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(0); });
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vantoria"));
  window.resize(746, 570);
  TProbe probe;
  if (qgetenv("VANTORIA_START_PROBE") == "window") window.installEventFilter(&probe);
  window.show();
  return QApplication::exec();
}

#pragma once
// TStatusPanel: one panel of the main window's status bar. A text longer than the panel is cut
// with an ellipsis and shown whole in the panel's tooltip, so a long reason for a failed open
// can always be read.

#include <QLabel>

class TStatusPanel : public QLabel {
  Q_OBJECT
public:
  explicit TStatusPanel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  const QString& FullText() const { return Full; }

  // The panel never asks for the room its text would need: the status bar shares the window's
  // width, and the text is cut instead.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Elide();

  QString Full;
};

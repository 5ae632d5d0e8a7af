/*
 * Keeps the whole text in Full and shows a cut copy on one line; each new text and each resize
 * recomputes the cut from the panel's current width.
 */
#include "app/StatusPanel.h"

#include <QResizeEvent>

#include "i18n/FormTranslator.h"

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TStatusPanel::SetFullText(const QString& text) {
  Full = text;
  Elide();
}

QSize TStatusPanel::minimumSizeHint() const {
  return {40, QLabel::minimumSizeHint().height()};
}

QSize TStatusPanel::sizeHint() const { return {40, QLabel::sizeHint().height()}; }

void TStatusPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TStatusPanel::Elide() {
  // The room is the contents width less the margin on both sides and 4 pixels more; a negative
  // room is passed on as zero.
  const int room = contentsRect().width() - 2 * margin() - 4;
  // One line: a reason with a line break in it still fits the bar.
  QString line = Full;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, std::max(room, 0));
  QLabel::setText(shown);
  // No tooltip when nothing was cut; otherwise it is made from Full, with its line breaks kept.
  setToolTip(shown == line ? QString() : PlainToolTip(Full));
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/FontChooser.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

// Red sits in the low byte, green in the next, blue in the third; 0x0000FF gives (255, 0, 0), and
// the top byte is ignored.
QColor ColourOf(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// Alpha is dropped, and the top byte of the result is always zero.
int32_t BgrOf(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }

namespace {

}  // namespace

QFont QtFontOf(const TTextFont& font) {
  QFont qt(QString::fromStdString(font.Name));
  // A size of 0 or below becomes 1 point.
  qt.setPointSize(std::max(1, font.Size));
  qt.setBold(font.Style.Bold);
  qt.setItalic(font.Style.Italic);
  qt.setUnderline(font.Style.Underline);
  qt.setStrikeOut(font.Style.StrikeOut);
  return qt;
}

TFontChooser::TFontChooser(QWidget* parent, const TTextFont& current)
    : QDialog(parent), Fonts(new QFontDialog(QtFontOf(current), this)),
      ColourButton(new QPushButton(this)), Colour(ColourOf(current.Color)) {
  setWindowTitle(Fonts->windowTitle());
  // The font dialog lives inside this one, without buttons of its own.
  Fonts->setWindowFlags(Qt::Widget);
  // The native dialog is turned off because only Qt's own can be embedded here.
  Fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  Fonts->setVisible(true);

  ColourButton->setText(QString::fromStdString(FormatMessage(Babylon, TMessageId::FontColour)));
  connect(ColourButton, &QPushButton::clicked, this, &TFontChooser::ChooseColour);
  ShowColour();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(ColourButton);
  bottom->addStretch(1);
  bottom->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Fonts);
  layout->addLayout(bottom);
}

void TFontChooser::ChooseColour() {
  // An invalid colour means the colour dialog was cancelled, and the previous colour is kept.
  const QColor chosen = QColorDialog::getColor(Colour, this);
  if (!chosen.isValid()) return;
  Colour = chosen;
  ShowColour();
}

// The button shows the colour as a swatch beside its caption.
void TFontChooser::ShowColour() {
  QPixmap swatch(16, 16);
  swatch.fill(Colour);
  ColourButton->setIcon(QIcon(swatch));
}

TTextFont TFontChooser::Chosen() const {
  const QFont font = Fonts->currentFont();
  TTextFont out;
  out.Name = font.family().toStdString();
  // pointSize is not positive for a font sized in pixels; 12 is used then.
  out.Size = font.pointSize() > 0 ? font.pointSize() : 12;
  // The colour comes from the colour button, not from the font dialog.
  out.Color = BgrOf(Colour);
  out.Style = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
  return out;
}

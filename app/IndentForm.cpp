// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/IndentForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/DialogFrame.h"

namespace {

// Margins are kept within 0 to 10000; the whole text is selected on entry, ready to be typed over.
QSpinBox* MarginField(QWidget* parent, const char* name) {
  // Each field is capped at kMaxMargin, the same bound SetMargins clamps to; accelerated stepping
  // makes the value change faster while an arrow is held.
  auto* field = new QSpinBox(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setRange(0, kMaxMargin);
  field->setAccelerated(true);
  field->setMinimumWidth(90);
  return field;
}

}  // namespace

// Both fields are made in the member initialiser list, so they exist before the labels below take
// them as buddies and before the grid places them.
TFormIndent::TFormIndent(const TBabylon& babylon, QWidget* parent)
    : QDialog(parent), EIX(MarginField(this, "EIX")), EIY(MarginField(this, "EIY")) {
  auto* grid = new QGridLayout;
  auto* horizontal = new QLabel(QStringLiteral("Horizontaler Abstand vom Rand:"), this);
  horizontal->setObjectName(QStringLiteral("LIndentHo"));
  horizontal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontal->setBuddy(EIX);
  auto* vertical = new QLabel(QStringLiteral("Vertikaler Abstand vom Rand:"), this);
  vertical->setObjectName(QStringLiteral("LIndentVe"));
  vertical->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  vertical->setBuddy(EIY);
  // The unit labels are kept in UnitX and UnitY so SetPerMille can change their text later.
  auto* pixelX = UnitX = new QLabel(QStringLiteral("Pixel"), this);
  pixelX->setObjectName(QStringLiteral("Label1"));
  auto* pixelY = UnitY = new QLabel(QStringLiteral("Pixel"), this);
  pixelY->setObjectName(QStringLiteral("Label2"));
  grid->addWidget(horizontal, 0, 0);
  grid->addWidget(EIX, 0, 1);
  grid->addWidget(pixelX, 0, 2);
  grid->addWidget(vertical, 1, 0);
  grid->addWidget(EIY, 1, 1);
  grid->addWidget(pixelY, 1, 2);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setDefault(true);
  auto* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // PixelText is read only after ShapeDialog, so it keeps whatever text that call left on the unit
  // label rather than the literal set above.
  ShapeDialog(*this, babylon, "FormIndent", "Abstand", 325, 118);
  PixelText = UnitX->text();
}

void TFormIndent::SetPerMille(bool perMille) {
  // Turning per mille off puts back that saved text, not the "Pixel" literal.
  const QString unit = perMille ? QStringLiteral("‰") : PixelText;
  UnitX->setText(unit);
  UnitY->setText(unit);
}

void TFormIndent::SetMargins(int x, int y) {
  // Values outside the fields' range are stored as the nearest bound: -5 becomes 0 and 12000
  // becomes 10000.
  EIX->setValue(std::clamp(x, 0, kMaxMargin));
  EIY->setValue(std::clamp(y, 0, kMaxMargin));
}

int TFormIndent::MarginX() const { return EIX->value(); }
int TFormIndent::MarginY() const { return EIY->value(); }

void TFormIndent::showEvent(QShowEvent* event) {
  // Focus and selection come after the base handler, on every showing, so the horizontal margin
  // can be typed over at once.
  QDialog::showEvent(event);
  EIX->setFocus();
  EIX->selectAll();
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The marks' look beyond font and position: the text's size relative to the photo, outline,
// shadow, rotation and tiling on the text page, the logo's relative size on its page. Each
// control writes its setting and runs the pipeline, as the pages' other controls do.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

#include "app/DialogFrame.h"
#include "app/FontChooser.h"
#include "app/MainForm.h"
#include "app/Prompts.h"

namespace {

// Relative sizes are kept in tenths of a percent; the box shows percent with one decimal.
constexpr double kDefaultTextPercent = 4.0;
constexpr double kDefaultLogoPercent = 15.0;

QDoubleSpinBox* PercentBox(QWidget* parent, const char* name, double value) {
  auto* box = Named(new QDoubleSpinBox(parent), name);
  box->setRange(0.1, 100.0);
  box->setDecimals(1);
  box->setSingleStep(0.5);
  box->setSuffix(QStringLiteral(" %"));
  box->setValue(value);
  return box;
}

QSpinBox* NumberBox(QWidget* parent, const char* name, int low, int high, const char* suffix) {
  auto* box = Named(new QSpinBox(parent), name);
  box->setRange(low, high);
  box->setSuffix(U(suffix));
  return box;
}

int32_t TenthsOf(double percent) { return static_cast<int32_t>(std::lround(percent * 10)); }

// What the check box and the box beside it say together: 0 when relative sizing is off.
int32_t RelSizeOf(const QCheckBox* on, const QDoubleSpinBox* percent) {
  return on->isChecked() ? TenthsOf(percent->value()) : 0;
}

void ShowRelSize(QCheckBox* on, QDoubleSpinBox* percent, int32_t relSize) {
  if (relSize > 0) percent->setValue(relSize / 10.0);
  on->setChecked(relSize > 0);
  percent->setEnabled(relSize > 0);
}

// Spin boxes keep no hint of their own (the language file has none for them): the label
// before one explains it.
QLabel* RowLabel(QWidget* parent, const char* name, const char* text, const char* hint = "") {
  auto* label = Named(new QLabel(U(text), parent), name);
  label->setToolTip(U(hint));
  return label;
}

}  // namespace

void TMainForm::BuildTextStyle(QWidget* box, QGridLayout* grid, int row) {
  RelSizeBox = Named(new QCheckBox(U("relativ"), box), "ChkRelSize");
  RelSizeEdit = PercentBox(box, "ERelSize", kDefaultTextPercent);
  OutlineEdit = NumberBox(box, "EOutline", 0, 20, " px");
  OutlineColorButton = Named(new QPushButton(U("Farbe..."), box), "BtnOutlineColor");
  ShadowBox = Named(new QCheckBox(U("Schatten"), box), "ChkShadow");
  AngleEdit = NumberBox(box, "EAngle", -90, 90, "°");
  TileBox = Named(new QCheckBox(U("Kacheln"), box), "ChkTile");
  TileGapEdit = NumberBox(box, "ETileGap", 0, 1000, " %");
  TileGapEdit->setValue(WatermarkSettings.WaterTileGap);
  RelSizeBox->setToolTip(U("Größe in Prozent der kürzeren Bildseite"));
  TileBox->setToolTip(U("Das Zeichen versetzt über das ganze Bild wiederholen"));

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(RelSizeBox);
  sizeRow->addWidget(RelSizeEdit);
  sizeRow->addSpacing(12);
  sizeRow->addWidget(RowLabel(box, "LOutline", "Kontur:",
                              "Breite der Kontur in Pixeln bei der Punktgröße"));
  sizeRow->addWidget(OutlineEdit);
  sizeRow->addWidget(OutlineColorButton);
  sizeRow->addWidget(ShadowBox);
  sizeRow->addStretch(1);
  auto* turnRow = new QHBoxLayout;
  turnRow->addWidget(AngleEdit);
  turnRow->addSpacing(12);
  turnRow->addWidget(TileBox);
  turnRow->addWidget(RowLabel(box, "LTileGap", "Abstand:",
                              "Abstand zweier Zeichen einer Reihe, in Prozent der Textbreite"));
  turnRow->addWidget(TileGapEdit);
  turnRow->addStretch(1);
  grid->addWidget(RowLabel(box, "LSize", "Größe:"), row, 0);
  grid->addLayout(sizeRow, row, 1, 1, 4);
  grid->addWidget(RowLabel(box, "LAngle", "Drehung:", "Drehung gegen den Uhrzeigersinn"),
                  row + 1, 0);
  grid->addLayout(turnRow, row + 1, 1, 1, 4);

  const auto relSizeChange = [this] {
    WatermarkSettings.WaterRelSize = RelSizeOf(RelSizeBox, RelSizeEdit);
    RelSizeEdit->setEnabled(RelSizeBox->isChecked());
    ApplyWatermarks();
  };
  connect(RelSizeBox, &QCheckBox::toggled, this, relSizeChange);
  connect(RelSizeEdit, &QDoubleSpinBox::valueChanged, this, relSizeChange);
  connect(OutlineEdit, &QSpinBox::valueChanged, this, [this](int value) {
    WatermarkSettings.WaterOutline = value;
    ApplyWatermarks();
  });
  connect(OutlineColorButton, &QPushButton::clicked, this, &TMainForm::BtnOutlineColorClick);
  connect(ShadowBox, &QCheckBox::toggled, this, [this](bool on) {
    WatermarkSettings.WaterShadow = on;
    ApplyWatermarks();
  });
  connect(AngleEdit, &QSpinBox::valueChanged, this, [this](int value) {
    WatermarkSettings.WaterAngle = value;
    ApplyWatermarks();
  });
  connect(TileBox, &QCheckBox::toggled, this, [this](bool on) {
    WatermarkSettings.WaterTile = on;
    ShowTileState();
    ApplyWatermarks();
  });
  connect(TileGapEdit, &QSpinBox::valueChanged, this, [this](int value) {
    WatermarkSettings.WaterTileGap = value;
    ApplyWatermarks();
  });
  RelSizeEdit->setEnabled(false);
  ShowOutlineColour();
  ShowTileState();
}

void TMainForm::BuildLogoSize(QWidget* page, QGridLayout* grid, int row) {
  LogoRelSizeBox = Named(new QCheckBox(U("relativ"), page), "ChkLogoRelSize");
  LogoRelSizeEdit = PercentBox(page, "ELogoRelSize", kDefaultLogoPercent);
  LogoRelSizeBox->setToolTip(U("Länge der längeren Seite in Prozent der kürzeren Bildseite"));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(LogoRelSizeBox);
  sizeRow->addWidget(LogoRelSizeEdit);
  sizeRow->addStretch(1);
  grid->addWidget(RowLabel(page, "LLogoSize", "Größe:"), row, 0);
  grid->addLayout(sizeRow, row, 1, 1, 2);
  const auto change = [this] {
    WatermarkSettings.LogoRelSize = RelSizeOf(LogoRelSizeBox, LogoRelSizeEdit);
    ShowLogoSizeState();
    CheckLogoSize();
    ApplyWatermarks();
  };
  connect(LogoRelSizeBox, &QCheckBox::toggled, this, change);
  connect(LogoRelSizeEdit, &QDoubleSpinBox::valueChanged, this, change);
  ShowLogoSizeState();
}

// A fitted logo fills the photo: a size of its own does not apply then.
void TMainForm::ShowLogoSizeState() {
  const bool fitted = WatermarkSettings.LogoPos == kPosFitted;
  LogoRelSizeBox->setEnabled(!fitted);
  LogoRelSizeEdit->setEnabled(!fitted && LogoRelSizeBox->isChecked());
}

void TMainForm::BtnOutlineColorClick() {
  const std::optional<int32_t> chosen =
      Prompts().ChooseColour(this, WatermarkSettings.WaterOutlineColor);
  if (!chosen) return;
  WatermarkSettings.WaterOutlineColor = *chosen;
  ShowOutlineColour();
  ApplyWatermarks();
}

// The colour button shows the outline's colour as a swatch beside its caption.
void TMainForm::ShowOutlineColour() {
  QPixmap swatch(16, 16);
  swatch.fill(ColourOf(WatermarkSettings.WaterOutlineColor));
  OutlineColorButton->setIcon(QIcon(swatch));
}

// A tiled mark covers the whole photo: its position and margins do not apply then.
void TMainForm::ShowTileState() {
  const bool tiled = WatermarkSettings.WaterTile;
  PosBox->setEnabled(!tiled);
  MarginTextButton->setEnabled(!tiled);
  TileGapEdit->setEnabled(tiled);
}

void TMainForm::UpdateStyleControls() {
  const TWatermarkSettings s = WatermarkSettings;
  ShowRelSize(RelSizeBox, RelSizeEdit, s.WaterRelSize);
  OutlineEdit->setValue(s.WaterOutline);
  ShadowBox->setChecked(s.WaterShadow);
  AngleEdit->setValue(s.WaterAngle);
  TileGapEdit->setValue(s.WaterTileGap);
  TileBox->setChecked(s.WaterTile);
  ShowRelSize(LogoRelSizeBox, LogoRelSizeEdit, s.LogoRelSize);
  ShowOutlineColour();
  ShowTileState();
  ShowLogoSizeState();
}

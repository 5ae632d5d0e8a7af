// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/DialogFrame.h"
#include "app/MainForm.h"

// Each control gets an object name such as TabGeneral or TrackBarQuality, besides its German
// caption, so that it can be found by name.
TFormSettings::TFormSettings(const TBabylon& babylon, QWidget* parent)
    : QDialog(parent), PageControl(Named(new QTabWidget(this), "PageControl")) {
  auto* general = Named(new QWidget, "TabGeneral");
  ChkAskBeforeSave = Named(
      new QCheckBox(U("Sicherheitsabfrage vor dem Speichern von Dateien"), general), "ChkAskBeforeSave");
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(ChkAskBeforeSave);
  // The stretch keeps the check box at the top of the page.
  generalLayout->addStretch(1);
  PageControl->addTab(general, U("Allgemein"));

  auto* jpeg = Named(new QWidget, "TabJPEG");
  auto* group = Named(new QGroupBox(U("JPEG Qualität"), jpeg), "GBJPEGQuality");
  TrackBarQuality = Named(new QSlider(Qt::Horizontal, group), "TrackBarQuality");
  // The slider's range bounds every quality it can hold and store; kDefaultQuality (80) lies
  // within it.
  TrackBarQuality->setRange(1, 100);
  TrackBarQuality->setTickInterval(10);
  TrackBarQuality->setTickPosition(QSlider::TicksBelow);
  auto* low = Named(new QLabel(U("Geringe Bildqualität, kleine Dateigröße"), group), "LLowQuality");
  auto* high = Named(new QLabel(U("Hohe Bildqualität, große Dateigröße"), group), "LHighQuality");
  high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LQuality = Named(new QLabel(group), "LQuality");
  LQuality->setAlignment(Qt::AlignCenter);
  auto* grid = new QGridLayout(group);
  // Row 0: the slider across all three columns; row 1: the low label, the number and the high
  // label under it.
  grid->addWidget(TrackBarQuality, 0, 0, 1, 3);
  grid->addWidget(low, 1, 0);
  grid->addWidget(LQuality, 1, 1);
  grid->addWidget(high, 1, 2);
  auto* byDefault = Named(new QPushButton(U("Voreinstellung"), jpeg), "BtnDefault");
  auto* defaultRow = new QHBoxLayout;
  defaultRow->addStretch(1);
  // The stretch pushes the default button to the right of its own row.
  defaultRow->addWidget(byDefault);
  auto* jpegLayout = new QVBoxLayout(jpeg);
  jpegLayout->addWidget(group);
  jpegLayout->addLayout(defaultRow);
  jpegLayout->addStretch(1);
  PageControl->addTab(jpeg, U("JPEG"));

  auto* buttons = new QDialogButtonBox(this);
  // OK goes to BtnOKClick rather than straight to accept, so that the values are stored before the
  // dialog closes.
  auto* ok = buttons->addButton(U("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setDefault(true);
  auto* cancel = buttons->addButton(U("Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TFormSettings::BtnOKClick);
  // Cancel stores nothing; the next showing reloads the settings and drops what was changed.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(byDefault, &QPushButton::clicked, this, &TFormSettings::BtnDefaultClick);
  // Keeps the number in step with the slider, whether it is dragged, reset by the default button
  // or loaded on showing.
  connect(TrackBarQuality, &QSlider::valueChanged, this,
          [this](int position) { LQuality->setText(QString::number(position)); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addWidget(buttons);
  // Removes the title bar's help button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ShapeDialog(*this, babylon, "FormSettings", "Einstellungen", 432, 255);
}

// Every showing starts on the general page with the values the settings hold.
void TFormSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PageControl->setCurrentIndex(0);
  // A stored quality outside 1 to 100 is clamped by the slider, so 0 shows as 1, and OK would then
  // store 1.
  TrackBarQuality->setValue(WatermarkSettings.JpegQuality);
  ChkAskBeforeSave->setChecked(WatermarkSettings.AskBeforeSave);
  // Set here as well: when the slider already holds the stored value, setValue emits no
  // valueChanged and the number would stay stale.
  LQuality->setText(QString::number(TrackBarQuality->value()));
}

// Only moves the slider; the default is stored just as any other value, on OK.
void TFormSettings::BtnDefaultClick() { TrackBarQuality->setValue(kDefaultQuality); }

void TFormSettings::BtnOKClick() {
  // Both values are written before accept closes the dialog.
  WatermarkSettings.JpegQuality = TrackBarQuality->value();
  WatermarkSettings.AskBeforeSave = ChkAskBeforeSave->isChecked();
  accept();
}

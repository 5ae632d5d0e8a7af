// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The robust code: a short code hidden in the photo's luminance that outlives JPEG, resizing and
// cropping. Its group sits on the hidden text page; opening a photo looks for one beside the
// window and names it in the status bar.

#include <QBoxLayout>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QtConcurrent/QtConcurrentRun>

#include "app/DialogFrame.h"
#include "app/MainForm.h"
#include "engine/RobustMark.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

void TMainForm::BuildRobustGroup(QWidget* page, QBoxLayout* column) {
  RobustBox = Named(new QGroupBox(U("Robuster Code"), page), "GBRobust");
  RobustBox->setCheckable(true);
  RobustBox->setChecked(false);
  RobustBox->setToolTip(U("Ein kurzer Code, der JPEG-Speichern, Verkleinern und Zuschneiden "
                          "übersteht (A-Z, 0-9, Leerzeichen, - und .)"));
  RobustCodeEdit = Named(new QLineEdit(RobustBox), "ERobustCode");
  RobustCodeEdit->setMaxLength(kRobustCodeMaxLength);
  RobustCodeEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9 .\\-]*")), RobustCodeEdit));
  RobustStrengthEdit = Named(new QSpinBox(RobustBox), "ERobustStrength");
  RobustStrengthEdit->setRange(kMinRobustStrength, kMaxRobustStrength);
  RobustStrengthEdit->setValue(kDefaultRobustStrength);
  auto* grid = new QGridLayout(RobustBox);
  grid->addWidget(Named(new QLabel(U("Code:"), RobustBox), "LRobustCode"), 0, 0);
  grid->addWidget(RobustCodeEdit, 0, 1);
  auto* strength = Named(new QLabel(U("Stärke:"), RobustBox), "LRobustStrength");
  strength->setToolTip(U("1 bis 10; 5 bleibt unsichtbar, höhere Stufen überstehen mehr"));
  grid->addWidget(strength, 0, 2);
  grid->addWidget(RobustStrengthEdit, 0, 3);
  grid->setColumnStretch(1, 1);
  column->addWidget(RobustBox);

  connect(RobustBox, &QGroupBox::toggled, this, [this](bool on) {
    WatermarkSettings.RobustApply = on;
    ApplyWatermarks();
  });
  connect(RobustCodeEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    WatermarkSettings.RobustCode = text.toStdString();
    ShowRobustCodeState();
    ApplyWatermarks();
  });
  connect(RobustStrengthEdit, &QSpinBox::valueChanged, this, [this](int value) {
    WatermarkSettings.RobustStrength = value;
    ApplyWatermarks();
  });
}

// A code the alphabet does not allow (from a hand-edited profile) is not embedded: the field
// shows it in red.
void TMainForm::ShowRobustCodeState() {
  const bool usable = WatermarkSettings.RobustCode.empty() ||
                      NormalRobustCode(WatermarkSettings.RobustCode).has_value();
  QPalette palette = RobustCodeEdit->palette();
  palette.setColor(QPalette::Text, usable ? RobustBox->palette().color(QPalette::Text) : Qt::red);
  RobustCodeEdit->setPalette(palette);
}

void TMainForm::UpdateRobustControls() {
  const TWatermarkSettings s = WatermarkSettings;
  RobustCodeEdit->setText(QString::fromStdString(s.RobustCode));
  RobustStrengthEdit->setValue(s.RobustStrength);
  RobustBox->setChecked(s.RobustApply);
  ShowRobustCodeState();
}

// The photo just opened is searched on a worker thread, so the fitted view comes at once; the
// answer lands in the status bar unless another photo was opened meanwhile.
void TMainForm::DetectRobustCodeBeside() {
  const int round = ++DetectionRound;
  auto* watcher = new QFutureWatcher<TRobustDetection>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, round] {
    watcher->deleteLater();
    if (round != DetectionRound) return;
    const TRobustDetection found = watcher->result();
    if (found.Code)
      SetStatus(0, QString::fromStdString(
                       FormatMessage(Babylon, TMessageId::RobustCodeFound, {*found.Code})));
  });
  std::shared_ptr<const TOpenedImage> photo = OpenedImage;
  watcher->setFuture(QtConcurrent::run([photo] {
    try {
      return DetectRobustCode(photo->Pixels);
    } catch (const std::exception&) {
      // Out of memory on a huge photo: no code named, nothing else lost.
      return TRobustDetection{};
    }
  }));
}

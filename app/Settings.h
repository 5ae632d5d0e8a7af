// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TFormSettings: the JPEG quality of saved images and the question before saving over the
// opened file. Every showing loads both from the settings; only OK stores them.

#include <QDialog>

class QCheckBox;
class QLabel;
class QSlider;
class QTabWidget;
class TBabylon;

inline constexpr int kDefaultQuality = 80;

class TFormSettings : public QDialog {
  Q_OBJECT
public:
  TFormSettings(const TBabylon& babylon, QWidget* parent);

  // The controls, for the tests that drive the dialog.
  QSlider* QualitySlider() const { return TrackBarQuality; }
  QCheckBox* AskBox() const { return ChkAskBeforeSave; }
  QLabel* QualityLabel() const { return LQuality; }
  QTabWidget* Pages() const { return PageControl; }
  void BtnDefaultClick();
  void BtnOKClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QTabWidget* PageControl;
  QCheckBox* ChkAskBeforeSave;
  QSlider* TrackBarQuality;
  QLabel* LQuality;
};

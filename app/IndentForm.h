// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TFormIndent: the exact margins of a mark from the photo's edges. It holds no reference to the
// mark: the caller loads the two fields, shows it, and reads them back after OK.

#include <QDialog>

class QLabel;
class QSpinBox;
class TBabylon;

inline constexpr int kMaxMargin = 10000;

class TFormIndent : public QDialog {
  Q_OBJECT
public:
  TFormIndent(const TBabylon& babylon, QWidget* parent);

  void SetMargins(int x, int y);
  // A mark sized to the photo keeps its margins in tenths of a percent of the photo's shorter
  // side: the unit beside the fields then reads "‰" instead of pixels.
  void SetPerMille(bool perMille);
  int MarginX() const;
  int MarginY() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QSpinBox* EIX;
  QSpinBox* EIY;
  QLabel* UnitX;
  QLabel* UnitY;
  QString PixelText;  // the unit as translated
};

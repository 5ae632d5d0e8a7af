#pragma once
// TFormSettings: the JPEG quality of saved images and the question before saving.

#include <QDialog>

class TBabylon;

class TFormSettings : public QDialog {
  Q_OBJECT
public:
  TFormSettings(const TBabylon& babylon, QWidget* parent);
};

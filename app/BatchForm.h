#pragma once
// TBatchForm: the current settings applied to a series of files.

#include <QDialog>

class TBabylon;

class TBatchForm : public QDialog {
  Q_OBJECT
public:
  TBatchForm(const TBabylon& babylon, QWidget* parent);
};

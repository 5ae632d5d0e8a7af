#pragma once
// TFormIndent: the exact margins of a mark from the photo's edges.

#include <QDialog>

class TBabylon;

class TFormIndent : public QDialog {
  Q_OBJECT
public:
  TFormIndent(const TBabylon& babylon, QWidget* parent);
};

#pragma once
// TAboutForm: the program's version and the maker's web site.

#include <QDialog>

class TBabylon;

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  TAboutForm(const TBabylon& babylon, QWidget* parent);
};

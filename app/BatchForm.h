#pragma once
// TBatchForm: the current settings applied to a series of files. Its three tabs say what
// becomes of each marked file: its name and folder, its type, its size.

#include <QDialog>

#include "settings/Profile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TBabylon;

class TBatchForm : public QDialog {
  Q_OBJECT
public:
  TBatchForm(const TBabylon& babylon, QWidget* parent);

  // The output options from the settings: when the dialog is created and after a profile load.
  void SetOptionsFromSettings();
  // The five options as the controls show them; a profile is written from these.
  TBatchOptions Options() const;

  void RBKeepClick();
  void RBSaveAsClick();
  void ChkResizeClick();
  void BtnSelDirClick();
  void UpdateButtons();

private:
  QTabWidget* PageControl;
  QRadioButton* RBOverwrite;
  QRadioButton* RBCopy;
  QRadioButton* RBCopyToDir;
  QRadioButton* RBKeep;
  QRadioButton* RBSaveAs;
  QComboBox* CBFileTypes;
  QCheckBox* ChkResize;
  QLabel* LWidth;
  QLabel* LHeight;
  QLineEdit* EWidth;
  QLineEdit* EHeight;
};

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TBatchForm: the current settings applied to a series of files, unattended or confirmed file
// by file with a preview. Its three tabs say what becomes of each marked file: its name and
// folder, its type, its size. It plans the list and asks before a run; its runner (TBatchRunner)
// owns the run and takes each file's steps, the batch module's; the dialog shows and asks.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/BatchRunner.h"
#include "app/Prompts.h"
#include "app/RunGate.h"
#include "batch/BatchJob.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "settings/Profile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class TBabylon;
class TElidedLabel;
class TImageView;

// What the dialog takes from the window that shows it, as values: the four switches, the logo's
// pixels, the font style and the help page. Asked for each time a run needs them.
struct TBatchInputs {
  TMarkSwitches Switches;
  const TImage* Logo = nullptr;  // not owned; lives as long as the window that lends it
  TFontStyle FontStyle;
  std::string HelpFile;
};
using TBatchInputsSource = std::function<TBatchInputs()>;

class TBatchForm : public QDialog, public TFileDialogOwner {
  Q_OBJECT
public:
  TBatchForm(const TBabylon& babylon, QWidget* parent, TBatchInputsSource inputs);

  // The open dialog of the file list, made once.
  void BuildFileDialogs() override;

  // The output options from the settings: when the dialog is created and after a profile load.
  void SetOptionsFromSettings();
  // The five options as the controls show them; a profile is written from these.
  TBatchOptions Options() const;

  // --- the list and the run ---
  void FormShow();
  void BtnAddClick();
  void BtnRemoveClick();
  void BtnRemoveAllClick();
  void LBFilesClick();
  void BtnStartClick();
  void BtnSkipClick();
  void BtnStopClick();
  void UpdateButtons();
  void ResetOverrides();
  void NextFile();
  void FinishRun();
  // Appends files to the list; folders add the image files directly in them, by name.
  void AddFiles(const std::vector<std::string>& paths);

  // --- the run's own five values, and the preview ---
  void TrackBarChange();
  void PosBoxClick();
  void TrackBarLogoChange();
  void PosBoxLogoClick();
  void ChkTransparentClick();
  void ApplyBatchWatermarks();

  // --- the output tabs ---
  void RBKeepClick();
  void RBSaveAsClick();
  void ChkResizeClick();
  void BtnSelDirClick();

  // What the dialog shows and holds, for tests.
  std::vector<std::string> Files() const;
  QString StatusText() const;
  bool Running() const { return Runner.Running(); }
  bool Busy() const { return Gate.Busy(); }
  QTimer& Timer() { return Gate.Timer(); }
  const TImage& PreviewImage() const { return Shown; }
  TRunValues RunValues() const;

signals:
  // A file's turn has come: the status shows it and its loading is about to start.
  void FileStarting(int fileNumber);
  // A file is being loaded or written beside the window, which now handles input.
  void WorkWaiting();

protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TBatchRun Run() const;
  // Plans the list before a run: each file once, colliding names numbered or the run cancelled,
  // a missing target folder made, and the questions a run would otherwise ask file by file
  // (the source folder as target, files marked with these settings already) asked once. The
  // runner gets the plan and the answers; false when the run must not start.
  bool PlanRun(TRunState state);
  void ShowTargetDir();
  TOutputOptions OutputOptions() const;
  // Hands the preview's image to the runner, which resizes and writes it where the plan says.
  void SaveResult();
  void SetFull(bool full);
  void EnableListControls(bool enable);
  void SetStatus(const std::string& text);
  void TellLostHiddenText();

  TBatchInputsSource Inputs;
  const TBabylon& FormBabylon;  // translates the file dialog made later
  QLabel* Label1;
  QListWidget* LBFiles;
  QPushButton* BtnAdd;
  QPushButton* BtnRemove;
  QPushButton* BtnRemoveAll;
  QCheckBox* ChkConfirm;
  QPushButton* BtnStart;
  QPushButton* BtnSkip;
  QPushButton* BtnStop;
  QTabWidget* PageControl;
  QRadioButton* RBOverwrite;
  QRadioButton* RBCopy;
  QRadioButton* RBCopyToDir;
  QPushButton* BtnSelDir;
  TElidedLabel* TargetDirLabel;  // LTargetDir
  QRadioButton* RBKeep;
  QRadioButton* RBSaveAs;
  QComboBox* CBFileTypes;
  QCheckBox* ChkResize;
  QLabel* LWidth;
  QLabel* LHeight;
  QLineEdit* EWidth;
  QLineEdit* EHeight;
  QWidget* PreviewArea;
  TImageView* Preview;
  QGroupBox* GBText;
  QSlider* TrackBar;
  QComboBox* PosBox;
  QGroupBox* GBLogo;
  QSlider* TrackBarLogo;
  QComboBox* PosBoxLogo;
  QCheckBox* ChkTransparent;
  QLabel* Status;
  QProgressBar* Progress;
  TBatchRunner Runner;
  // Preview passes wait for a pass at work and for a file being loaded or written.
  TRunGate Gate{this, [this] { ApplyBatchWatermarks(); }, [this] { return Runner.Working(); }};
  QString StartCaption;

  TImage SourceImage;
  TIOParams SourceParams;
  TImage Shown;  // the preview's image: the marked copy of SourceImage that gets saved
  TIOParams ShownParams;
  std::vector<std::string> ShownNotes;  // what the preview's marks lack (a logo left out)
};

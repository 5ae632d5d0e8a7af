// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TMainForm: the program's main window. One class; its handlers live in files by subject:
// MainForm.cpp (creation, frame, actions, closing, "Vnt.INI"), MainFiles.cpp (open, save, view
// commands, status bar), MainPipeline.cpp (ApplyWatermarks, the busy flag and timer, showing the
// mark), MainControls.cpp (the switches and the pages' handlers, UpdateControls).

#include <QMainWindow>
#include <QPoint>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Placeholders.h"
#include "engine/TextRaster.h"
#include "engine/WatermarkSettings.h"
#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "app/Global.h"
#include "app/Prompts.h"
#include "app/RunGate.h"
#include "common/Version.h"
#include "settings/Profile.h"

class QAction;
class QCheckBox;
class QBoxLayout;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TLogoView;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class TImageView;
class TNavBar;
class TNavGroup;
class TElidedLabel;
class TBigIniFile;
struct TBatchInputs;
struct TFileFilter;
struct TFileRequest;

inline constexpr const char* kAppSettingsName = "Vnt.INI";
inline constexpr const char* kVersionText = "Vantoria Version " VANTORIA_VERSION;
inline constexpr int kMaxRecentFiles = 8;

// A corner no mark has: nothing placed yet.
inline const QPoint kNoCorner{-1, -1};

class TMainForm : public QMainWindow, public TFileDialogOwner {
  Q_OBJECT
public:
  // Runs FormCreate: language, "Vnt.INI", translation, controls. programFolder ends in "/".
  explicit TMainForm(const std::string& programFolder, QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- the open, save and view commands (MainFiles.cpp) ---
  void AcOpenExecute();
  // The open command without its dialog: a file named on the command line or dropped.
  void OpenImage(const std::string& path);
  void AcSaveExecute();
  void AcSaveAsExecute();
  void AcViewFitExecute();
  void AcViewOrigSizeExecute();
  void AcViewZoomInExecute();
  void AcViewZoomOutExecute();
  void AcOpenUpdate();
  void AcViewFitUpdate();
  void SaveCurrentImage();
  bool IsExifOnly() const;
  void CheckLogoSize();

  // --- the pipeline (MainPipeline.cpp) ---
  void ApplyWatermarks();
  void RestoreOpenedImage();
  void AcViewWaterExecute();
  void AcViewWaterUpdate();

  // --- the update check (MainUpdate.cpp); tests name their own version file ---
  void MenHelpCheckUpdatesClick(const std::string& versionFileAddress = "");

  // --- controls (MainControls.cpp) ---
  void UpdateControls();
  void ShowFontInfo();
  void EWatermarkChange();
  void TrackBarChange();
  void PosBoxClick();
  void BtnFontClick();
  void BtnMarginTextClick();
  void BtnLoadLogoClick();
  void BtnRemoveLogoClick();
  void TrackBarLogoChange();
  void PosBoxLogoChange();
  void ChkTransparentClick();
  void BtnMarginLogoClick();
  void EHiddenTextChange();
  void ChkOverwriteEXIFClick();
  void ECopyrightChange();
  void EUserCommentChange();
  // The font the text is drawn with: the settings' face, size and colour, the dialog's style.
  TTextFont DialogFont() const;
  const TImage& Logo() const { return LogoImage; }
  const TFontStyle& TextStyle() const { return FontStyle; }

  // --- profiles (MainProfiles.cpp) ---
  void AcLoadProfileExecute();
  void AcSaveProfileExecute();

  // --- the help menu (MainHelp.cpp) ---
  void MenHelpHelpClick();
  void MenHelpContentClick();

  // --- settings file (MainForm.cpp) ---
  void LoadAppSettings();
  void SaveAppSettings();
  // Where "Vnt.INI" is written; where it was read from may be the program folder's copy.
  const std::string& AppSettingsPath() const { return SettingsPath; }

  // What the window shows and holds, for the commands of other windows and for tests.
  QAction* Action(const std::string& name) const;
  QString StatusText(int panel) const;
  TImageView* View() const { return Image; }
  QTabWidget* PageControl() const { return Pages; }
  QCheckBox* Switch(TMarkSwitch which) const;
  TMarkSwitches Switches() const;
  bool HasOpenedImage() const { return static_cast<bool>(OpenedImage); }
  const TImage& DisplayedImage() const { return ViewImage; }
  const TIOParams& DisplayedParams() const { return ViewParams; }
  const std::string& CurrentFileName() const { return FileName; }
  const std::vector<std::string>& Recent() const { return RecentFiles; }
  QMenu* RecentFilesMenu() const { return RecentMenu; }
  QPoint TextCorner() const { return TextCornerAt; }
  QPoint LogoCorner() const { return LogoCornerAt; }
  bool Busy() const { return Gate.Busy(); }
  // What the batch dialog takes from this window for a run.
  TBatchInputs BatchInputs() const;
  QTimer& Timer() { return Gate.Timer(); }
  int HelpContext() const { return Help; }
  const std::string& HelpFile() const { return HelpFileName; }
  int PipelineRuns() const { return Runs; }
  // The four file dialogs (open and save image, load and save profile), made once.
  void BuildFileDialogs() override;
  // The style's pictures on the commands, links and margin buttons, set once.
  void SetStandardIcons();

signals:
  // A pipeline run has set the busy flag and is about to stamp: the one point where a request
  // can arrive during a run (tests use it to request runs at that moment).
  void RunStamping();
  // The window has been painted for the first time (and its file dialogs made): what is not
  // needed to show it can be made now.
  void FirstPainted();

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  struct TOpenedImage {
    TImage Pixels;
    TIOParams Params;
    TPhotoFacts Facts;  // what the texts' placeholders stand for with this photo
  };

  bool FileDialogsBuilt = false;
  bool FileDialogsQueued = false;
  void FormCreate(const std::string& programFolder);
  void FormClose();
  void BuildFrame();
  void BuildActions();
  void BuildMenus();
  void BuildNavBar();
  void BuildPages();
  void BuildStatusBar();
  void BindEditActions();
  void UpdateEditActions();
  void SetStatus(int panel, const QString& text);
  void PageControlChange(int index);
  void SwitchChange(TMarkSwitch which);
  bool EditMargins(int32_t& x, int32_t& y, bool perMille);
  // The marks' look (MainMarkStyle.cpp) and the rights page (MainRights.cpp).
  void BuildTextStyle(QWidget* box, QGridLayout* grid, int row);
  void BuildLogoSize(QWidget* page, QGridLayout* grid, int row);
  void BuildRightsPage();
  QLineEdit* RightsEdit(QWidget* parent, const char* name, std::string TWatermarkSettings::*field);
  void UpdateStyleControls();
  void UpdateRightsControls();
  void ShowOutlineColour();
  void ShowTileState();
  void ShowLogoSizeState();
  void ShowFileRights();
  void BtnOutlineColorClick();
  // The robust code (MainRobust.cpp): its group on the hidden text page, and the detection
  // that runs beside the window when a photo is opened.
  void BuildRobustGroup(QWidget* page, QBoxLayout* column);
  void UpdateRobustControls();
  void ShowRobustCodeState();
  void DetectRobustCodeBeside();
  TFileRequest OpenImageRequest(const std::string& folder);
  TBatchOptions BatchOptions() const;
  // Redraws the parts of the view whose pixels changed outside a pipeline run.
  void ViewChanged(const std::vector<TRect>& rects);
  // One run's stamping into the view image; ApplyWatermarks catches what it throws.
  void StampView();
  // The recent-files submenu: the list in "Vnt.INI", a successful open puts its file first.
  void BuildRecentMenu();
  void ShowRecentMenu();
  void RememberRecent(const std::string& path);
  void ShowDialog(const QString& name);
  void SaveWindowPlacement(TBigIniFile& ini) const;
  void ReadWindowPlacement(TBigIniFile& ini);

  std::map<std::string, QAction*> Actions;
  TNavBar* NavBar = nullptr;
  TImageView* Image = nullptr;
  QTabWidget* Pages = nullptr;
  TElidedLabel* Panels[3] = {};
  QCheckBox* Switches4[4] = {};
  QLineEdit* WaterTextEdit = nullptr;  // EWatermark
  QSlider* TrackBar = nullptr;
  QComboBox* PosBox = nullptr;
  QLabel* FontInfoLabel = nullptr;      // LFontInfo
  TLogoView* LogoViewer = nullptr;  // Logo
  QSlider* TrackBarLogo = nullptr;
  QComboBox* PosBoxLogo = nullptr;
  QCheckBox* TransparentBox = nullptr;  // ChkTransparent
  QLineEdit* HiddenTextEdit = nullptr;  // EHiddenText
  QCheckBox* OverwriteExifBox = nullptr;  // ChkOverwriteEXIF
  QLineEdit* CopyrightEdit = nullptr;   // ECopyright
  QLineEdit* CommentEdit = nullptr;     // EUserComment
  QLabel* HiddenTextLabel = nullptr;  // LHiddenText: the hidden text of the opened image
  QLabel* LogoHintLabel = nullptr;    // LHint: the logo-size hint, in red
  QToolButton* MarginTextButton = nullptr;  // BtnMarginText
  std::vector<QToolButton*> ArrowButtons;   // the margin buttons and product links
  QCheckBox* RelSizeBox = nullptr;          // ChkRelSize
  QDoubleSpinBox* RelSizeEdit = nullptr;    // ERelSize
  QSpinBox* OutlineEdit = nullptr;          // EOutline
  QPushButton* OutlineColorButton = nullptr;  // BtnOutlineColor
  QCheckBox* ShadowBox = nullptr;           // ChkShadow
  QSpinBox* AngleEdit = nullptr;            // EAngle
  QCheckBox* TileBox = nullptr;             // ChkTile
  QSpinBox* TileGapEdit = nullptr;          // ETileGap
  QCheckBox* LogoRelSizeBox = nullptr;      // ChkLogoRelSize
  QDoubleSpinBox* LogoRelSizeEdit = nullptr;  // ELogoRelSize
  QGroupBox* RightsBox = nullptr;           // GBRights: checked, the rights are written
  std::vector<std::pair<QLineEdit*, std::string TWatermarkSettings::*>> RightsEdits;
  QComboBox* DataMiningBox = nullptr;       // CBDataMining
  QCheckBox* StripGpsBox = nullptr;         // ChkStripGPS
  TElidedLabel* FileRightsLabel = nullptr;  // LFileRights: what the opened photo states
  QGroupBox* RobustBox = nullptr;           // GBRobust: checked, the code is embedded
  QLineEdit* RobustCodeEdit = nullptr;      // ERobustCode
  QSpinBox* RobustStrengthEdit = nullptr;   // ERobustStrength

  // Shared with the robust code's detection, which runs beside the window on the photo it was
  // given.
  std::shared_ptr<const TOpenedImage> OpenedImage;
  int DetectionRound = 0;  // the latest detection; an older one's answer is dropped
  TImage ViewImage;
  TIOParams ViewParams;
  TImage LogoImage;
  TFontStyle FontStyle;
  std::string FileName;
  std::string SettingsPath;
  std::string HelpFileName;
  int Help = 100;

  TRunGate Gate{this, [this] { ApplyWatermarks(); }};
  // While a profile is loaded, the controls' requests for a run are dropped; the command runs
  // the pipeline once at its end.
  bool PipelineHeld = false;
  QPoint TextCornerAt = kNoCorner;
  QPoint LogoCornerAt = kNoCorner;
  bool ViewBound = false;     // the view shows ViewImage at its current size
  std::vector<TRect> Stamped;  // what the last run changed, so the view redraws only that
  int Runs = 0;
  std::vector<std::string> RecentFiles;  // newest first, at most kMaxRecentFiles
  QMenu* RecentMenu = nullptr;           // MenFileRecent
};


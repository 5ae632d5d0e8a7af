// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BatchForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <charconv>
#include <exception>

#include "app/DialogFrame.h"
#include "app/ElidedLabel.h"
#include "app/Global.h"
#include "app/Help.h"
#include "app/ImageView.h"
#include "app/MarkControls.h"
#include "app/Prompts.h"
#include "batch/BatchPlan.h"
#include "common/FileUtil.h"
#include "batch/OutputNaming.h"
#include "engine/Marking.h"
#include "i18n/FormTranslator.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"

namespace {

// A text that is not a number counts as 0.
int32_t NumberIn(const QLineEdit* field) {
  // Trimmed first, so " 640 " gives 640. from_chars must use the whole text, so "640px" gives 0,
  // and so does a value beyond int32_t's range. A leading minus is accepted: "-5" gives -5.
  const std::string text = field->text().trimmed().toStdString();
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string Message(TMessageId id, std::initializer_list<TMessageArg> args = {}) {
  return FormatMessage(Babylon, id, args);
}

bool IsReadableImage(const QFileInfo& file) {
  // The type is chosen by the file's suffix alone. The file counts only if it is a regular file
  // and that type has a reader.
  const TFileType* type = FileTypeByExtension(file.suffix().toStdString());
  return file.isFile() && type && type->HasReader();
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = Named(new QPushButton(U(caption), parent), name);
  button->setMinimumSize(90, 25);
  return button;
}

// Passed to HelpAddress as the help context for this dialog's page.
constexpr int kHelpContext = 1;

// A list of file names for the closing box: at most ten, the count says the rest.
std::string NameList(const std::vector<std::string>& names) {
  constexpr size_t kShown = 10;
  std::string list;
  // Example: twelve names give the first ten joined by ", ", followed by ", ...". An empty vector
  // gives an empty string.
  for (size_t i = 0; i < names.size() && i < kShown; ++i) list += (i ? ", " : "") + names[i];
  if (names.size() > kShown) list += ", ...";
  return list;
}

}  // namespace

// The dialog's own file dialog, so that its title is translated with the form; made when first
// asked for, as it costs more than the rest of the dialog.
void TBatchForm::BuildFileDialogs() {
  // Looked up by object name, so a second call makes no second dialog. The name matches the
  // DialogName that BtnAddClick passes to Prompts().OpenFiles.
  if (findChild<QFileDialog*>(QStringLiteral("OpenImageDialog"))) return;
  auto* openDialog = new QFileDialog(this, U("Bitte zu bearbeitende Datei(en) auswählen..."));
  openDialog->setObjectName(QStringLiteral("OpenImageDialog"));
  openDialog->resize(820, 520);
  // Translated with the form's own catalogue, the same one ShapeDialog uses for the rest of the
  // dialog.
  TranslateFormChild(FormBabylon, *this, *openDialog);
}

TBatchForm::TBatchForm(const TBabylon& babylon, QWidget* parent, TBatchInputsSource inputs)
    : QDialog(parent), Inputs(std::move(inputs)), FormBabylon(babylon) {
  Label1 = Named(new QLabel(U("Anwenden der aktuellen Einstellungen auf folgenden Bilddateien:"), this),
                 "Label1");
  LBFiles = Named(new QListWidget(this), "LBFiles");
  LBFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LBFiles->setMinimumWidth(505);
  LBFiles->setFixedHeight(110);
  LBFiles->setAcceptDrops(true);
  // Drag and drop events arrive at the list's viewport, not at the list itself, so the filter is
  // installed there (see eventFilter).
  LBFiles->viewport()->installEventFilter(this);
  Label1->setBuddy(LBFiles);
  BtnAdd = Button(this, "BtnAdd", "Hinzufügen...");
  BtnRemove = Button(this, "BtnRemove", "Entfernen");
  BtnRemoveAll = Button(this, "BtnRemoveAll", "Alle entfernen");
  ChkConfirm = Named(new QCheckBox(U("Einzeln bestätigen"), this), "ChkConfirm");
  ChkConfirm->setChecked(true);
  BtnStart = Button(this, "BtnStart", "Start");
  BtnSkip = Button(this, "BtnSkip", "Überspringen");
  BtnStop = Button(this, "BtnStop", "Abbrechen");

  // --- the three output tabs ---
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->setMinimumSize(217, 105);
  PageControl->setUsesScrollButtons(false);
  QWidget* names = Named(new QWidget, "TabFileName");
  RBOverwrite = Named(new QRadioButton(U("Dateien überschreiben"), names), "RBOverwrite");
  RBCopy = Named(new QRadioButton(U("Kopieren mit \"_w\"-Zusatz"), names), "RBCopy");
  RBCopyToDir = Named(new QRadioButton(U("In Verzeichnis kopieren"), names), "RBCopyToDir");
  BtnSelDir = Named(new QPushButton(U("Festlegen..."), names), "BtnSelDir");
  // The folder the copies go to, cut in the middle when long; whole in its tooltip.
  TargetDirLabel = Named(new TElidedLabel(names, Qt::ElideMiddle), "LTargetDir");
  // The file name option always starts at the "_w" copy. SetOptionsFromSettings sets the type and
  // size tabs, not this one.
  RBCopy->setChecked(true);
  auto* nameLayout = new QGridLayout(names);
  nameLayout->addWidget(RBOverwrite, 0, 0, 1, 3);
  nameLayout->addWidget(RBCopy, 1, 0, 1, 3);
  nameLayout->addWidget(RBCopyToDir, 2, 0, 1, 3);
  nameLayout->addWidget(BtnSelDir, 3, 1, Qt::AlignLeft);
  nameLayout->addWidget(TargetDirLabel, 3, 2);
  nameLayout->setColumnMinimumWidth(0, 16);
  nameLayout->setColumnStretch(2, 1);
  nameLayout->setRowStretch(4, 1);
  PageControl->addTab(names, U("Dateinamen"));

  QWidget* types = Named(new QWidget, "TabFileType");
  RBKeep = Named(new QRadioButton(U("Dateityp beibehalten"), types), "RBKeep");
  RBSaveAs = Named(new QRadioButton(U("Format umwandeln in..."), types), "RBSaveAs");
  CBFileTypes = Named(new QComboBox(types), "CBFileTypes");
  // The entries are long: the closed list keeps its width, the open one shows them whole.
  CBFileTypes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CBFileTypes->setMinimumContentsLength(18);
  CBFileTypes->setMinimumWidth(177);
  RBKeep->setChecked(true);
  auto* typeLayout = new QGridLayout(types);
  typeLayout->addWidget(RBKeep, 0, 0, 1, 2);
  typeLayout->addWidget(RBSaveAs, 1, 0, 1, 2);
  typeLayout->addWidget(CBFileTypes, 2, 1);
  typeLayout->setColumnMinimumWidth(0, 16);
  typeLayout->setColumnStretch(1, 1);
  typeLayout->setRowStretch(3, 1);
  PageControl->addTab(types, U("Dateityp"));

  QWidget* size = Named(new QWidget, "TabImgSize");
  ChkResize = Named(new QCheckBox(U("Bildgrößen verändern"), size), "ChkResize");
  LWidth = Named(new QLabel(U("Breite:"), size), "LWidth");
  LHeight = Named(new QLabel(U("Höhe:"), size), "LHeight");
  // The fields hold text, and Options reads them back through NumberIn, so anything that is not a
  // number becomes 0.
  EWidth = Named(new QLineEdit(QStringLiteral("0"), size), "EWidth");
  EHeight = Named(new QLineEdit(QStringLiteral("0"), size), "EHeight");
  for (QLineEdit* field : {EWidth, EHeight}) field->setMaximumWidth(65);
  LWidth->setBuddy(EWidth);
  LHeight->setBuddy(EHeight);
  auto* sizeLayout = new QGridLayout(size);
  sizeLayout->addWidget(ChkResize, 0, 0, 1, 3);
  sizeLayout->addWidget(LWidth, 1, 1);
  sizeLayout->addWidget(EWidth, 1, 2);
  sizeLayout->addWidget(LHeight, 2, 1);
  sizeLayout->addWidget(EHeight, 2, 2);
  sizeLayout->setColumnMinimumWidth(0, 40);
  sizeLayout->setColumnStretch(3, 1);
  sizeLayout->setRowStretch(3, 1);
  PageControl->addTab(size, U("Bildgröße"));

  // --- the preview and the run's own five values, shown in a confirmed run ---
  PreviewArea = new QWidget(this);
  Preview = Named(new TImageView(PreviewArea), "Preview");
  Preview->setMinimumSize(258, 214);
  Preview->setCursor(Qt::OpenHandCursor);
  GBText = Named(new QGroupBox(U("Wasserzeichen (Text)"), PreviewArea), "GBText");
  TrackBar = Slider(GBText, "TrackBar", 255, 32, 16);
  TrackBar->setTickPosition(QSlider::TicksBothSides);
  // These starting values for the five run values hold only until ResetOverrides copies the
  // settings in at the start of a run or of each confirmed file.
  TrackBar->setValue(120);
  TrackBar->setToolTip(U("Intensität"));
  PosBox = PositionBox(GBText, "PosBox", false);
  PosBox->setCurrentIndex(7);
  auto* label2 = Named(new QLabel(U("Position:"), GBText), "Label2");
  label2->setBuddy(PosBox);
  auto* textGrid = new QGridLayout(GBText);
  textGrid->addWidget(TrackBar, 0, 0, 1, 2);
  textGrid->addWidget(label2, 1, 0, Qt::AlignRight);
  textGrid->addWidget(PosBox, 1, 1);
  textGrid->setColumnStretch(0, 1);
  GBLogo = Named(new QGroupBox(U("Wasserzeichen (Logo)"), PreviewArea), "GBLogo");
  TrackBarLogo = Slider(GBLogo, "TrackBarLogo", 200, 10, 10);
  TrackBarLogo->setTickPosition(QSlider::TicksBothSides);
  TrackBarLogo->setValue(100);
  TrackBarLogo->setToolTip(U("Intensität: normal"));
  PosBoxLogo = PositionBox(GBLogo, "PosBoxLogo", true);
  PosBoxLogo->setCurrentIndex(9);
  auto* label3 = Named(new QLabel(U("Position:"), GBLogo), "Label3");
  label3->setBuddy(PosBoxLogo);
  ChkTransparent = Named(new QCheckBox(U("Weiße Flächen transparent"), GBLogo), "ChkTransparent");
  auto* logoGrid = new QGridLayout(GBLogo);
  logoGrid->addWidget(TrackBarLogo, 0, 0, 1, 2);
  logoGrid->addWidget(label3, 1, 0, Qt::AlignRight);
  logoGrid->addWidget(PosBoxLogo, 1, 1);
  logoGrid->addWidget(ChkTransparent, 2, 0, 1, 2);
  logoGrid->setColumnStretch(0, 1);
  for (QGroupBox* group : {GBText, GBLogo}) group->setMinimumWidth(241);
  auto* groups = new QVBoxLayout;
  groups->addWidget(GBText);
  groups->addWidget(GBLogo);
  groups->addStretch(1);
  auto* previewRow = new QHBoxLayout(PreviewArea);
  previewRow->setContentsMargins(0, 0, 0, 0);
  previewRow->addWidget(Preview, 1);
  previewRow->addLayout(groups);

  // --- the frame: list, buttons beside the tabs, preview, status ---
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnAdd);
  buttons->addWidget(BtnRemove);
  buttons->addWidget(BtnRemoveAll);
  auto* runButtons = new QHBoxLayout;
  runButtons->addWidget(BtnStart);
  runButtons->addWidget(BtnSkip);
  runButtons->addWidget(BtnStop);
  auto* left = new QVBoxLayout;
  left->addLayout(buttons);
  left->addStretch(1);
  left->addWidget(ChkConfirm);
  left->addStretch(1);
  left->addLayout(runButtons);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left);
  middle->addWidget(PageControl, 1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 8, 10, 6);
  body->addWidget(Label1);
  body->addWidget(LBFiles);
  body->addLayout(middle);
  body->addWidget(PreviewArea, 1);
  auto* statusBar = Named(new QStatusBar(this), "StatusBar");
  statusBar->setSizeGripEnabled(false);
  Status = new QLabel(statusBar);
  Status->setMinimumWidth(1);
  Status->setIndent(6);
  statusBar->addWidget(Status, 1);
  Progress = new QProgressBar(statusBar);
  Progress->setMaximumWidth(160);
  Progress->setFormat(QStringLiteral("%v / %m"));
  Progress->hide();
  statusBar->addPermanentWidget(Progress);
  body->setSpacing(6);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(body, 1);
  layout->addWidget(statusBar);
  // The dialog takes the size its contents need: compact without the preview, full with it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // F1: the help page at the series' section.
  auto* help = new QAction(this);
  help->setShortcuts(QKeySequence::HelpContents);
  addAction(help);
  // Inputs() is called when F1 is pressed, so the help file in use at that moment is the one
  // opened.
  connect(help, &QAction::triggered, this, [this] {
    Prompts().OpenUrl(HelpAddress(Inputs().HelpFile, kHelpContext, HelpForwardFolder())
                          .toString(QUrl::FullyEncoded)
                          .toStdString());
  });

  connect(BtnAdd, &QPushButton::clicked, this, &TBatchForm::BtnAddClick);
  connect(BtnRemove, &QPushButton::clicked, this, &TBatchForm::BtnRemoveClick);
  connect(BtnRemoveAll, &QPushButton::clicked, this, &TBatchForm::BtnRemoveAllClick);
  connect(LBFiles, &QListWidget::itemSelectionChanged, this, &TBatchForm::LBFilesClick);
  connect(ChkConfirm, &QCheckBox::toggled, this, &TBatchForm::UpdateButtons);
  connect(BtnStart, &QPushButton::clicked, this, &TBatchForm::BtnStartClick);
  connect(BtnSkip, &QPushButton::clicked, this, &TBatchForm::BtnSkipClick);
  connect(BtnStop, &QPushButton::clicked, this, &TBatchForm::BtnStopClick);
  connect(&Runner, &TBatchRunner::WorkWaiting, this, &TBatchForm::WorkWaiting);
  connect(TrackBar, &QSlider::valueChanged, this, &TBatchForm::TrackBarChange);
  connect(PosBox, &QComboBox::activated, this, &TBatchForm::PosBoxClick);
  connect(TrackBarLogo, &QSlider::valueChanged, this, &TBatchForm::TrackBarLogoChange);
  connect(PosBoxLogo, &QComboBox::activated, this, &TBatchForm::PosBoxLogoClick);
  connect(ChkTransparent, &QCheckBox::toggled, this, &TBatchForm::ChkTransparentClick);
  connect(RBKeep, &QRadioButton::clicked, this, &TBatchForm::RBKeepClick);
  connect(RBSaveAs, &QRadioButton::clicked, this, &TBatchForm::RBSaveAsClick);
  connect(ChkResize, &QCheckBox::clicked, this, &TBatchForm::ChkResizeClick);
  connect(BtnSelDir, &QPushButton::clicked, this, &TBatchForm::BtnSelDirClick);

  // Translated first: the entries of the type list that follow are never translated.
  ShapeDialog(*this, babylon, "BatchForm", "Serienbearbeitung", 531, 259);
  StartCaption = BtnStart->text();
  PageControl->setCurrentIndex(2);
  BtnRemove->setEnabled(false);
  BtnRemoveAll->setEnabled(false);
  BtnStart->setEnabled(false);
  BtnSkip->setEnabled(false);
  // Skip stays hidden until UpdateButtons finds files in the list and single confirmation switched
  // on.
  BtnSkip->hide();
  PreviewArea->hide();
  // Added after ShapeDialog, so they stay untranslated. An entry's position is the format index
  // stored in BatchNewFormat and returned by OutputOptions.
  for (const std::string& entry : BuildFileTypeList()) CBFileTypes->addItem(QString::fromStdString(entry));
  // The open list is widened to its widest entry plus a margin, while the closed box keeps its
  // width.
  CBFileTypes->view()->setMinimumWidth(CBFileTypes->view()->sizeHintForColumn(0) + 24);
  SetOptionsFromSettings();
}

// --- the output tabs ---

void TBatchForm::SetOptionsFromSettings() {
  const TWatermarkSettings& s = WatermarkSettings;
  (s.BatchKeepFormat ? RBKeep : RBSaveAs)->setChecked(true);
  // An index outside the list selects nothing (-1). Example: BatchNewFormat 7 with four entries
  // gives -1, and RBSaveAsClick later falls back to entry 0.
  CBFileTypes->setCurrentIndex(s.BatchNewFormat >= 0 && s.BatchNewFormat < CBFileTypes->count()
                                   ? s.BatchNewFormat
                                   : -1);
  ChkResize->setChecked(s.ResizeApply);
  EWidth->setText(QString::number(s.ResizeWidth));
  EHeight->setText(QString::number(s.ResizeHeight));
  // setChecked does not emit clicked, so the field states are brought in line with the box by
  // hand.
  ChkResizeClick();
  ShowTargetDir();
  UpdateButtons();
}

void TBatchForm::ShowTargetDir() {
  TargetDirLabel->SetFullText(QString::fromStdString(WatermarkSettings.TargetDir));
}

TBatchOptions TBatchForm::Options() const {
  // The values are read from the widgets on each call. The resize fields go through NumberIn, so
  // an empty field gives 0.
  return {RBKeep->isChecked(), CBFileTypes->currentIndex(), ChkResize->isChecked(),
          NumberIn(EWidth), NumberIn(EHeight)};
}

void TBatchForm::RBKeepClick() { UpdateButtons(); }

void TBatchForm::RBSaveAsClick() {
  UpdateButtons();
  // Choosing conversion with no entry selected picks the first entry, so a run never starts with
  // index -1.
  if (CBFileTypes->currentIndex() < 0 && CBFileTypes->count() > 0) CBFileTypes->setCurrentIndex(0);
}

void TBatchForm::ChkResizeClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EWidth, EHeight, LWidth, LHeight})
    w->setEnabled(ChkResize->isChecked());
}

// Cancelling still selects the target folder option and keeps the folder chosen before; no
// folder stays no folder (not the root).
void TBatchForm::BtnSelDirClick() {
  // The option is checked before the folder dialog opens, so cancelling leaves it checked with the
  // folder that was set before.
  RBCopyToDir->setChecked(true);
  const std::optional<std::string> folder = Prompts().ChooseFolder(
      this, Message(TMessageId::SelTargetDir), WatermarkSettings.TargetDir);
  if (!folder) return;
  // Stored in WatermarkSettings rather than in a widget, so Run and OutputOptions use the new
  // folder at once.
  WatermarkSettings.TargetDir = *folder;
  WithTrailingBackslash(WatermarkSettings.TargetDir);
  ShowTargetDir();
}

// --- showing, the list and its buttons ---

void TBatchForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show that the program asks for resets the dialog. A spontaneous show from the window
  // system, such as restoring a minimized window, keeps the list and any run as they were.
  if (!event->spontaneous()) FormShow();
}

void TBatchForm::FormShow() {
  SetFull(false);
  EnableListControls(true);
  BtnStart->setEnabled(true);
  BtnStart->setText(StartCaption);
  LBFiles->clear();
  PageControl->setCurrentIndex(0);
  // The gate's timer is stopped and the images dropped before Runner.End(), and Gate.Reset() comes
  // last, so nothing left over from the last session starts a pass on a cleared dialog.
  Gate.Timer().stop();
  Preview->SetImage(nullptr);
  SourceImage = TImage();
  Shown = TImage();
  Runner.End();
  ShowTargetDir();
  UpdateButtons();
  SetStatus(Message(TMessageId::BatchMsg));
  Gate.Reset();
}

// While a run goes on only the type list follows its option: the run's buttons are the run's.
void TBatchForm::UpdateButtons() {
  CBFileTypes->setEnabled(RBSaveAs->isChecked());
  if (Runner.Running()) return;
  const bool any = LBFiles->count() > 0;
  // Remove needs a selection, Remove all and Start need any file. Skip is only made visible here;
  // only a confirmed run enables it.
  BtnRemove->setEnabled(any && !LBFiles->selectedItems().isEmpty());
  BtnRemoveAll->setEnabled(any);
  BtnStart->setEnabled(any);
  BtnSkip->setVisible(any && ChkConfirm->isChecked());
  BtnSkip->setEnabled(false);
}

void TBatchForm::BtnAddClick() {
  TFileRequest request;
  request.Parent = this;
  request.DialogName = "OpenImageDialog";
  request.Title = "Bitte zu bearbeitende Datei(en) auswählen...";
  request.Folder = WatermarkSettings.LastImageDir;
  request.Filters = ImageReadFilters();
  // Paths are added exactly as the prompt returns them, with no check for duplicates. PlanRun
  // rebuilds the list from the plan before the run.
  for (const std::string& path : Prompts().OpenFiles(request))
    LBFiles->addItem(QString::fromStdString(path));
  UpdateButtons();
}

void TBatchForm::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
      // A dropped folder adds its readable files one level deep, sorted by name in the user's
      // locale. Subfolders are not entered, since only files are listed.
      const QFileInfoList entries =
          QDir(info.absoluteFilePath())
              .entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::LocaleAware);
      for (const QFileInfo& entry : entries)
        if (IsReadableImage(entry)) LBFiles->addItem(entry.absoluteFilePath());
    } else if (IsReadableImage(info)) {
      LBFiles->addItem(info.absoluteFilePath());
    }
  }
  UpdateButtons();
}

void TBatchForm::BtnRemoveClick() {
  // Deleting the items also takes them out of the list.
  qDeleteAll(LBFiles->selectedItems());
  UpdateButtons();
}

void TBatchForm::BtnRemoveAllClick() {
  LBFiles->clear();
  UpdateButtons();
}

void TBatchForm::LBFilesClick() { UpdateButtons(); }

// Files and folders dropped onto the list are added, as long as no run is going on.
bool TBatchForm::eventFilter(QObject* watched, QEvent* event) {
  // Only the list viewport's events are handled here; everything else goes to the base class.
  if (watched != LBFiles->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // The drag is only accepted for URLs while no run is going on, so the cursor already shows
      // that a drop during a run would do nothing.
      if (!Runner.Running() && drag->mimeData()->hasUrls()) drag->acceptProposedAction();
      else drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // The drop is taken but ignored during a run, so the running file list is never changed from
      // outside.
      if (Runner.Running()) return true;
      std::vector<std::string> paths;
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
      AddFiles(paths);
      drop->acceptProposedAction();
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}

std::vector<std::string> TBatchForm::Files() const {
  std::vector<std::string> files;
  for (int i = 0; i < LBFiles->count(); ++i) files.push_back(LBFiles->item(i)->text().toStdString());
  return files;
}

QString TBatchForm::StatusText() const { return Status->text(); }

void TBatchForm::SetStatus(const std::string& text) { Status->setText(QString::fromStdString(text)); }

// The compact dialog ends below the run buttons; the full one shows the preview and the groups.
void TBatchForm::SetFull(bool full) {
  PreviewArea->setVisible(full);
  // Activating the layout at once applies the fixed size constraint now, not on the next layout
  // pass.
  layout()->activate();
}

void TBatchForm::EnableListControls(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{LBFiles, BtnAdd, RBOverwrite, RBCopy, RBCopyToDir,
                                                    BtnSelDir, ChkConfirm})
    w->setEnabled(enable);
  // Enabling does not switch the remove buttons back on; UpdateButtons does that from the list's
  // content.
  if (!enable) {
    BtnRemove->setEnabled(false);
    BtnRemoveAll->setEnabled(false);
  }
}

// --- the run ---

void TBatchForm::BtnStartClick() {
  if (Runner.Running()) {
    // "OK" in a confirmed run; a file still at work takes no second click.
    if (Runner.Working() || !Runner.Confirmed()) return;
    // SaveResult can end or replace the run. A changed serial means the run this click served is
    // no longer the current one, so no next file is taken.
    const int serial = Runner.Serial();
    SaveResult();
    if (serial != Runner.Serial()) return;
    NextFile();
    return;
  }
  // Copying into a folder that was never chosen would write wherever the program was started.
  if (RBCopyToDir->isChecked() && WatermarkSettings.TargetDir.empty()) {
    BtnSelDirClick();
    if (WatermarkSettings.TargetDir.empty()) return;
  }
  // PlanRun can stop here: a refused collision, a folder that cannot be made. The dialog then
  // stays as it was.
  if (!PlanRun(ChkConfirm->isChecked() ? TRunState::Confirmed : TRunState::Unattended)) return;
  EnableListControls(false);
  TellLostHiddenText();
  if (!Runner.Confirmed()) {
    BtnStart->setEnabled(false);
    ResetOverrides();
    Progress->setRange(0, Runner.FileCount());
    Progress->setValue(0);
    Progress->show();
    const int serial = Runner.Serial();
    // processEvents lets Stop and other input be handled between files. A handler can end the run
    // or start another, so the serial is checked after it and after each file, and a changed
    // serial leaves without FinishRun.
    for (int i = 0; i < Runner.FileCount(); ++i) {
      if (Runner.StopRequested()) break;
      QCoreApplication::processEvents();
      if (serial != Runner.Serial()) return;
      NextFile();
      if (serial != Runner.Serial()) return;
      // Example: with 3 files the bar reads "1 / 3", "2 / 3", "3 / 3", each time one NextFile call
      // has dealt with a file.
      Progress->setValue(i + 1);
    }
    FinishRun();
  } else {
    // A confirmed run shows the preview, turns Start into "OK" and enables Skip. Each following
    // file is then taken by OK or Skip.
    SetFull(true);
    BtnStart->setText(QStringLiteral("OK"));
    BtnSkip->setVisible(true);
    BtnSkip->setEnabled(true);
    NextFile();
  }
}

bool TBatchForm::PlanRun(TRunState state) {
  TBatchRun run = Run();
  SetMarkingRecord(run);
  const std::vector<std::string> files = Files();
  // Planned first with Refuse, so that clashing outputs can be shown. Only after the user agrees
  // is it planned again with Number.
  TBatchPlan plan = PlanBatch(files, run.Output, TCollisionPolicy::Refuse);
  if (plan.HasCollisions()) {
    std::string list;
    for (const TPlanCollision& c : plan.Collisions) {
      std::string sources;
      for (const std::string& source : c.Sources) sources += (sources.empty() ? "" : ", ") + source;
      // Each collision becomes one line: its sources joined by ", ", an arrow, then the output.
      // substr(1) drops the newline before the first line.
      list += "\n" + sources + " \u2192 " + c.Output;
    }
    if (!Prompts().Question(this, Message(TMessageId::Confirmation),
                            Message(TMessageId::BatchCollisions, {list.substr(1)})))
      return false;
    plan = PlanBatch(files, run.Output, TCollisionPolicy::Number);
  }
  try {
    // A target folder that cannot be made shows the error text in a box and cancels the run before
    // anything is written.
    CreateTargetFolder(plan);
  } catch (const std::exception& e) {
    Prompts().Box(this, TBoxKind::Error, Message(TMessageId::Error),
                  Message(TMessageId::BatchFolderFailed, {std::string(e.what())}));
    return false;
  }
  // The list shows each file once, as the run takes them.
  LBFiles->clear();
  std::vector<std::string> sameFolder, marked;
  for (const TPlannedFile& file : plan.Files) {
    LBFiles->addItem(QString::fromStdString(file.Source));
    // Sources whose output lands in their own folder, and sources that already carry the record,
    // are gathered by file name for the two questions below.
    if (file.SameFolder) sameFolder.push_back(FileNameOf(file.Source));
    if (SourceCarriesRecord(file.Source, run)) marked.push_back(FileNameOf(file.Source));
  }
  // Asked once, before the run, so that an unattended run never waits on a box.
  const bool sameFolderAnswer =
      !sameFolder.empty() &&
      Prompts().Question(this, Message(TMessageId::Overwrite),
                         Message(TMessageId::BatchSameFolder, {NameList(sameFolder)}));
  // A list that is empty asks nothing and gives false. Both answers go to Runner.Begin for every
  // file of the run.
  const bool remark = !marked.empty() &&
                      Prompts().Question(this, Message(TMessageId::Confirmation),
                                         Message(TMessageId::BatchAlreadyMarked,
                                                 {static_cast<int64_t>(marked.size()),
                                                  NameList(marked)}));
  Runner.Begin(std::move(plan.Files), state, sameFolderAnswer, remark);
  return true;
}

void TBatchForm::BtnSkipClick() {
  // Skipping only works in a confirmed run, and never while a file is being loaded or written.
  if (!Runner.Confirmed() || Runner.Working()) return;
  NextFile();
}

void TBatchForm::BtnStopClick() {
  if (!Runner.Running()) {
    QDialog::reject();
    return;
  }
  Runner.RequestStop();
  // Stopping with no run going on just closes the dialog.
  if (!Runner.Confirmed()) return;  // the loop finishes the file at work, then reports the stop
  // A confirmed run closes at once: the file on show is not saved.
  Runner.End();
  Gate.Timer().stop();
  QDialog::reject();
}

// Escape and the window's close button act as "Abbrechen".
void TBatchForm::reject() { BtnStopClick(); }

void TBatchForm::ResetOverrides() {
  const TWatermarkSettings& s = WatermarkSettings;
  // Set quietly: the file's own pass follows.
  const QSignalBlocker b1(TrackBar), b2(PosBox), b3(TrackBarLogo), b4(PosBoxLogo), b5(ChkTransparent);
  TrackBar->setValue(s.WaterIntensity);
  // The text position must be below kPosFitted; the logo position may also be kPosFitted itself. A
  // value outside its range selects nothing (-1).
  PosBox->setCurrentIndex(s.WaterPos >= 0 && s.WaterPos < kPosFitted ? s.WaterPos : -1);
  TrackBarLogo->setValue(s.LogoIntensity);
  TrackBarLogo->setToolTip(LogoIntensityHint(s.LogoIntensity));
  PosBoxLogo->setCurrentIndex(s.LogoPos >= 0 && s.LogoPos <= kPosFitted ? s.LogoPos : -1);
  ChkTransparent->setChecked(s.LogoTransparent);
}

// The next file's first step; an unattended run takes all three steps of one file, a confirmed
// run stops at the preview. Files skipped or unreadable are passed over (a confirmed run goes
// on to the next one).
void TBatchForm::NextFile() {
  const int serial = Runner.Serial();
  for (;;) {
    // When no file is left, the run is closed here. This is also how a confirmed run ends after
    // its last OK or Skip.
    if (!Runner.TakeNext()) {
      FinishRun();
      return;
    }
    // The list loses its first row after each load, so row 0 is always the file being taken.
    if (LBFiles->count() > 0) LBFiles->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    const std::string& source = Runner.Current().Source;
    SetStatus(Message(TMessageId::BatchProgress, {int64_t{Runner.FileNumber()},
                                                  int64_t{Runner.FileCount()}, FileNameOf(source)}));
    emit FileStarting(Runner.FileNumber());
    if (Runner.Confirmed()) {
      Preview->SetImage(nullptr);
      Shown = TImage();
      ResetOverrides();
    }
    SourceImage = TImage();
    TImage loaded;
    TIOParams params;
    std::string reason;
    TBatchRun run = Run();
    SetMarkingRecord(run);
    const TBatchRunner::TLoad load = Runner.LoadCurrent(run, loaded, params, reason);
    // If the serial changed during the load, the run is no longer this one; the list and images
    // are left alone.
    if (serial != Runner.Serial()) return;
    delete LBFiles->takeItem(0);
    if (load == TBatchRunner::TLoad::Loaded) {
      SourceImage = std::move(loaded);
      SourceParams = std::move(params);
      break;
    }
    // Never saved, least of all with another file's image: said and counted.
    if (load == TBatchRunner::TLoad::Unreadable)
      SetStatus(Message(TMessageId::FileSkipped, {FileNameOf(source), reason}));
    // An unattended run handles one file per call, so the outer loop's progress count stays right.
    // A confirmed run goes on at once to the next file, so a skipped or unreadable file never
    // shows an empty preview.
    if (!Runner.Confirmed()) return;
  }
  // The file that was loaded is stamped into Shown. An unattended run writes it at once; a
  // confirmed one waits for OK.
  ApplyBatchWatermarks();
  if (!Runner.Confirmed()) SaveResult();
}

void TBatchForm::FinishRun() {
  // The stop flag, the tally and the file count are read before Runner.End(), so the report
  // describes the run that just ended.
  const bool stopped = Runner.StopRequested();
  const TBatchTally tally = Runner.Tally();
  const int count = Runner.FileCount();
  Runner.End();
  Progress->hide();
  Gate.Timer().stop();
  // What the user would not learn otherwise: files that failed or were left out, logos left
  // out. A run where something failed never says it is simply done.
  std::string reported;
  const std::pair<TMessageId, const std::vector<std::string>*> reports[] = {
      {TMessageId::BatchFailed, &tally.Failed},
      {TMessageId::BatchSkipped, &tally.Unreadable},
      {TMessageId::BatchMarkedBefore, &tally.MarkedBefore},
      {TMessageId::LogoLeftOut, &tally.WithoutLogo}};
  // Each non-empty group adds a paragraph with its count and up to ten names. Example: two failed
  // files add "\n\n" plus BatchFailed filled with 2 and "a.jpg, b.jpg".
  for (const auto& [id, names] : reports)
    if (!names->empty())
      reported += "\n\n" + Message(id, {static_cast<int64_t>(names->size()), NameList(*names)});
  if (!stopped) {
    // A finished run always closes the dialog. It shows a plain done message only if AllSaved();
    // otherwise it shows a warning with Written out of the planned count.
    if (tally.AllSaved())
      Prompts().Box(this, TBoxKind::Information, Message(TMessageId::Confirmation),
                    Message(TMessageId::BatchDone) + reported);
    else
      Prompts().Box(this, TBoxKind::Warning, Message(TMessageId::Warning),
                    Message(TMessageId::BatchDoneWithProblems,
                            {int64_t{tally.Written}, int64_t{count}}) +
                        reported);
    QDialog::accept();
    return;
  }
  // A stopped run leaves the dialog open in its compact form, with an empty list and its buttons
  // re-enabled.
  Prompts().Box(this, TBoxKind::Warning, Message(TMessageId::Warning),
                Message(TMessageId::BatchAbortedMsg) + reported);
  SetFull(false);
  EnableListControls(true);
  BtnStart->setText(StartCaption);
  LBFiles->clear();
  UpdateButtons();
  SetStatus(Message(TMessageId::BatchAborted));
}

// Said once at the start: the hidden text does not survive every output type.
void TBatchForm::TellLostHiddenText() {
  // The list of output types that lose the hidden text is joined by ", " into a single hint. No
  // box appears when the list is empty.
  const std::vector<std::string> types = TypesLosingHiddenText(Run(), Files());
  if (types.empty()) return;
  std::string list;
  for (const std::string& type : types) list += (list.empty() ? "" : ", ") + type;
  Prompts().Box(this, TBoxKind::Information, Message(TMessageId::Hint),
                Message(TMessageId::HiddenTextLost, {list}));
}

// The preview gives its image up: the runner resizes it, embeds the hidden text and writes it
// beside the window. A file that cannot be written is counted for the closing box and the run
// goes on.
void TBatchForm::SaveResult() {
  TBatchRun run = Run();
  SetMarkingRecord(run);
  // RunForPhoto adjusts the run to this file's source image and parameters, as
  // ApplyBatchWatermarks does for the preview.
  run = RunForPhoto(run, Runner.Current().Source, SourceImage, SourceParams);
  Preview->SetImage(nullptr);
  // Shown is moved out and then reset, so the image is not left in the form after it is handed to
  // the runner.
  TImage result = std::move(Shown);
  Shown = TImage();
  // The last argument says whether the last stamping pass left any notes.
  Runner.WriteCurrent(std::move(result), ShownParams, run, !ShownNotes.empty());
}

// --- the run's own five values and the preview ---

TRunValues TBatchForm::RunValues() const {
  // Read from the group boxes, so changes made in a confirmed run's preview apply to the file on
  // show.
  return {PosBox->currentIndex(), TrackBar->value(), PosBoxLogo->currentIndex(),
          TrackBarLogo->value(), ChkTransparent->isChecked()};
}

TOutputOptions TBatchForm::OutputOptions() const {
  // Overwrite and ToDir come from their own options; anything else means the "_w" copy (Suffix).
  const TNameMode mode = RBOverwrite->isChecked() ? TNameMode::Overwrite
                         : RBCopyToDir->isChecked() ? TNameMode::ToDir
                                                    : TNameMode::Suffix;
  return {mode, WatermarkSettings.TargetDir, RBKeep->isChecked(), CBFileTypes->currentIndex()};
}

// Everything but the five values and the output options is the main window's.
TBatchRun TBatchForm::Run() const {
  TBatchRun run;
  // A copy of WatermarkSettings with only the resize values taken from the tab. Inputs() is asked
  // on every call, so the main window's current switches, logo and font style are used.
  run.Settings = WatermarkSettings;
  const TBatchOptions options = Options();
  run.Settings.ResizeApply = options.ResizeApply;
  run.Settings.ResizeWidth = options.ResizeWidth;
  run.Settings.ResizeHeight = options.ResizeHeight;
  const TBatchInputs inputs = Inputs();
  run.Switches = inputs.Switches;
  run.Logo = inputs.Logo;
  run.FontStyle = inputs.FontStyle;
  run.Values = RunValues();
  run.Output = OutputOptions();
  return run;
}

// Any change to one of the five values stamps the current file again, under the gate's rules.
void TBatchForm::TrackBarChange() { ApplyBatchWatermarks(); }
void TBatchForm::PosBoxClick() { ApplyBatchWatermarks(); }
void TBatchForm::PosBoxLogoClick() { ApplyBatchWatermarks(); }
void TBatchForm::ChkTransparentClick() { ApplyBatchWatermarks(); }

void TBatchForm::TrackBarLogoChange() {
  // The tooltip is updated before stamping, so it matches the slider even when the gate skips the
  // pass.
  ShowLogoIntensityHint(TrackBarLogo);
  ApplyBatchWatermarks();
}

void TBatchForm::ApplyBatchWatermarks() {
  // A pass at work, or a file being loaded or written: one more pass follows when it is done.
  if (!Gate.MayRun()) return;
  // The hold lasts for the whole pass, so changes made during it only trigger the pass that
  // follows.
  const TRunGate::THold hold = Gate.Hold();
  // Nothing to stamp before the first file is loaded or after its image has been handed on.
  if (SourceImage.IsEmpty()) return;
  // Shown is refilled from SourceImage before each pass, so repeated changes of a value never
  // stamp twice onto one image.
  RestoreImage(SourceImage, SourceParams, Shown, ShownParams);
  const TBatchRun run = RunForPhoto(Run(), Runner.Current().Source, SourceImage, SourceParams);
  // The wait cursor is only shown when a logo is switched on and a logo file is set.
  const bool logo = run.Switches.Logo && !run.Settings.LogoFile.empty();
  if (logo) QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    bool Set;
    ~TRestoreCursor() {
      if (Set) QApplication::restoreOverrideCursor();
    }
  } restoreCursor{logo};
  // The notes are started fresh for each pass, so SaveResult only sees notes from the image it
  // writes.
  ShownNotes.clear();
  StampBatchMarks(Shown, ShownParams, run, ShownNotes);
  Preview->SetImage(&Shown);
  Preview->ImageChanged();
  Preview->Fit();
}



#include "app/BatchForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>

#include "app/DialogFrame.h"
#include "app/Global.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "batch/OutputNaming.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

namespace {

// A text that is not a number counts as 0.
int32_t NumberIn(const QLineEdit* field) {
  const std::string text = field->text().trimmed().toStdString();
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

TBatchForm::TBatchForm(const TBabylon& babylon, QWidget* parent)
    : QDialog(parent), PageControl(Named(new QTabWidget(this), "PageControl")) {
  QWidget* names = Named(new QWidget, "TabFileName");
  RBOverwrite = Named(new QRadioButton(U("Dateien überschreiben"), names), "RBOverwrite");
  RBCopy = Named(new QRadioButton(U("Kopieren mit \"_w\"-Zusatz"), names), "RBCopy");
  RBCopyToDir = Named(new QRadioButton(U("In Verzeichnis kopieren"), names), "RBCopyToDir");
  auto* selectDir = Named(new QPushButton(U("Festlegen..."), names), "BtnSelDir");
  RBCopy->setChecked(true);
  auto* nameLayout = new QGridLayout(names);
  nameLayout->addWidget(RBOverwrite, 0, 0, 1, 2);
  nameLayout->addWidget(RBCopy, 1, 0, 1, 2);
  nameLayout->addWidget(RBCopyToDir, 2, 0, 1, 2);
  nameLayout->addWidget(selectDir, 3, 1, Qt::AlignLeft);
  nameLayout->setColumnMinimumWidth(0, 16);
  nameLayout->setColumnStretch(1, 1);
  nameLayout->setRowStretch(4, 1);
  PageControl->addTab(names, U("Dateinamen"));

  QWidget* types = Named(new QWidget, "TabFileType");
  RBKeep = Named(new QRadioButton(U("Dateityp beibehalten"), types), "RBKeep");
  RBSaveAs = Named(new QRadioButton(U("Format umwandeln in..."), types), "RBSaveAs");
  CBFileTypes = Named(new QComboBox(types), "CBFileTypes");
  CBFileTypes->setMinimumWidth(177);
  RBKeep->setChecked(true);
  auto* typeLayout = new QGridLayout(types);
  typeLayout->addWidget(RBKeep, 0, 0, 1, 2);
  typeLayout->addWidget(RBSaveAs, 1, 0, 1, 2);
  typeLayout->addWidget(CBFileTypes, 2, 1, Qt::AlignLeft);
  typeLayout->setColumnMinimumWidth(0, 16);
  typeLayout->setColumnStretch(1, 1);
  typeLayout->setRowStretch(3, 1);
  PageControl->addTab(types, U("Dateityp"));

  QWidget* size = Named(new QWidget, "TabImgSize");
  ChkResize = Named(new QCheckBox(U("Bildgrößen verändern"), size), "ChkResize");
  LWidth = Named(new QLabel(U("Breite:"), size), "LWidth");
  LHeight = Named(new QLabel(U("Höhe:"), size), "LHeight");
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

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addStretch(1);

  connect(RBKeep, &QRadioButton::clicked, this, &TBatchForm::RBKeepClick);
  connect(RBSaveAs, &QRadioButton::clicked, this, &TBatchForm::RBSaveAsClick);
  connect(ChkResize, &QCheckBox::clicked, this, &TBatchForm::ChkResizeClick);
  connect(selectDir, &QPushButton::clicked, this, &TBatchForm::BtnSelDirClick);

  // Translated first: the entries of the type list that follow are never translated.
  ShapeDialog(*this, babylon, "BatchForm", "Serienbearbeitung", 531, 259);
  for (const std::string& entry : BuildFileTypeList()) CBFileTypes->addItem(QString::fromStdString(entry));
  SetOptionsFromSettings();
}

void TBatchForm::SetOptionsFromSettings() {
  const TWatermarkSettings& s = WatermarkSettings;
  (s.BatchKeepFormat ? RBKeep : RBSaveAs)->setChecked(true);
  CBFileTypes->setCurrentIndex(s.BatchNewFormat >= 0 && s.BatchNewFormat < CBFileTypes->count()
                                   ? s.BatchNewFormat
                                   : -1);
  ChkResize->setChecked(s.ResizeApply);
  EWidth->setText(QString::number(s.ResizeWidth));
  EHeight->setText(QString::number(s.ResizeHeight));
  ChkResizeClick();
  UpdateButtons();
}

TBatchOptions TBatchForm::Options() const {
  return {RBKeep->isChecked(), CBFileTypes->currentIndex(), ChkResize->isChecked(),
          NumberIn(EWidth), NumberIn(EHeight)};
}

void TBatchForm::UpdateButtons() { CBFileTypes->setEnabled(RBSaveAs->isChecked()); }

void TBatchForm::RBKeepClick() { UpdateButtons(); }

void TBatchForm::RBSaveAsClick() {
  UpdateButtons();
  if (CBFileTypes->currentIndex() < 0 && CBFileTypes->count() > 0) CBFileTypes->setCurrentIndex(0);
}

void TBatchForm::ChkResizeClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EWidth, EHeight, LWidth, LHeight})
    w->setEnabled(ChkResize->isChecked());
}

// Cancelling still selects the target folder option and keeps the folder chosen before.
void TBatchForm::BtnSelDirClick() {
  RBCopyToDir->setChecked(true);
  const std::optional<std::string> folder =
      Prompts().ChooseFolder(this, FormatMessage(Babylon, TMessageId::SelTargetDir));
  if (folder) WatermarkSettings.TargetDir = *folder;
  WithTrailingBackslash(WatermarkSettings.TargetDir);
}

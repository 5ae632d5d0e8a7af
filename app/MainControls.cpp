// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's controls: the four switches, the four pages with every watermark setting,
// their handlers, and UpdateControls, which shows the settings in them.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/DialogFrame.h"
#include "app/FontChooser.h"
#include "app/IndentForm.h"
#include "app/LogoView.h"
#include "app/MarkControls.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "engine/HiddenText.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "imagelib/ImageFile.h"

namespace {

QString Message(TMessageId id, std::initializer_list<TMessageArg> args = {}) {
  return QString::fromStdString(FormatMessage(Babylon, id, args));
}

QWidget* AddPage(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = Named(new QWidget, name);
  pages->addTab(page, U(caption));
  return page;
}

// The small picture button that opens the margin dialog; its arrow comes with the other
// pictures once the window is on screen.
QToolButton* MarginButton(QWidget* parent, const char* name) {
  auto* button = Named(new QToolButton(parent), name);
  button->setToolTip(U("Genaue Position festlegen..."));
  // Only the hint is the button's text; its caption stays empty.
  button->setProperty("Tag", 1);
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  return Named(new QLabel(U(text), parent), name);
}

}  // namespace

void TMainForm::BuildPages() {
  // --- text ---
  QWidget* text = AddPage(Pages, "TabText", "Wasserzeichen als Text");
  auto* gb1 = Named(new QGroupBox(U("Wasserzeichen"), text), "GB1");
  auto* textGrid = new QGridLayout(gb1);
  WaterTextEdit = Named(new QLineEdit(gb1), "EWatermark");
  TrackBar = Slider(gb1, "TrackBar", 255, 32, 16);
  PosBox = PositionBox(gb1, "PosBox", false);
  auto* marginText = MarginTextButton = MarginButton(gb1, "BtnMarginText");
  ArrowButtons.push_back(marginText);
  auto* fontButton = Named(new QPushButton(U("Schriftart..."), gb1), "BtnFont");
  FontInfoLabel = Label(gb1, "LFontInfo", "");
  FontInfoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  textGrid->addWidget(Label(gb1, "Label4", "Text:"), 0, 0);
  textGrid->addWidget(WaterTextEdit, 0, 1, 1, 4);
  textGrid->addWidget(Label(gb1, "Label1", "Intensität:"), 1, 0);
  textGrid->addWidget(TrackBar, 1, 1, 1, 4);
  textGrid->addWidget(Label(gb1, "Label2", "Pos.:"), 2, 0);
  textGrid->addWidget(PosBox, 2, 1);
  textGrid->addWidget(marginText, 2, 2);
  textGrid->addWidget(fontButton, 2, 3);
  textGrid->addWidget(FontInfoLabel, 2, 4);
  BuildTextStyle(gb1, textGrid, 3);
  textGrid->setColumnStretch(4, 1);
  (new QVBoxLayout(text))->addWidget(gb1);
  connect(WaterTextEdit, &QLineEdit::textChanged, this, &TMainForm::EWatermarkChange);
  connect(TrackBar, &QSlider::valueChanged, this, &TMainForm::TrackBarChange);
  connect(PosBox, &QComboBox::activated, this, &TMainForm::PosBoxClick);
  connect(marginText, &QToolButton::clicked, this, &TMainForm::BtnMarginTextClick);
  connect(fontButton, &QPushButton::clicked, this, &TMainForm::BtnFontClick);

  // --- logo ---
  QWidget* logo = AddPage(Pages, "TabLogo", "Bild einblenden");
  LogoViewer = Named(new TLogoView(logo), "Logo");
  auto* load = Named(new QPushButton(U("Logo festlegen..."), logo), "BtnLoadLogo");
  auto* remove = Named(new QPushButton(U("Entfernen"), logo), "BtnRemoveLogo");
  LogoHintLabel = Label(logo, "LHint", "");
  LogoHintLabel->setAlignment(Qt::AlignCenter);
  LogoHintLabel->setWordWrap(true);
  QPalette red = LogoHintLabel->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LogoHintLabel->setPalette(red);
  TrackBarLogo = Slider(logo, "TrackBarLogo", 200, 10, 10);
  PosBoxLogo = PositionBox(logo, "PosBoxLogo", true);
  // Created in the order the Tab key should visit them.
  auto* marginLogo = MarginButton(logo, "BtnMarginLogo");
  ArrowButtons.push_back(marginLogo);
  TransparentBox = Named(new QCheckBox(U("Weiße Flächen transparent"), logo), "ChkTransparent");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(load);
  buttons->addWidget(remove);
  buttons->addWidget(LogoHintLabel, 1);
  auto* logoGrid = new QGridLayout;
  logoGrid->addWidget(Label(logo, "Label3", "Intensität:"), 0, 0);
  logoGrid->addWidget(TrackBarLogo, 0, 1, 1, 2);
  logoGrid->addWidget(Label(logo, "LPosLogo", "Position:"), 1, 0);
  logoGrid->addWidget(PosBoxLogo, 1, 1);
  logoGrid->addWidget(marginLogo, 1, 2, Qt::AlignLeft);
  logoGrid->addWidget(TransparentBox, 2, 1, 1, 2);
  BuildLogoSize(logo, logoGrid, 3);
  logoGrid->setColumnStretch(1, 1);
  logoGrid->setRowStretch(4, 1);
  auto* logoRow = new QHBoxLayout(logo);
  logoRow->addWidget(LogoViewer, 0, Qt::AlignTop);
  logoRow->addLayout(buttons);
  logoRow->addLayout(logoGrid, 1);
  connect(load, &QPushButton::clicked, this, &TMainForm::BtnLoadLogoClick);
  connect(remove, &QPushButton::clicked, this, &TMainForm::BtnRemoveLogoClick);
  connect(TrackBarLogo, &QSlider::valueChanged, this, &TMainForm::TrackBarLogoChange);
  connect(PosBoxLogo, &QComboBox::activated, this, &TMainForm::PosBoxLogoChange);
  connect(TransparentBox, &QCheckBox::toggled, this, &TMainForm::ChkTransparentClick);
  connect(marginLogo, &QToolButton::clicked, this, &TMainForm::BtnMarginLogoClick);

  // --- hidden text ---
  QWidget* hidden = AddPage(Pages, "TabHiddenText", "Versteckter Text");
  auto* hiddenBox = Named(new QGroupBox(U("Text"), hidden), "GBHiddenText");
  HiddenTextEdit = Named(new QLineEdit(hiddenBox), "EHiddenText");
  (new QVBoxLayout(hiddenBox))->addWidget(HiddenTextEdit);
  auto* hiddenHint = Label(hidden, "LHintHidden",
                           "Hinweis: Der versteckte Text geht verloren, wenn das Bild als "
                           "JPEG-Datei gespeichert wird.");
  hiddenHint->setWordWrap(true);
  auto* last = Named(new QGroupBox(U("Letzter Inhalt"), hidden), "GroupBox1");
  HiddenTextLabel = Label(last, "LHiddenText", "kein Inhalt");
  HiddenTextLabel->setWordWrap(true);
  HiddenTextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  HiddenTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  (new QVBoxLayout(last))->addWidget(HiddenTextLabel);
  auto* hiddenLeft = new QVBoxLayout;
  hiddenLeft->addWidget(hiddenBox);
  hiddenLeft->addWidget(hiddenHint);
  BuildRobustGroup(hidden, hiddenLeft);
  hiddenLeft->addStretch(1);
  auto* hiddenRow = new QHBoxLayout(hidden);
  hiddenRow->addLayout(hiddenLeft, 1);
  hiddenRow->addWidget(last, 1);
  connect(HiddenTextEdit, &QLineEdit::textChanged, this, &TMainForm::EHiddenTextChange);

  // --- EXIF ---
  QWidget* exif = AddPage(Pages, "TabEXIF", "EXIF");
  auto* exifBox = Named(new QGroupBox(U("EXIF Informationen"), exif), "GBEXIF");
  CopyrightEdit = Named(new QLineEdit(exifBox), "ECopyright");
  OverwriteExifBox = Named(new QCheckBox(U("Evtl. vorhandenes Copyright ersetzen"), exifBox),
                           "ChkOverwriteEXIF");
  CommentEdit = Named(new QLineEdit(exifBox), "EUserComment");
  auto* exifGrid = new QGridLayout(exifBox);
  exifGrid->addWidget(Label(exifBox, "LEXIFCopyright", "Copyright:"), 0, 0);
  exifGrid->addWidget(CopyrightEdit, 0, 1);
  exifGrid->addWidget(OverwriteExifBox, 1, 1);
  exifGrid->addWidget(Label(exifBox, "LEXIFUserComment", "Kommentar:"), 2, 0);
  exifGrid->addWidget(CommentEdit, 2, 1);
  (new QVBoxLayout(exif))->addWidget(exifBox);
  connect(CopyrightEdit, &QLineEdit::textChanged, this, &TMainForm::ECopyrightChange);
  connect(OverwriteExifBox, &QCheckBox::toggled, this, &TMainForm::ChkOverwriteEXIFClick);
  connect(CommentEdit, &QLineEdit::textChanged, this, &TMainForm::EUserCommentChange);

  BuildRightsPage();
  connect(Pages, &QTabWidget::currentChanged, this, &TMainForm::PageControlChange);
}

// A switch that changes state brings its page to front and applies.
void TMainForm::SwitchChange(TMarkSwitch which) {
  Pages->setCurrentIndex(static_cast<int>(which));
  ApplyWatermarks();
}

void TMainForm::EWatermarkChange() {
  WatermarkSettings.WaterText = WaterTextEdit->text().toStdString();
  ApplyWatermarks();
}

void TMainForm::TrackBarChange() {
  WatermarkSettings.WaterIntensity = TrackBar->value();
  ApplyWatermarks();
}

void TMainForm::PosBoxClick() {
  WatermarkSettings.WaterPos = PosBox->currentIndex();
  ApplyWatermarks();
}

void TMainForm::BtnFontClick() {
  const std::optional<TTextFont> chosen = Prompts().ChooseFont(this, DialogFont());
  if (!chosen) return;
  WatermarkSettings.FontName = chosen->Name;
  WatermarkSettings.FontSize = chosen->Size;
  WatermarkSettings.FontColor = chosen->Color;
  // The style is the dialog's: drawn with, but not a setting.
  FontStyle = chosen->Style;
  ShowFontInfo();
  ApplyWatermarks();
}

TTextFont TMainForm::DialogFont() const {
  return {WatermarkSettings.FontName, WatermarkSettings.FontSize, WatermarkSettings.FontColor,
          FontStyle};
}

// A face that is not installed is drawn with the closest one there is; the label says which,
// on a second line in a smaller size, so both fit beside the font button.
void TMainForm::ShowFontInfo() {
  const std::string drawn = DrawnFontFace(DialogFont());
  QFont font = FontInfoLabel->parentWidget()->font();
  if (drawn.empty()) {
    FontInfoLabel->setText(QString::fromStdString(WatermarkSettings.FontName) +
                           QStringLiteral(", %1 Pt.").arg(WatermarkSettings.FontSize));
  } else {
    FontInfoLabel->setText(Message(TMessageId::FontDrawnAs, {WatermarkSettings.FontName,
                                                            int64_t{WatermarkSettings.FontSize},
                                                            drawn}));
    font.setPointSizeF(font.pointSizeF() * 0.85);
  }
  FontInfoLabel->setFont(font);
}

// The margin dialog edits the two margins of the mark whose page asked; only OK applies them.
bool TMainForm::EditMargins(int32_t& x, int32_t& y, bool perMille) {
  auto* dialog = findChild<TFormIndent*>();
  if (!dialog) return false;
  dialog->SetMargins(x, y);
  dialog->SetPerMille(perMille);
  if (dialog->exec() != QDialog::Accepted) return false;
  x = dialog->MarginX();
  y = dialog->MarginY();
  return true;
}

void TMainForm::BtnMarginTextClick() {
  if (EditMargins(WatermarkSettings.WaterIndentX, WatermarkSettings.WaterIndentY,
                  WatermarkSettings.WaterRelSize > 0))
    ApplyWatermarks();
}

void TMainForm::BtnMarginLogoClick() {
  if (EditMargins(WatermarkSettings.LogoIndentX, WatermarkSettings.LogoIndentY,
                  WatermarkSettings.LogoRelSize > 0 && WatermarkSettings.LogoPos != kPosFitted))
    ApplyWatermarks();
}

void TMainForm::BtnLoadLogoClick() {
  const std::optional<std::string> path =
      Prompts().OpenFile(OpenImageRequest(WatermarkSettings.LastLogoDir));
  if (!path) return;
  WatermarkSettings.LogoFile = *path;
  WatermarkSettings.LastLogoDir = FolderPartOf(*path);
  try {
    TIOParams params;
    LoadImageFile(*path, LogoImage, params);
    LogoViewer->ShowImage(&LogoImage);
    CheckLogoSize();
  } catch (const std::exception& e) {
    // The view keeps what it showed; the logo is simply not stamped, and the status bar says why.
    WatermarkSettings.LogoFile.clear();
    LogoCornerAt = kNoCorner;
    SetStatus(0, Message(TMessageId::LogoLoadFailed, {ErrorText(e, *path)}));
  }
  ApplyWatermarks();
}

void TMainForm::BtnRemoveLogoClick() {
  LogoImage = TImage();
  LogoViewer->ShowImage(nullptr);
  WatermarkSettings.LogoFile.clear();
  LogoCornerAt = kNoCorner;
  ApplyWatermarks();
}

void TMainForm::TrackBarLogoChange() {
  WatermarkSettings.LogoIntensity = TrackBarLogo->value();
  ShowLogoIntensityHint(TrackBarLogo);
  ApplyWatermarks();
}

void TMainForm::PosBoxLogoChange() {
  WatermarkSettings.LogoPos = PosBoxLogo->currentIndex();
  ShowLogoSizeState();
  CheckLogoSize();
  ApplyWatermarks();
}

void TMainForm::ChkTransparentClick() {
  WatermarkSettings.LogoTransparent = TransparentBox->isChecked();
  ApplyWatermarks();
}

// Written straight into the image on show, without a run and whatever its switch says; the
// next run embeds it again only when the switch is on.
void TMainForm::EHiddenTextChange() {
  WatermarkSettings.HiddenText = HiddenTextEdit->text().toStdString();
  if (!OpenedImage || ViewImage.IsEmpty()) return;
  try {
    const std::string text = ResolvePlaceholders(WatermarkSettings.HiddenText, OpenedImage->Facts);
    WriteHiddenText(ViewImage, text);
    ViewChanged({HiddenTextRows(ViewImage, text)});
  } catch (const std::exception&) {
  }
}

void TMainForm::ChkOverwriteEXIFClick() {
  WatermarkSettings.ExifOverwrite = OverwriteExifBox->isChecked();
  ApplyWatermarks();
}

void TMainForm::ECopyrightChange() {
  WatermarkSettings.ExifCopyright = CopyrightEdit->text().toStdString();
  ApplyWatermarks();
}

void TMainForm::EUserCommentChange() {
  WatermarkSettings.ExifUserComment = CommentEdit->text().toStdString();
  ApplyWatermarks();
}

// The settings into the controls, in this order. A slider, text field or check box set to a new
// value runs its handler as the user's change would (and so the pipeline); a list's selection
// runs none.
void TMainForm::UpdateControls() {
  const TWatermarkSettings s = WatermarkSettings;
  TrackBar->setValue(s.WaterIntensity);
  TrackBarLogo->setValue(s.LogoIntensity);
  TrackBarLogo->setToolTip(LogoIntensityHint(s.LogoIntensity));
  PosBoxLogo->setCurrentIndex(s.LogoPos >= 0 && s.LogoPos <= kPosFitted ? s.LogoPos : -1);
  TransparentBox->setChecked(s.LogoTransparent);
  WaterTextEdit->setText(QString::fromStdString(s.WaterText));
  PosBox->setCurrentIndex(s.WaterPos >= 0 && s.WaterPos < kPosFitted ? s.WaterPos : -1);
  HiddenTextEdit->setText(QString::fromStdString(s.HiddenText));
  OverwriteExifBox->setChecked(s.ExifOverwrite);
  CopyrightEdit->setText(QString::fromStdString(s.ExifCopyright));
  CommentEdit->setText(QString::fromStdString(s.ExifUserComment));
  UpdateStyleControls();
  UpdateRightsControls();
  UpdateRobustControls();
  ShowFontInfo();
  if (!WatermarkSettings.LogoFile.empty()) {
    try {
      TIOParams params;
      TImage logo;
      LoadImageFile(WatermarkSettings.LogoFile, logo, params);
      LogoImage = std::move(logo);
      LogoViewer->ShowImage(&LogoImage);
    } catch (const std::exception& e) {
      // The name stays (the file may come back: a disk not mounted yet), but no other logo is
      // stamped in its place, and the status bar says why none appears.
      LogoImage = TImage();
      LogoViewer->ShowImage(nullptr);
      SetStatus(0, Message(TMessageId::LogoLoadFailed,
                           {ErrorText(e, WatermarkSettings.LogoFile)}));
    }
  }
  AcViewWaterUpdate();
}

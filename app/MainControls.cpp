// The main window's controls: the four switches, the pages, and UpdateControls, which shows the
// settings in them.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "imagelib/ImageFile.h"

namespace {

QWidget* AddPage(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, QString::fromUtf8(caption));
  return page;
}

}  // namespace

void TMainForm::BuildPages() {
  QWidget* text = AddPage(Pages, "TabText", "Wasserzeichen als Text");
  auto* textLayout = new QVBoxLayout(text);
  auto* gb1 = new QGroupBox(QStringLiteral("Wasserzeichen"), text);
  gb1->setObjectName(QStringLiteral("GB1"));
  auto* gb1Layout = new QVBoxLayout(gb1);
  WaterTextEdit = new QLineEdit(gb1);
  WaterTextEdit->setObjectName(QStringLiteral("EWatermark"));
  connect(WaterTextEdit, &QLineEdit::textChanged, this, &TMainForm::EWatermarkChange);
  gb1Layout->addWidget(WaterTextEdit);
  textLayout->addWidget(gb1);
  textLayout->addStretch(1);

  QWidget* logo = AddPage(Pages, "TabLogo", "Bild einblenden");
  auto* logoLayout = new QVBoxLayout(logo);
  LogoHintLabel = new QLabel(logo);
  LogoHintLabel->setObjectName(QStringLiteral("LHint"));
  LogoHintLabel->setAlignment(Qt::AlignCenter);
  LogoHintLabel->setWordWrap(true);
  QPalette red = LogoHintLabel->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LogoHintLabel->setPalette(red);
  logoLayout->addWidget(LogoHintLabel);
  logoLayout->addStretch(1);

  QWidget* hidden = AddPage(Pages, "TabHiddenText", "Versteckter Text");
  auto* hiddenLayout = new QVBoxLayout(hidden);
  auto* last = new QGroupBox(QStringLiteral("Letzter Inhalt"), hidden);
  last->setObjectName(QStringLiteral("GroupBox1"));
  auto* lastLayout = new QVBoxLayout(last);
  HiddenTextLabel = new QLabel(QStringLiteral("kein Inhalt"), last);
  HiddenTextLabel->setObjectName(QStringLiteral("LHiddenText"));
  HiddenTextLabel->setWordWrap(true);
  HiddenTextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lastLayout->addWidget(HiddenTextLabel);
  hiddenLayout->addWidget(last);
  hiddenLayout->addStretch(1);

  AddPage(Pages, "TabEXIF", "EXIF");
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

// Setting a text field to a new value runs its handler, as the user's typing would.
void TMainForm::UpdateControls() {
  WaterTextEdit->setText(QString::fromStdString(WatermarkSettings.WaterText));
  if (!WatermarkSettings.LogoFile.empty()) {
    try {
      TIOParams params;
      LoadImageFile(WatermarkSettings.LogoFile, LogoImage, params);
    } catch (const std::exception&) {
      // The setting stays: the pipeline works with whatever logo is held.
    }
  }
  AcViewWaterUpdate();
}

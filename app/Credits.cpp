// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Credits.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogFrame.h"
#include "app/Prompts.h"
#include "common/Version.h"
#include "i18n/VntBabylon.h"

namespace {

// Gives the label its design name, the fixed tag and centred text.
QLabel* Fixed(QLabel* label, const char* name) {
  label->setObjectName(QString::fromLatin1(name));
  // The maker's details and the version are the same in every language.
  label->setProperty("Tag", 1);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A white panel: the title band and the link box.
QFrame* WhitePanel(QWidget* parent, const char* name, QFrame::Shadow shadow) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(shadow);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(white);
  return panel;
}

// The maker's mark: a small framed picture with a corner stamp.
QPixmap MakerMark() {
  // The pixmap starts transparent, so only the drawn frame and stamp show on the white panel.
  QPixmap mark(40, 40);
  mark.fill(Qt::transparent);
  QPainter p(&mark);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x1d, 0x2b, 0x4a), 3));
  p.setBrush(QColor(0x4a, 0x5f, 0x8c));
  p.drawRoundedRect(QRectF(3, 6, 34, 28), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe0, 0x9a, 0x5a));
  p.drawEllipse(QRectF(22, 20, 12, 12));
  return mark;
}

}  // namespace

std::string ProductPage(bool translated) {
  return translated ? "https://vantoria.example.com/en/" : "https://vantoria.example.com/de/";
}

TAboutForm::TAboutForm(const TBabylon& babylon, QWidget* parent)
    : QDialog(parent), Translator(babylon) {
  // The title band is tagged like the fixed labels.
  QFrame* p1 = WhitePanel(this, "P1", QFrame::Plain);
  p1->setProperty("Tag", 1);
  auto* name = Fixed(new QLabel(U("Vantoria"), p1), "LProduct");
  QFont bold = name->font();
  bold.setBold(true);
  // The product name is drawn 1.6 times the label's point size, for example 9 pt becomes 14.4 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.6);
  name->setFont(bold);
  (new QVBoxLayout(p1))->addWidget(name);

  // showEvent sets this label's text on every showing.
  LVersion = Fixed(new QLabel(U("Version 0.00"), this), "LVersion");
  auto* maker = Fixed(new QLabel(U("Ein Programm von Example Software"), this), "LMaker1");
  auto* place = Fixed(new QLabel(U("www.example.com"), this), "LMaker2");
  auto* rights = Fixed(new QLabel(U("© Example Software"), this), "LMaker3");

  QFrame* panel1 = WhitePanel(this, "Panel1", QFrame::Sunken);
  LHyperlink = new QLabel(U("vantoria.example.com"), panel1);
  LHyperlink->setObjectName(QStringLiteral("LHyperlink"));
  QFont link = LHyperlink->font();
  link.setUnderline(true);
  LHyperlink->setFont(link);
  // The blue, underline and pointing hand give the label the look of a link. Clicks on it arrive
  // through eventFilter, because a QLabel has no click signal.
  QPalette blue = LHyperlink->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  LHyperlink->setPalette(blue);
  LHyperlink->setCursor(Qt::PointingHandCursor);
  // Without the filter, mouse releases on the link or logo would never reach eventFilter.
  LHyperlink->installEventFilter(this);
  MakerLogo = new QLabel(panel1);
  MakerLogo->setObjectName(QStringLiteral("qt_maker_logo"));
  MakerLogo->setPixmap(MakerMark());
  MakerLogo->setCursor(Qt::PointingHandCursor);
  MakerLogo->installEventFilter(this);
  auto* linkRow = new QHBoxLayout(panel1);
  linkRow->addWidget(LHyperlink, 1);
  linkRow->addWidget(MakerLogo);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(U("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOK"));
  // Being the default button lets Enter close the box.
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(p1);
  layout->addWidget(LVersion);
  layout->addWidget(maker);
  layout->addWidget(place);
  layout->addWidget(rights);
  layout->addWidget(panel1);
  layout->addWidget(buttons);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The About box keeps its design caption whatever the language file says.
  setProperty("Tag", 1);
  // Translation walks the widgets built above, so this call must come after all of them exist with
  // their design names.
  ShapeDialog(*this, babylon, "AboutForm", "Info...", 313, 213);
}

// Written on every showing, after the translation: never a language file's text.
void TAboutForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // This runs after the base showEvent and after the translation done at construction, so the
  // version text always comes from VANTORIA_VERSION.
  LVersion->setText(U("Version " VANTORIA_VERSION));
}

void TAboutForm::LHyperlinkClick() { Prompts().OpenUrl(ProductPage(Translator.Translated())); }

void TAboutForm::LogoClick() { Prompts().OpenUrl(kMakerSite); }

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  // Both targets act on the button's release. The event is then passed on to the base filter, so
  // it is not consumed here.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == LHyperlink) LHyperlinkClick();
    if (watched == MakerLogo) LogoClick();
  }
  return QDialog::eventFilter(watched, event);
}

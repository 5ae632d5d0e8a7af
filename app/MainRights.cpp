// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The rights page: who owns the photo, who licenses it and on what terms, whether it may be
// mined for AI training, and the switch that leaves the GPS position out of the output. Below,
// what the opened photo states already.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

#include "app/DialogFrame.h"
#include "app/ElidedLabel.h"
#include "app/MainForm.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

namespace {

// The list's entries: "no statement" first, then one per Data Mining value in the settings'
// order.
const char* const kDataMiningCaptions[] = {
    "(keine Angabe)",
    "nicht festgelegt",
    "erlaubt",
    "verboten",
    "verboten für KI-Training",
    "verboten für generatives KI-Training",
    "verboten außer für Suchmaschinen",
};
static_assert(std::size(kDataMiningCaptions) == std::size(kDataMiningTokens) + 1);

int DataMiningIndex(const std::string& token) {
  for (size_t i = 0; i < std::size(kDataMiningTokens); ++i)
    if (token == kDataMiningTokens[i]) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

// A line edit of the page, bound to its field of the record.
QLineEdit* TMainForm::RightsEdit(QWidget* parent, const char* name,
                                 std::string TWatermarkSettings::*field) {
  auto* edit = Named(new QLineEdit(parent), name);
  RightsEdits.push_back({edit, field});
  connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
    WatermarkSettings.*field = text.toStdString();
    ApplyWatermarks();
  });
  return edit;
}

void TMainForm::BuildRightsPage() {
  auto* page = Named(new QWidget, "TabRights");
  Pages->addTab(page, U("Rechte"));
  RightsBox = Named(new QGroupBox(U("Rechte in die Datei schreiben"), page), "GBRights");
  RightsBox->setCheckable(true);
  RightsBox->setChecked(false);
  auto* grid = new QGridLayout(RightsBox);
  const auto label = [&](const char* name, const char* text) {
    return Named(new QLabel(U(text), RightsBox), name);
  };
  grid->addWidget(label("LCreator", "Urheber:"), 0, 0);
  grid->addWidget(RightsEdit(RightsBox, "ECreator", &TWatermarkSettings::RightsCreator), 0, 1);
  grid->addWidget(label("LCredit", "Credit:"), 0, 2);
  grid->addWidget(RightsEdit(RightsBox, "ECredit", &TWatermarkSettings::RightsCredit), 0, 3);
  grid->addWidget(label("LLicensor", "Lizenzgeber:"), 1, 0);
  grid->addWidget(RightsEdit(RightsBox, "ELicensor", &TWatermarkSettings::RightsLicensor), 1, 1);
  grid->addWidget(label("LLicensorURL", "Lizenz-URL:"), 1, 2);
  grid->addWidget(RightsEdit(RightsBox, "ELicensorURL", &TWatermarkSettings::RightsLicensorUrl),
                  1, 3);
  grid->addWidget(label("LWebStatement", "Rechte-URL:"), 2, 0);
  grid->addWidget(
      RightsEdit(RightsBox, "EWebStatement", &TWatermarkSettings::RightsWebStatement), 2, 1);
  DataMiningBox = Named(new QComboBox(RightsBox), "CBDataMining");
  for (const char* caption : kDataMiningCaptions) DataMiningBox->addItem(U(caption));
  // The longest entry would claim the page's width; the list opens as wide as it needs.
  DataMiningBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  DataMiningBox->setMinimumContentsLength(12);
  grid->addWidget(label("LDataMining", "Data Mining:"), 2, 2);
  grid->addWidget(DataMiningBox, 2, 3);
  grid->addWidget(label("LUsageTerms", "Nutzung:"), 3, 0);
  grid->addWidget(RightsEdit(RightsBox, "EUsageTerms", &TWatermarkSettings::RightsUsageTerms),
                  3, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  findChild<QLineEdit*>(QStringLiteral("EWebStatement"))
      ->setToolTip(U("Adresse einer Webseite, die die Nutzungsrechte nennt"));
  findChild<QLineEdit*>(QStringLiteral("ECredit"))
      ->setToolTip(U("Die Quellenangabe, die bei einer Veröffentlichung stehen soll"));
  DataMiningBox->setToolTip(U("Ob das Bild für Data Mining und KI-Training verwendet werden darf"));

  StripGpsBox = Named(new QCheckBox(U("GPS-Position entfernen"), page), "ChkStripGPS");
  StripGpsBox->setToolTip(U("Die gespeicherte Datei enthält keine GPS-Angaben (EXIF und XMP)"));
  FileRightsLabel = Named(new TElidedLabel(page), "LFileRights");
  // Its text comes from the catalogue's messages, not from the form's texts.
  FileRightsLabel->setProperty("Tag", 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(StripGpsBox);
  bottom->addSpacing(12);
  bottom->addWidget(FileRightsLabel, 1);
  auto* column = new QVBoxLayout(page);
  column->addWidget(RightsBox);
  column->addLayout(bottom);
  ShowFileRights();

  connect(RightsBox, &QGroupBox::toggled, this, [this](bool on) {
    WatermarkSettings.RightsApply = on;
    ApplyWatermarks();
  });
  connect(DataMiningBox, &QComboBox::activated, this, [this](int index) {
    WatermarkSettings.RightsDataMining = index > 0 ? kDataMiningTokens[index - 1] : "";
    ApplyWatermarks();
  });
  connect(StripGpsBox, &QCheckBox::toggled, this, [this](bool on) {
    WatermarkSettings.ExifStripGps = on;
    ApplyWatermarks();
  });
}

void TMainForm::UpdateRightsControls() {
  const TWatermarkSettings s = WatermarkSettings;
  for (const auto& [edit, field] : RightsEdits) edit->setText(QString::fromStdString(s.*field));
  RightsBox->setChecked(s.RightsApply);
  StripGpsBox->setChecked(s.ExifStripGps);
  DataMiningBox->setCurrentIndex(DataMiningIndex(s.RightsDataMining));
}

// The rights the opened photo states, one "Label: value" after the other in the page's order,
// with the list's caption for its Data Mining value.
void TMainForm::ShowFileRights() {
  if (!OpenedImage) {
    FileRightsLabel->SetFullText({});
    return;
  }
  const TIOParams::TRights& rights = OpenedImage->Params.Rights();
  QStringList parts;
  const auto add = [&](const char* labelName, const std::string& value) {
    if (value.empty()) return;
    const auto* caption = findChild<QLabel*>(QString::fromLatin1(labelName));
    parts << caption->text() + QLatin1Char(' ') + QString::fromStdString(value);
  };
  add("LCreator", rights.Creator);
  add("LCredit", rights.Credit);
  add("LLicensor", rights.Licensor);
  add("LLicensorURL", rights.LicensorUrl);
  add("LWebStatement", rights.WebStatement);
  const int mining = DataMiningIndex(rights.DataMining);
  add("LDataMining", mining > 0 ? DataMiningBox->itemText(mining).toStdString() : rights.DataMining);
  add("LUsageTerms", rights.UsageTerms);
  FileRightsLabel->SetFullText(
      parts.isEmpty()
          ? QString::fromStdString(FormatMessage(Babylon, TMessageId::NoRightsInFile))
          : QString::fromStdString(FormatMessage(
                Babylon, TMessageId::RightsInFile, {parts.join(QStringLiteral("; ")).toStdString()})));
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Translating a form: one control of each kind, Tag exclusions, list entries in place.

#include "i18n/FormTranslator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include "tests/i18n/LanguageTestUtil.h"

namespace {

// Entries valued "never" must not reach the form: they belong to tagged controls, to edit-field
// text, to an action outside any menu, to a spin box hint, or to a button of another window, so
// any of them appearing fails a case below. Keys are the object name, then _Text, _Hint, _Caption,
// _ItemN, _ColumnN, _Title or _Filter, then _X; the filter value uses the "|" notation with ";"
// between patterns.
const char* const kLanguage =
    "[MainForm]\n"
    "MainForm_Text_X=Vantoria EN\n"
    "MainForm_Hint_X=Main window\n"
    "LText_Text_X=Caption\n"
    "LText_Hint_X=Label hint\n"
    "LTagged_Text_X=never\n"
    "Inner_Text_X=Nested\n"
    "BtnOK_Text_X=Okay\n"
    "BtnOK_Hint_X=Confirm\n"
    "ChkA_Text_X=Check\n"
    "RB1_Text_X=One\n"
    "TbTagged_Caption_X=never\n"
    "TbTagged_Hint_X=Tool hint\n"
    "GB1_Text_X=Group\n"
    "EText_Text_X=never\n"
    "EText_Hint_X=Type here\n"
    "PosBox_Hint_X=Position\n"
    "PosBox_Item0_X=Top left\n"
    "PosBox_Item1_X=Top centre\n"
    "PosBox_Item8_X=Bottom right\n"
    "PosBox_Item9_X=no tenth entry\n"
    "LBFiles_Item1_X=second\n"
    "LBTagged_Item0_X=never\n"
    "LBTagged_Hint_X=never\n"
    "LVFiles_Column1_X=Size\n"
    "TrackBar_Hint_X=Intensity\n"
    "TabText_Caption_X=Text watermark\n"
    "TabLogo_Caption_X=never\n"
    "NavBarGroupFunctions_Caption_X=Functions\n"
    "NavBarItemOpenImage_Caption_X=Open image...\n"
    "MenFile_Caption_X=&File\n"
    "MenFileOpen_Caption_X=Open image...\n"
    "MenTagged_Caption_X=never\n"
    "AcOpen_Caption_X=never\n"
    "OpenProfileDialog_Title_X=Load profile\n"
    "OpenProfileDialog_Filter_X=Profile files (prw)|*.prw|All files|*.*;*\n"
    "P1_Hint_X=Panel hint\n"
    "EIX_Hint_X=never\n"
    "BtnInner_Text_X=never\n"
    "[AboutForm]\n"
    "AboutForm_Text_X=never\n"
    "AboutForm_Hint_X=About hint\n";

// A main window with one control of each kind, named as the translator finds them.
struct TTestForm {
  // The object name MainForm selects the [MainForm] section; every control belongs to Form,
  // directly or through a widget it owns, so destroying Form frees them.
  QWidget Form;
  QLabel* LText = new QLabel("Beschriftung", &Form);
  QLabel* LTagged = new QLabel("bleibt", &Form);
  QPushButton* BtnOK = new QPushButton("OK", &Form);
  QCheckBox* ChkA = new QCheckBox("Prüfen", &Form);
  QRadioButton* RB1 = new QRadioButton("Eins", &Form);
  QToolButton* TbTagged = new QToolButton(&Form);
  QGroupBox* GB1 = new QGroupBox("Gruppe", &Form);
  QLabel* Inner = new QLabel("innen", GB1);
  QLineEdit* EText = new QLineEdit("Eingabe", &Form);
  QComboBox* PosBox = new QComboBox(&Form);
  QListWidget* LBFiles = new QListWidget(&Form);
  QListWidget* LBTagged = new QListWidget(&Form);
  QTreeWidget* LVFiles = new QTreeWidget(&Form);
  QSlider* TrackBar = new QSlider(&Form);
  QTabWidget* PageControl = new QTabWidget(&Form);
  // Created without a parent; addTab in the constructor puts them into PageControl, which then
  // owns them.
  QWidget* TabText = new QWidget;
  QWidget* TabLogo = new QWidget;
  QToolBox* NavBar = new QToolBox(&Form);
  // Gets its parent when NavBar->addItem adds it in the constructor.
  QWidget* NavBarGroupFunctions = new QWidget;
  QCommandLinkButton* NavBarItemOpenImage = new QCommandLinkButton("Bild laden...", NavBarGroupFunctions);
  QMenuBar* MainMenuBar = new QMenuBar(&Form);
  QMenu* MenFile = MainMenuBar->addMenu("&Datei");
  // Unlike MenFileOpen, AcOpen is never added to a menu, and the cases expect its text unchanged.
  QAction* AcOpen = new QAction("Bild laden...", &Form);
  QAction* MenFileOpen = new QAction("Bild laden...", &Form);
  QAction* MenTagged = new QAction("Beenden", &Form);
  QFileDialog* OpenProfileDialog = new QFileDialog(&Form, "Profil öffnen");
  QFrame* P1 = new QFrame(&Form);
  QSpinBox* EIX = new QSpinBox(&Form);
  // A nested dialog: the cases expect its button to keep "OK" although [MainForm] holds a BtnInner
  // entry.
  QDialog* FormIndent = new QDialog(&Form);
  QPushButton* BtnInner = new QPushButton("OK", FormIndent);

  TTestForm() {
    Form.setObjectName("MainForm");
    Form.setWindowTitle("Vantoria");
    const std::pair<QObject*, const char*> names[] = {
        {LText, "LText"}, {LTagged, "LTagged"}, {BtnOK, "BtnOK"}, {ChkA, "ChkA"}, {RB1, "RB1"},
        {TbTagged, "TbTagged"}, {GB1, "GB1"}, {Inner, "Inner"}, {EText, "EText"},
        {PosBox, "PosBox"}, {LBFiles, "LBFiles"}, {LBTagged, "LBTagged"}, {LVFiles, "LVFiles"},
        {TrackBar, "TrackBar"}, {PageControl, "PageControl"}, {TabText, "TabText"},
        {TabLogo, "TabLogo"}, {NavBar, "NavBar"}, {NavBarGroupFunctions, "NavBarGroupFunctions"},
        {NavBarItemOpenImage, "NavBarItemOpenImage"}, {MainMenuBar, "MainMenuBar"},
        {MenFile, "MenFile"}, {AcOpen, "AcOpen"}, {MenFileOpen, "MenFileOpen"},
        {MenTagged, "MenTagged"}, {OpenProfileDialog, "OpenProfileDialog"}, {P1, "P1"},
        {EIX, "EIX"}, {FormIndent, "FormIndent"}, {BtnInner, "BtnInner"},
    };
    // The translator matches these object names against the file's keys.
    for (const auto& [object, name] : names) object->setObjectName(name);
    // A Tag property of 1 keeps a control's text; the cases show that some tagged controls still
    // take their hint and others do not.
    for (QObject* tagged : {static_cast<QObject*>(LTagged), static_cast<QObject*>(TbTagged),
                            static_cast<QObject*>(LBTagged), static_cast<QObject*>(TabLogo),
                            static_cast<QObject*>(MenTagged)})
      tagged->setProperty("Tag", 1);

    TbTagged->setText("Werkzeug");
    TbTagged->setToolTip("Tipp");
    EText->setToolTip("Tippen");
    EIX->setToolTip("Zahl");
    P1->setToolTip("Tafel");
    // Nine entries while the file also has Item9, which must not add a tenth.
    for (const char* item : {"Links oben", "Mitte oben", "Rechts oben", "Mitte links", "Zentriert",
                             "Mitte rechts", "Links unten", "Mitte unten", "Rechts unten"})
      PosBox->addItem(item);
    // Selecting entry 1 lets the test check that replacing texts in place keeps the selection.
    PosBox->setCurrentIndex(1);
    // Only Item1 has a key, so entry 0 keeps its German text.
    LBFiles->addItems({"erste", "zweite"});
    LBTagged->addItems({"bleibt"});
    LVFiles->setHeaderLabels({"Name", "Größe"});
    PageControl->addTab(TabText, "Wasserzeichen als Text");
    PageControl->addTab(TabLogo, "Bild einblenden");
    NavBar->addItem(NavBarGroupFunctions, "Funktionen");
    MenFile->addAction(MenFileOpen);
    MenFile->addAction(MenTagged);
    // The dialog starts with a German filter in the "|" notation, converted to Qt name filters.
    OpenProfileDialog->setNameFilters(FilterToNameFilters("Profildateien (prw)|*.prw"));
  }
};

}  // namespace

TEST(FormTranslator, TranslatesEachKindOfControl) {
  const TLanguageFile file(kLanguage);
  TTestForm t;
  // Translates every control below Form from the [MainForm] section chosen by its object name.
  TranslateForm(file.Translator(), t.Form);

  // Tagged label, menu item and tab page keep their German text, while the tagged tool button
  // still takes its hint and the tagged list takes none; the edit field keeps its text but takes
  // its hint, and the spin box keeps its hint.
  struct TCase {
    const char* What;
    QString Actual;
    const char* Expected;
  } cases[] = {
      {"form title", t.Form.windowTitle(), "Vantoria EN"},
      {"form hint", t.Form.toolTip(), "Main window"},
      {"label", t.LText->text(), "Caption"},
      {"label hint", t.LText->toolTip(), "Label hint"},
      {"tagged label", t.LTagged->text(), "bleibt"},
      {"nested label", t.Inner->text(), "Nested"},
      {"push button", t.BtnOK->text(), "Okay"},
      {"push button hint", t.BtnOK->toolTip(), "Confirm"},
      {"check box", t.ChkA->text(), "Check"},
      {"radio button", t.RB1->text(), "One"},
      {"tagged tool button caption", t.TbTagged->text(), "Werkzeug"},
      {"tagged tool button hint", t.TbTagged->toolTip(), "Tool hint"},
      {"group box", t.GB1->title(), "Group"},
      {"edit field text", t.EText->text(), "Eingabe"},
      {"edit field hint", t.EText->toolTip(), "Type here"},
      {"combo hint", t.PosBox->toolTip(), "Position"},
      {"combo entry 0", t.PosBox->itemText(0), "Top left"},
      {"combo entry 1", t.PosBox->itemText(1), "Top centre"},
      {"combo entry 2", t.PosBox->itemText(2), "Rechts oben"},
      {"combo entry 8", t.PosBox->itemText(8), "Bottom right"},
      {"combo selection", t.PosBox->currentText(), "Top centre"},
      {"list entry 0", t.LBFiles->item(0)->text(), "erste"},
      {"list entry 1", t.LBFiles->item(1)->text(), "second"},
      {"tagged list", t.LBTagged->item(0)->text(), "bleibt"},
      {"tagged list hint", t.LBTagged->toolTip(), ""},
      {"list view column 0", t.LVFiles->headerItem()->text(0), "Name"},
      {"list view column 1", t.LVFiles->headerItem()->text(1), "Size"},
      {"slider hint", t.TrackBar->toolTip(), "Intensity"},
      {"tab page", t.PageControl->tabText(0), "Text watermark"},
      {"tagged tab page", t.PageControl->tabText(1), "Bild einblenden"},
      {"navigation group", t.NavBar->itemText(0), "Functions"},
      {"navigation link", t.NavBarItemOpenImage->text(), "Open image..."},
      {"menu", t.MenFile->title(), "&File"},
      {"menu item", t.MenFileOpen->text(), "Open image..."},
      {"tagged menu item", t.MenTagged->text(), "Beenden"},
      {"command action", t.AcOpen->text(), "Bild laden..."},
      {"file dialog title", t.OpenProfileDialog->windowTitle(), "Load profile"},
      {"file dialog filter", t.OpenProfileDialog->nameFilters().join(";;"),
       "Profile files (prw) (*.prw);;All files (*.* *)"},
      {"panel hint", t.P1->toolTip(), "Panel hint"},
      {"spin box hint", t.EIX->toolTip(), "Zahl"},
      {"another window's button", t.BtnInner->text(), "OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Actual.toStdString(), c.Expected) << c.What;
  // In-place replacement leaves the count at 9 despite the Item9 key and keeps index 1 selected.
  EXPECT_EQ(t.PosBox->count(), 9);
  EXPECT_EQ(t.PosBox->currentIndex(), 1);
  EXPECT_EQ(t.LBFiles->count(), 2);
}

TEST(FormTranslator, ATaggedFormKeepsItsTitleButNotItsHint) {
  const TLanguageFile file(kLanguage);
  QWidget about;
  about.setObjectName("AboutForm");
  about.setProperty("Tag", 1);
  about.setWindowTitle("Info...");
  // The [AboutForm] section is chosen by the object name set above.
  TranslateForm(file.Translator(), about);
  EXPECT_EQ(about.windowTitle().toStdString(), "Info...");
  EXPECT_EQ(about.toolTip().toStdString(), "About hint");
}

TEST(FormTranslator, WithoutALanguageFileTextsPassTheLookupToo) {
  TTestForm t;
  // 300 characters, to show the 255-character cut applies even without a file.
  t.LText->setText(QString(300, QChar('a')));
  t.BtnOK->setText("Zeile\\nzwei");
  // A default translator gets each current text as its default, so only escape expansion and the
  // length cut change anything.
  TranslateForm(TBabylon(), t.Form);
  EXPECT_EQ(t.LText->text(), QString(255, QChar('a')));
  EXPECT_EQ(t.BtnOK->text().toStdString(), "Zeile\nzwei");
  EXPECT_EQ(t.PosBox->itemText(1).toStdString(), "Mitte oben");
  // The filter passes through the "|" notation and back unchanged.
  EXPECT_EQ(t.OpenProfileDialog->nameFilters().join(";;").toStdString(), "Profildateien (prw) (*.prw)");
}

TEST(FormTranslator, FiltersConvertBetweenBothNotations) {
  struct TCase {
    const char* Filter;
    const char* NameFilters;
  } cases[] = {
      {"Profildateien (prw)|*.prw", "Profildateien (prw) (*.prw)"},
      {"Bilder|*.jpg;*.png|Alle|*.*", "Bilder (*.jpg *.png);;Alle (*.*)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterToNameFilters(c.Filter).join(";;").toStdString(), c.NameFilters);
    // The reverse splits on ";;" and skips empty parts, so the empty string maps back to an empty
    // filter.
    EXPECT_EQ(NameFiltersToFilter(QString(c.NameFilters).split(";;", Qt::SkipEmptyParts)).toStdString(), c.Filter);
  }
  // A description without "|" gets the pattern "*"; this case is checked in one direction only.
  EXPECT_EQ(FilterToNameFilters("Nur Text").join(";;").toStdString(), "Nur Text (*)");
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "app/Application.h"
#include "app/BatchForm.h"
#include "app/DialogFrame.h"
#include "app/Global.h"
#include "app/Help.h"
#include "app/ImageView.h"
#include "app/NavBar.h"
#include "app/Prompts.h"
#include "app/ElidedLabel.h"
#include "common/FileUtil.h"
#include "i18n/FormTranslator.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "settings/BigIni.h"

namespace {

// The actions of the window, declared once: menus and navigation links are built from them.
struct TActionRow {
  const char* Name;
  const char* Caption;
  const char* Hint;  // "short|long" for the edit actions: the tooltip takes the short part
  QKeySequence::StandardKey Key;
  QStyle::StandardPixmap Icon;
  void (TMainForm::*Execute)();
  bool EnabledAtStart;
  const char* OwnKey = nullptr;  // where the desktop has no standard key: "Ctrl+0"
};

constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

const TActionRow kActions[] = {
    {"AcOpen", "Bild laden...",
     "Bild laden und anzeigen (dient auch als Vorlage für Serien-Modus)", QKeySequence::Open,
     QStyle::SP_DialogOpenButton, &TMainForm::AcOpenExecute, true},
    {"AcSave", "Bild speichern", "Bild speichern", QKeySequence::Save, QStyle::SP_DialogSaveButton,
     &TMainForm::AcSaveExecute, false},
    {"AcSaveAs", "Bild speichern unter...", "Bild unter einem anderen Namen speichern",
     QKeySequence::UnknownKey, kNoIcon, &TMainForm::AcSaveAsExecute, false, "Ctrl+Shift+S"},
    {"AcBatch", "Auf Serie anwenden...",
     "Aktuelle Einstellungen auf mehrere Bilder anwenden (Batch-Betrieb)",
     QKeySequence::UnknownKey, QStyle::SP_FileDialogListView, nullptr, true},
    {"AcEditCut", "&Ausschneiden", "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben",
     QKeySequence::Cut, kNoIcon, nullptr, false},
    {"AcEditCopy", "&Kopieren", "Kopieren|Markiertes Objekt in die Zwischenablage kopieren",
     QKeySequence::Copy, kNoIcon, nullptr, false},
    {"AcEditPaste", "&Einfügen", "Einfügen|Inhalt der Zwischenablage einfügen",
     QKeySequence::Paste, kNoIcon, nullptr, false},
    // The zoom keys image viewers share: Ctrl+0 the whole picture, Ctrl+1 its real size, and
    // Ctrl+2 the mark at its real size beside them.
    {"AcViewFit", "Bild einpassen", "Bild auf darstellbaren Bereich einpassen",
     QKeySequence::UnknownKey, QStyle::SP_TitleBarNormalButton, &TMainForm::AcViewFitExecute, false,
     "Ctrl+0"},
    {"AcViewOrigSize", "Originalgröße", "Bild 1:1 darstellen", QKeySequence::UnknownKey,
     QStyle::SP_TitleBarMaxButton, &TMainForm::AcViewOrigSizeExecute, false, "Ctrl+1"},
    {"AcViewWater", "Wasserzeichen zeigen", "Bildbereich mit dem Wasserzeichen 1:1 darstellen",
     QKeySequence::UnknownKey, QStyle::SP_FileDialogContentsView, &TMainForm::AcViewWaterExecute,
     false, "Ctrl+2"},
    {"AcViewZoomIn", "Vergrößern", "Bild vergrößert darstellen", QKeySequence::ZoomIn, kNoIcon,
     &TMainForm::AcViewZoomInExecute, false},
    {"AcViewZoomOut", "Verkleinern", "Bild verkleinert darstellen", QKeySequence::ZoomOut, kNoIcon,
     &TMainForm::AcViewZoomOutExecute, false},
    {"AcLoadProfile", "Profil laden...", "", QKeySequence::UnknownKey, kNoIcon,
     &TMainForm::AcLoadProfileExecute, true},
    {"AcSaveProfile", "Profil speichern...", "", QKeySequence::UnknownKey, kNoIcon,
     &TMainForm::AcSaveProfileExecute, true},
};

// A menu entry: bound to an action, or an item of its own with caption and hint. An empty name
// is a rule.
struct TMenuRow {
  const char* Name;
  const char* ActionName;
  const char* Caption;
  const char* Hint;
};

struct TMenu {
  const char* Name;
  const char* Caption;
  std::vector<TMenuRow> Items;
};

const TMenuRow kRule{"", nullptr, nullptr, nullptr};

const std::vector<TMenu>& Menus() {
  static const std::vector<TMenu> menus = {
      {"MenFile", "&Datei",
       {{"MenFileOpen", "AcOpen", nullptr, nullptr},
        {"MenFileSave", "AcSave", nullptr, nullptr},
        {"MenFileSaveAs", "AcSaveAs", nullptr, nullptr},
        kRule,
        {"MenFileLoadProfile", "AcLoadProfile", nullptr, nullptr},
        {"MenFileSaveProfile", "AcSaveProfile", nullptr, nullptr},
        kRule,
        {"MenFileBatch", "AcBatch", nullptr, nullptr},
        kRule,
        {"MenFileExit", nullptr, "Beenden", "Programm beenden"}}},
      {"MenEdit", "&Bearbeiten",
       {{"MenEditCut", "AcEditCut", nullptr, nullptr},
        {"MenEditCopy", "AcEditCopy", nullptr, nullptr},
        {"MenEditPaste", "AcEditPaste", nullptr, nullptr}}},
      {"MenView", "&Ansicht",
       {{"MenViewFit", "AcViewFit", nullptr, nullptr},
        {"MenView100", "AcViewOrigSize", nullptr, nullptr},
        {"MenViewWater", "AcViewWater", nullptr, nullptr},
        {"MenViewZoomIn", "AcViewZoomIn", nullptr, nullptr},
        {"MenViewZoomOut", "AcViewZoomOut", nullptr, nullptr},
        kRule,
        {"MenViewSettings", nullptr, "Einstellungen...", ""}}},
      {"MenHelp", "&Hilfe",
       {{"MenHelpHelp", nullptr, "Hilfe", ""},
        {"MenHelpContent", nullptr, "Inhalt", ""},
        kRule,
        {"MenHelpCheckUpdates", nullptr, "Auf Updates prüfen...", ""},
        kRule,
        {"MenHelpInfo", nullptr, "Info...", ""}}},
  };
  return menus;
}

QString Message(TMessageId id) { return QString::fromStdString(FormatMessage(Babylon, id)); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TMainForm::TMainForm(const std::string& programFolder, QWidget* parent) : QMainWindow(parent) {
  FormCreate(programFolder);
}

TMainForm::~TMainForm() {
  // The application's and the clipboard's signals must not reach a window half torn down (its
  // children's focus changes as they go).
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
  // The view only points at the image it shows; it must let go before the image goes.
  Image->SetImage(nullptr);
}

void TMainForm::FormCreate(const std::string& programFolder) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Vantoria"));
  setAcceptDrops(true);
  BuildFrame();

  ProgramFolder = programFolder;
  InitLanguage(LanguageFolder(ProgramFolder, GermanUserLanguage()));
  LoadAppSettings();
  TranslateForm(Babylon, *this);
  NavBar->FitWidth(177);
  HelpFileName = HelpPageFile(DataFolder(ProgramFolder), Babylon.Translated(), Babylon.LanguageName());
  SetStatus(0, QString::fromLatin1(kVersionText));
  Gate.Reset();
  Pages->setCurrentIndex(0);
  Help = 100;
  TextCornerAt = kNoCorner;
  LogoCornerAt = kNoCorner;
  UpdateControls();
  AcOpenUpdate();
  AcViewFitUpdate();
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::Paint && !FileDialogsQueued) {
    FileDialogsQueued = true;
    QTimer::singleShot(0, this, [this] {
      SetStandardIcons();
      BuildFileDialogs();
      emit FirstPainted();
    });
  }
  return QMainWindow::event(event);
}

// The style's pictures come from the desktop's icon theme, whose first lookup costs as much as
// a good part of the window: they are put on the commands, and through them on the menu entries
// and links, once the window has been painted.
void TMainForm::SetStandardIcons() {
  for (const TActionRow& row : kActions)
    if (row.Icon != kNoIcon) Actions.at(row.Name)->setIcon(style()->standardIcon(row.Icon));
  const QIcon arrow = style()->standardIcon(QStyle::SP_ArrowRight);
  for (QToolButton* button : ArrowButtons) button->setIcon(arrow);
}

void TMainForm::BuildFrame() {
  resize(745, 550);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  BuildActions();
  BuildMenus();

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("qt_central"));
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  NavBar = new TNavBar(central);
  NavBar->setFixedWidth(177);
  row->addWidget(NavBar);

  auto* p1 = new QWidget(central);
  p1->setObjectName(QStringLiteral("P1"));
  auto* column = new QVBoxLayout(p1);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(4);
  Image = new TImageView(p1);
  Image->setObjectName(QStringLiteral("Image"));
  column->addWidget(Image, 1);
  Pages = new QTabWidget(p1);
  Pages->setObjectName(QStringLiteral("PageControl"));
  Pages->setMinimumSize(545, 161);
  Pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(Pages);
  row->addWidget(p1, 1);
  setCentralWidget(central);

  BuildNavBar();
  BuildPages();
  BuildStatusBar();
  BindEditActions();
}

// The file dialogs belong to the window, so their titles (and the profile dialogs' type list)
// are translated with it. Each takes a good part of the window's own start, so they are made
// after it is first painted, or when a dialog is asked for sooner.
void TMainForm::BuildFileDialogs() {
  if (FileDialogsBuilt) return;
  FileDialogsBuilt = true;
  const char* const kProfiles = "Profildateien (prw)|*.prw";
  const struct {
    const char* Name;
    const char* Title;
    const char* Filter;
  } dialogs[] = {{"OpenImageDialog", "Bilddatei auswählen...", nullptr},
                 {"SaveImageDialog", "Bild speichern...", nullptr},
                 {"OpenProfileDialog", "Profil laden", kProfiles},
                 {"SaveProfileDialog", "Profil speichern", kProfiles}};
  for (const auto& d : dialogs) {
    auto* dialog = new QFileDialog(this, U(d.Title));
    dialog->setObjectName(QString::fromLatin1(d.Name));
    dialog->resize(820, 520);
    if (d.Filter) dialog->setNameFilters(FilterToNameFilters(U(d.Filter)));
    TranslateFormChild(Babylon, *this, *dialog);
  }
}

void TMainForm::BuildActions() {
  for (const TActionRow& row : kActions) {
    auto* action = new QAction(U(row.Caption), this);
    action->setObjectName(QString::fromLatin1(row.Name));
    const QString hint = U(row.Hint);
    action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    action->setStatusTip(hint.section(QLatin1Char('|'), -1));
    if (row.Key != QKeySequence::UnknownKey) action->setShortcuts(row.Key);
    if (row.OwnKey) action->setShortcut(QKeySequence(QString::fromLatin1(row.OwnKey)));
    action->setEnabled(row.EnabledAtStart);
    if (row.Execute) connect(action, &QAction::triggered, this, row.Execute);
    Actions[row.Name] = action;
  }
}

// Each menu entry is an action of its own, named after the entry, that runs the command's
// action and follows its state: the entry can be translated while the action keeps its caption.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenuBar"));
  for (const TMenu& m : Menus()) {
    QMenu* menu = bar->addMenu(U(m.Caption));
    menu->setObjectName(QString::fromLatin1(m.Name));
    menu->setToolTipsVisible(true);
    for (const TMenuRow& item : m.Items) {
      if (!*item.Name) {
        menu->addSeparator();
        continue;
      }
      auto* entry = new QAction(this);
      entry->setObjectName(QString::fromLatin1(item.Name));
      if (item.ActionName) {
        QAction* command = Actions.at(item.ActionName);
        entry->setText(command->text());
        entry->setToolTip(command->toolTip());
        entry->setStatusTip(command->statusTip());
        entry->setShortcuts(command->shortcuts());
        connect(entry, &QAction::triggered, command, &QAction::trigger);
        auto follow = [entry, command] {
          entry->setEnabled(command->isEnabled());
          if (entry->icon().cacheKey() != command->icon().cacheKey()) entry->setIcon(command->icon());
        };
        connect(command, &QAction::changed, entry, follow);
        follow();
      } else {
        entry->setText(U(item.Caption));
        entry->setToolTip(U(item.Hint));
        entry->setStatusTip(U(item.Hint));
      }
      menu->addAction(entry);
      Actions[item.Name] = entry;
    }
  }
  Actions.at("MenFileExit")->setShortcuts(QKeySequence::Quit);
  Actions.at("MenHelpHelp")->setShortcuts(QKeySequence::HelpContents);
  // Ctrl++ is Ctrl+Shift+= on most keyboards; the key without Shift zooms in too.
  for (const char* name : {"AcViewZoomIn", "MenViewZoomIn"}) {
    QAction* zoomIn = Actions.at(name);
    zoomIn->setShortcuts(zoomIn->shortcuts() << QKeySequence(QStringLiteral("Ctrl+=")));
  }
  BuildRecentMenu();
  connect(Actions.at("MenFileExit"), &QAction::triggered, this, &QWidget::close);
  // The dialogs are created after the main window, each once; they are found by name.
  const std::pair<const char*, const char*> dialogs[] = {
      {"AcBatch", "BatchForm"}, {"MenViewSettings", "FormSettings"}, {"MenHelpInfo", "AboutForm"}};
  for (const auto& [action, dialog] : dialogs) {
    const QString name = QString::fromLatin1(dialog);
    connect(Actions.at(action), &QAction::triggered, this, [this, name] { ShowDialog(name); });
  }
  connect(Actions.at("MenHelpCheckUpdates"), &QAction::triggered, this,
          [this] { MenHelpCheckUpdatesClick(); });
  connect(Actions.at("MenHelpHelp"), &QAction::triggered, this, &TMainForm::MenHelpHelpClick);
  connect(Actions.at("MenHelpContent"), &QAction::triggered, this, &TMainForm::MenHelpContentClick);
}

// A profile holds the batch options as the batch dialog shows them, when it exists.
TBatchOptions TMainForm::BatchOptions() const {
  if (const auto* batch = findChild<TBatchForm*>()) return batch->Options();
  return BatchOptionsOf(WatermarkSettings);
}

TBatchInputs TMainForm::BatchInputs() const {
  return {Switches(), &LogoImage, FontStyle, HelpFileName};
}

void TMainForm::ShowDialog(const QString& name) {
  if (auto* dialog = findChild<QDialog*>(name)) dialog->exec();
}

void TMainForm::BuildNavBar() {
  TNavGroup* functions = NavBar->AddGroup(QStringLiteral("NavBarGroupFunctions"), U("Funktionen"));
  functions->AddLink(QStringLiteral("NavBarItemOpenImage"), Actions.at("AcOpen"));
  functions->AddLink(QStringLiteral("NavBarItemSaveImage"), Actions.at("AcSave"));
  functions->AddLink(QStringLiteral("NavBarItemSaveImageAs"), Actions.at("AcSaveAs"));
  functions->AddLink(QStringLiteral("NavBarItemBatch"), Actions.at("AcBatch"));

  TNavGroup* display = NavBar->AddGroup(QStringLiteral("NavBarGroupDisplay"), U("Anzeige"));
  display->AddLink(QStringLiteral("NavBarItemDispFit"), Actions.at("AcViewFit"));
  display->AddLink(QStringLiteral("NavBarItemDisp100"), Actions.at("AcViewOrigSize"));
  display->AddLink(QStringLiteral("NavBarItemDispWater"), Actions.at("AcViewWater"));

  TNavGroup* procedures = NavBar->AddGroup(QStringLiteral("NavBarGroupProcedures"), U("Maßnahmen"));
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("NavBarGroupProceduresControl"));
  auto* switches = new QVBoxLayout(panel);
  switches->setContentsMargins(0, 0, 0, 0);
  const char* names[] = {"ChkUseWaterText", "ChkUseWaterLogo", "ChkUseHiddenText", "ChkUseEXIF"};
  const char* captions[] = {"Wasserzeichen (Text)", "Wasserzeichen (Bild)", "Versteckter Text",
                            "EXIF Copyright"};
  for (int i = 0; i < 4; ++i) {
    auto* box = new QCheckBox(U(captions[i]), panel);
    box->setObjectName(QString::fromLatin1(names[i]));
    box->setChecked(true);
    const auto which = static_cast<TMarkSwitch>(i);
    connect(box, &QCheckBox::toggled, this, [this, which] { SwitchChange(which); });
    switches->addWidget(box);
    Switches4[i] = box;
  }
  procedures->AddWidget(panel);

  // The maker's further products, each with an international and a German page.
  TNavGroup* products = NavBar->AddGroup(QStringLiteral("NavBarGroupProducts"), U("Weitere Produkte"));
  const struct {
    const char* Caption;
    const char* Slug;
  } productLinks[] = {{"Albumo", "albumo"}, {"Diorama", "diorama"}, {"Archivar", "archivar"},
                      {"Panora", "panora"}, {"Kartenwerk", "kartenwerk"}};
  int number = 0;
  for (const auto& product : productLinks) {
    QToolButton* entry =
        products->AddEntry(QStringLiteral("NavBarItemProduct%1").arg(++number), U(product.Caption));
    ArrowButtons.push_back(entry);
    const std::string slug = product.Slug;
    connect(entry, &QToolButton::clicked, this, [slug] {
      Prompts().OpenUrl(Babylon.Translated() ? "https://www.example.com/en/products/" + slug + "/"
                                             : "https://www.example.com/de/produkte/" + slug + "/");
    });
  }
  products->SetExpanded(false);
}

// Three panels: the messages, the file's name centred, its size centred. The message panel takes
// the room the window has (a failed open's reason is long); a text longer than its panel is cut
// and shown whole in the panel's tooltip.
void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  auto* row = new QWidget(bar);
  row->setObjectName(QStringLiteral("qt_status_panels"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(4);
  const int stretches[] = {4, 1, 1};
  const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new TElidedLabel(row);
    panel->setObjectName(QStringLiteral("qt_status_panel%1").arg(i));
    panel->setAlignment(aligns[i] | Qt::AlignVCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The size panel always has room for a photo's size and quality; the others are cut.
    if (i == 2)
      panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(QStringLiteral("00000 x 00000 (Q100)")) +
                             2 * panel->frameWidth() + 12);
    layout->addWidget(panel, stretches[i]);
    panel->setVisible(i == 0);
    Panels[i] = panel;
  }
  bar->addWidget(row, 1);
}

// The file's name and size take no room while they are empty (before the first photo), so a
// message has the whole bar.
void TMainForm::SetStatus(int panel, const QString& text) {
  Panels[panel]->SetFullText(text);
  if (panel > 0) Panels[panel]->setVisible(!text.isEmpty());
}

QString TMainForm::StatusText(int panel) const { return Panels[panel]->FullText(); }

QAction* TMainForm::Action(const std::string& name) const {
  const auto it = Actions.find(name);
  return it == Actions.end() ? nullptr : it->second;
}

QCheckBox* TMainForm::Switch(TMarkSwitch which) const { return Switches4[static_cast<int>(which)]; }

TMarkSwitches TMainForm::Switches() const {
  return {Switches4[0]->isChecked(), Switches4[1]->isChecked(), Switches4[2]->isChecked(),
          Switches4[3]->isChecked()};
}

void TMainForm::PageControlChange(int index) {
  // The hidden-text and EXIF pages have sections of their own in the help too.
  const int contexts[] = {400, 500, 600, 700};
  Help = index >= 0 && index < 4 ? contexts[index] : 0;
}

// The edit commands act on the focused text field: cut and copy when it has a selection, paste
// when the clipboard holds text.
void TMainForm::BindEditActions() {
  auto focused = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
  connect(Actions.at("AcEditCut"), &QAction::triggered, this, [focused] {
    if (QLineEdit* edit = focused()) edit->cut();
  });
  connect(Actions.at("AcEditCopy"), &QAction::triggered, this, [focused] {
    if (QLineEdit* edit = focused()) edit->copy();
  });
  connect(Actions.at("AcEditPaste"), &QAction::triggered, this, [focused] {
    if (QLineEdit* edit = focused()) edit->paste();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (auto* edit = qobject_cast<QLineEdit*>(old)) disconnect(edit, nullptr, this, nullptr);
    if (auto* edit = qobject_cast<QLineEdit*>(now))
      connect(edit, &QLineEdit::selectionChanged, this, &TMainForm::UpdateEditActions);
    UpdateEditActions();
  });
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          &TMainForm::UpdateEditActions);
}

void TMainForm::UpdateEditActions() {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  const bool selection = edit && edit->hasSelectedText();
  Actions.at("AcEditCut")->setEnabled(selection && !edit->isReadOnly());
  Actions.at("AcEditCopy")->setEnabled(selection);
  const QClipboard* clipboard = QGuiApplication::clipboard();
  Actions.at("AcEditPaste")->setEnabled(edit && !edit->isReadOnly() && clipboard &&
                                        !clipboard->text().isEmpty());
}

// --- recent files ---

// "Zuletzt geöffnet" in the file menu, after the open command; its entries are made each time
// it is shown, so files gone since are dropped then.
void TMainForm::BuildRecentMenu() {
  auto* fileMenu = menuBar()->findChild<QMenu*>(QStringLiteral("MenFile"));
  RecentMenu = new QMenu(U("Zuletzt geöffnet"), fileMenu);
  RecentMenu->setObjectName(QStringLiteral("MenFileRecent"));
  RecentMenu->setToolTipsVisible(true);
  fileMenu->insertMenu(Actions.at("MenFileSave"), RecentMenu);
  connect(RecentMenu, &QMenu::aboutToShow, this, &TMainForm::ShowRecentMenu);
  RecentMenu->setEnabled(false);
}

void TMainForm::ShowRecentMenu() {
  RecentMenu->clear();
  std::erase_if(RecentFiles, [](const std::string& path) { return !FileExists(path); });
  int number = 0;
  for (const std::string& path : RecentFiles) {
    QString name = QString::fromStdString(FileNameOf(path));
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* entry = RecentMenu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(name));
    entry->setToolTip(QString::fromStdString(path));
    entry->setStatusTip(QString::fromStdString(path));
    connect(entry, &QAction::triggered, this, [this, path] { OpenImage(path); });
  }
  if (RecentFiles.empty()) {
    QAction* none = RecentMenu->addAction(Message(TMessageId::NoRecentFiles));
    none->setEnabled(false);
  }
}

void TMainForm::RememberRecent(const std::string& path) {
  std::erase(RecentFiles, path);
  RecentFiles.insert(RecentFiles.begin(), path);
  if (RecentFiles.size() > kMaxRecentFiles) RecentFiles.resize(kMaxRecentFiles);
  RecentMenu->setEnabled(true);
}

// --- "Vnt.INI" ---

void TMainForm::LoadAppSettings() {
  const std::string folder = AppSettingsFolder(ProgramFolder);
  SettingsPath = folder + kAppSettingsName;
  // An installed program keeps the user's file in the configuration folder; a copy beside the
  // program serves as the first start's values.
  std::string readFrom = SettingsPath;
  if (!FileExists(readFrom) && FileExists(ProgramFolder + kAppSettingsName))
    readFrom = ProgramFolder + kAppSettingsName;
  const std::string pictures = PicturesFolder();
  const std::string documents = DocumentsFolder();
  WatermarkSettings = DefaultWatermarkSettings(pictures, documents);
  try {
    TBigIniFile ini(readFrom);
    WatermarkSettings.LastImageDir = ini.ReadString("Global", "LastImageDir", pictures);
    WatermarkSettings.LastLogoDir = ini.ReadString("Global", "LastLogoDir", pictures);
    WatermarkSettings.LastProfileDir = ini.ReadString("Profiles", "LastSaveDir", documents);
    WatermarkSettings.LastProfileName = ini.ReadString("Profiles", "LastName", "");
    ReadProfile(ini, WatermarkSettings, pictures, [this](TMarkSwitch which, bool on) {
      Switch(which)->setChecked(on);
    });
    ReadWindowPlacement(ini);
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
      const std::string path = ini.ReadString("Recent", "File" + std::to_string(i), "");
      if (!path.empty() && FileExists(path) &&
          std::find(RecentFiles.begin(), RecentFiles.end(), path) == RecentFiles.end())
        RecentFiles.push_back(path);
    }
    RecentMenu->setEnabled(!RecentFiles.empty());
  } catch (const std::exception&) {
    // An unreadable file gives the defaults, as a missing one does.
  }
}

void TMainForm::SaveAppSettings() {
  try {
    TBigIniFile ini(SettingsPath);
    ini.WriteString("Global", "LastImageDir", WatermarkSettings.LastImageDir);
    ini.WriteString("Global", "LastLogoDir", WatermarkSettings.LastLogoDir);
    ini.WriteString("Profiles", "LastSaveDir", WatermarkSettings.LastProfileDir);
    ini.WriteString("Profiles", "LastName", WatermarkSettings.LastProfileName);
    WriteProfile(ini, WatermarkSettings, Switches(), BatchOptions());
    SaveWindowPlacement(ini);
    // Every slot is written, the unused ones empty, so a shorter list leaves nothing stale.
    for (int i = 1; i <= kMaxRecentFiles; ++i)
      ini.WriteString("Recent", "File" + std::to_string(i),
                      i <= static_cast<int>(RecentFiles.size()) ? RecentFiles[i - 1] : "");
    ini.UpdateFile();
  } catch (const std::exception&) {
    // A read-only folder or a full disk: this run's settings are lost, closing goes on.
  }
}

// The window's place and size, in a section of its own.
void TMainForm::ReadWindowPlacement(TBigIniFile& ini) {
  const int width = ini.ReadInteger("Window", "Width", 0);
  const int height = ini.ReadInteger("Window", "Height", 0);
  if (width < 200 || height < 150) return;
  QRect frame(ini.ReadInteger("Window", "Left", x()), ini.ReadInteger("Window", "Top", y()), width,
              height);
  // Only a place that is still on a screen: monitors come and go between runs.
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect available = screen->availableGeometry();
    frame.setSize(frame.size().boundedTo(available.size()));
    if (!available.contains(frame.center())) frame.moveCenter(available.center());
  }
  resize(frame.size());
  move(frame.topLeft());
  if (ini.ReadBool("Window", "Maximized", false)) setWindowState(windowState() | Qt::WindowMaximized);
}

// The same measures move() and resize() take: the frame's position and the client size, so a
// window that was not touched is written back with the values it was read with. A maximized
// window keeps the place it had before.
void TMainForm::SaveWindowPlacement(TBigIniFile& ini) const {
  if (!isMaximized() && !isMinimized()) {
    ini.WriteInteger("Window", "Left", pos().x());
    ini.WriteInteger("Window", "Top", pos().y());
    ini.WriteInteger("Window", "Width", width());
    ini.WriteInteger("Window", "Height", height());
  }
  ini.WriteBool("Window", "Maximized", isMaximized());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  Gate.Timer().stop();
  OpenedImage.reset();
  WatermarkSettings.ExifOverwrite = OverwriteExifBox->isChecked();
  SaveAppSettings();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
      event->mimeData()->urls().front().isLocalFile())
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenImage(urls.front().toLocalFile().toStdString());
}

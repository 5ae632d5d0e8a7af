// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "i18n/FormTranslator.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "i18n/VntBabylon.h"

namespace {

template <class T>
T* As(QObject* object) {
  return qobject_cast<T*>(object);
}

template <class T>
bool Is(QObject* object) {
  return qobject_cast<T*>(object) != nullptr;
}

// The page widget's index in the nearest container of kind T above it, or -1.
template <class T>
int PageIndexIn(QObject* object, T** container) {
  // Searches upward rather than at the direct parent because Qt places a container's pages inside
  // its own inner widgets; the climb stops at the window, and the first container of kind T ends
  // it.
  auto* widget = As<QWidget>(object);
  if (!widget) return -1;
  for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
    if (auto* found = As<T>(up)) {
      *container = found;
      return found->indexOf(widget);
    }
  }
  return -1;
}

// A widget inside a page also finds the QTabWidget, but indexOf gives -1 for it, so only the page
// itself counts.
bool IsTabPage(QObject* o) {
  QTabWidget* tabs = nullptr;
  return PageIndexIn(o, &tabs) >= 0;
}

bool IsToolBoxPage(QObject* o) {
  QToolBox* box = nullptr;
  return PageIndexIn(o, &box) >= 0;
}

// indexOfProperty sees only properties declared in the class, not dynamic ones set with
// setProperty.
bool HasCaptionProperty(QObject* o) {
  return Is<QWidget>(o) && o->metaObject()->indexOfProperty("caption") >= 0;
}

// An action added only to buttons, or to nothing, is no menu item and keeps its text.
bool IsMenuItem(QObject* o) {
  auto* action = As<QAction>(o);
  if (!action) return false;
  for (QObject* user : action->associatedObjects())
    if (Is<QMenu>(user) || Is<QMenuBar>(user) || Is<QToolBar>(user)) return true;
  return false;
}

// A panel: a bare container. Every Qt widget derives from these two, so only the classes
// themselves count.
bool IsPanel(QObject* o) {
  // The exact class name is compared, so QLabel (a QFrame) or a form class (a QWidget) never
  // counts, and windows are left out.
  const char* name = o->metaObject()->className();
  auto* widget = As<QWidget>(o);
  return widget && !widget->isWindow() && (qstrcmp(name, "QFrame") == 0 || qstrcmp(name, "QWidget") == 0);
}

// Only kinds whose Matches proves a widget use kHint, so this cast is never null.
QString ToolTipOf(QObject* o) { return As<QWidget>(o)->toolTip(); }
void SetToolTip(QObject* o, const QString& s) { As<QWidget>(o)->setToolTip(PlainToolTip(s)); }

template <class T>
QString TextOf(QObject* o) {
  return As<T>(o)->text();
}
template <class T>
void SetText(QObject* o, const QString& s) {
  As<T>(o)->setText(s);
}

// Suffix is appended to the objectName to form the key; the text Get reads becomes the default
// when there is no translation.
struct TTextProperty {
  const char* Suffix;
  bool OnlyWithTag0;  // the one property of a kind that Tag excludes (a tool button's caption)
  QString (*Get)(QObject*);
  void (*Set)(QObject*, const QString&);
};

enum class TEntries { None, ComboItems, ListItems, Columns };

// One kind of control: which Qt classes play its part, which texts are translated under which
// suffix, and whether a Tag other than 0 excludes it. Tried in this order; the first row that
// matches applies.
struct TControlKind {
  const char* Kind;
  bool (*Matches)(QObject*);
  bool OnlyWithTag0;
  std::vector<TTextProperty> Texts;
  TEntries Entries = TEntries::None;
};

const TTextProperty kHint{"_Hint", false, ToolTipOf, SetToolTip};

// Built once, on first use. Order matters where classes derive from each other: QCommandLinkButton
// is a QPushButton, so the navigation link row must precede the push button row, or links would be
// keyed under "_Text"; a plain QWidget that is a tab page matches that row before the panel row.
const std::vector<TControlKind>& ControlKinds() {
  static const std::vector<TControlKind> kinds = {
      {"label", Is<QLabel>, true,
       {{"_Text", false, TextOf<QLabel>,
         [](QObject* o, const QString& s) {
           As<QLabel>(o)->setTextFormat(Qt::PlainText);
           As<QLabel>(o)->setText(s);
         }},
        kHint}},
      {"navigation link", Is<QCommandLinkButton>, false,
       {{"_Caption", false, TextOf<QAbstractButton>, SetText<QAbstractButton>}}},
      {"push button", Is<QPushButton>, false,
       {{"_Text", false, TextOf<QAbstractButton>, SetText<QAbstractButton>}, kHint}},
      {"check box", Is<QCheckBox>, false,
       {{"_Text", false, TextOf<QAbstractButton>, SetText<QAbstractButton>}, kHint}},
      {"radio button", Is<QRadioButton>, false,
       {{"_Text", false, TextOf<QAbstractButton>, SetText<QAbstractButton>}, kHint}},
      {"tool button", Is<QToolButton>, false,
       {{"_Caption", true, TextOf<QAbstractButton>, SetText<QAbstractButton>}, kHint}},
      {"group box", Is<QGroupBox>, false,
       {{"_Text", false, [](QObject* o) { return As<QGroupBox>(o)->title(); },
         [](QObject* o, const QString& s) { As<QGroupBox>(o)->setTitle(s); }},
        kHint}},
      {"edit field", Is<QLineEdit>, false, {kHint}},
      {"memo", [](QObject* o) { return Is<QTextEdit>(o) || Is<QPlainTextEdit>(o); }, false, {kHint}},
      {"combo box", Is<QComboBox>, false, {kHint}, TEntries::ComboItems},
      {"list box", Is<QListWidget>, true, {kHint}, TEntries::ListItems},
      {"list view", [](QObject* o) { return Is<QTreeWidget>(o) || Is<QTableWidget>(o); }, false, {},
       TEntries::Columns},
      {"track bar", Is<QSlider>, false, {kHint}},
      {"tab page", IsTabPage, true,
       {{"_Caption", false,
         [](QObject* o) {
           // Matches has already found this page's index, so tabs is set when this runs; the same
           // holds for the toolbox lambdas below.
           QTabWidget* tabs = nullptr;
           const int index = PageIndexIn(o, &tabs);
           return tabs->tabText(index);
         },
         [](QObject* o, const QString& s) {
           QTabWidget* tabs = nullptr;
           const int index = PageIndexIn(o, &tabs);
           tabs->setTabText(index, s);
         }}}},
      {"navigation group", IsToolBoxPage, false,
       {{"_Caption", false,
         [](QObject* o) {
           QToolBox* box = nullptr;
           const int index = PageIndexIn(o, &box);
           return box->itemText(index);
         },
         [](QObject* o, const QString& s) {
           QToolBox* box = nullptr;
           const int index = PageIndexIn(o, &box);
           box->setItemText(index, s);
         }}}},
      // A navigation group of our own kind: any widget that declares a "caption" property.
      {"navigation group", HasCaptionProperty, false,
       {{"_Caption", false, [](QObject* o) { return o->property("caption").toString(); },
         [](QObject* o, const QString& s) { o->setProperty("caption", s); }}}},
      {"menu", Is<QMenu>, true,
       {{"_Caption", false, [](QObject* o) { return As<QMenu>(o)->title(); },
         [](QObject* o, const QString& s) { As<QMenu>(o)->setTitle(s); }}}},
      {"menu item", IsMenuItem, true,
       {{"_Caption", false, TextOf<QAction>, SetText<QAction>}}},
      {"file dialog", Is<QFileDialog>, false,
       {{"_Title", false, [](QObject* o) { return As<QWidget>(o)->windowTitle(); },
         [](QObject* o, const QString& s) { As<QWidget>(o)->setWindowTitle(s); }},
        {"_Filter", false, [](QObject* o) { return NameFiltersToFilter(As<QFileDialog>(o)->nameFilters()); },
         [](QObject* o, const QString& s) { As<QFileDialog>(o)->setNameFilters(FilterToNameFilters(s)); }}}},
      {"panel", IsPanel, true, {kHint}},
  };
  return kinds;
}

// Without the property the QVariant is invalid and toInt gives 0, so untagged controls count as
// Tag 0, as do non-numeric values.
int TagOf(QObject* o) { return o->property("Tag").toInt(); }

// One pass over a form; Babylon is held by reference and must outlive the walk.
class TWalk {
public:
  TWalk(const TBabylon& babylon, const QString& formName) : Babylon(babylon), Form(formName.toStdString()) {}

  // The current text is the default that TranslateKey falls back on, cut to 255 characters and
  // with its backslash escapes expanded.
  QString Lookup(const QString& key, const QString& current) const {
    return QString::fromStdString(Babylon.TranslateKey(Form, key.toStdString(), current.toStdString()));
  }

  void Translate(QObject* o) const {
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return;
    // Only the first matching kind applies; the return ends the search even for a kind with no
    // texts.
    for (const TControlKind& kind : ControlKinds()) {
      if (!kind.Matches(o)) continue;
      // A nonzero Tag skips the whole control, entries included.
      if (kind.OnlyWithTag0 && TagOf(o) != 0) return;
      for (const TTextProperty& text : kind.Texts) {
        // Skips only this property: a tool button with a nonzero Tag still gets its hint.
        if (text.OnlyWithTag0 && TagOf(o) != 0) continue;
        // Example: objectName "BtnOk" with suffix "_Text" gives key "BtnOk_Text", which
        // TranslateKey looks up with "_X" added in the form's section.
        text.Set(o, Lookup(name + text.Suffix, text.Get(o)));
      }
      TranslateEntries(o, name, kind.Entries);
      return;
    }
  }

private:
  // Entries are replaced in place; their number and order never change.
  void TranslateEntries(QObject* o, const QString& name, TEntries entries) const {
    // Indices start at 0: item 2 of combo "CbMode" is keyed "CbMode_Item2".
    auto key = [&](const char* suffix, int i) { return name + suffix + QString::number(i); };
    if (entries == TEntries::ComboItems) {
      auto* combo = As<QComboBox>(o);
      // The selection is saved before the item texts change and set again after.
      const int selected = combo->currentIndex();
      for (int i = 0; i < combo->count(); ++i)
        combo->setItemText(i, Lookup(key("_Item", i), combo->itemText(i)));
      combo->setCurrentIndex(selected);
    } else if (entries == TEntries::ListItems) {
      auto* list = As<QListWidget>(o);
      for (int i = 0; i < list->count(); ++i)
        list->item(i)->setText(Lookup(key("_Item", i), list->item(i)->text()));
    } else if (entries == TEntries::Columns) {
      if (auto* tree = As<QTreeWidget>(o)) {
        for (int i = 0; i < tree->columnCount(); ++i)
          tree->headerItem()->setText(i, Lookup(key("_Column", i), tree->headerItem()->text(i)));
      } else if (auto* table = As<QTableWidget>(o)) {
        for (int i = 0; i < table->columnCount(); ++i)
          if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
            item->setText(Lookup(key("_Column", i), item->text()));
      }
    }
  }

  const TBabylon& Babylon;
  std::string Form;
};

// Qt's composite widgets and the windows a form owns (other forms, dialogs) keep their insides
// to themselves; menus are windows too but hold the form's menu items.
bool OwnsItsInsides(QObject* o) {
  // A child window such as a file dialog is translated itself, but Walk does not enter it; QMenu
  // is tested before isWindow so Walk enters menus and the actions they own.
  auto* widget = As<QWidget>(o);
  if (!widget) return false;
  if (Is<QMenu>(o)) return false;
  return widget->isWindow() || Is<QComboBox>(o) || Is<QAbstractItemView>(o) ||
         Is<QAbstractSpinBox>(o) || Is<QLineEdit>(o) || Is<QTextEdit>(o) || Is<QPlainTextEdit>(o);
}

// Depth first over every QObject child, not only widgets, so QActions are visited; each object is
// translated before its children.
void Walk(const TWalk& walk, QObject* parent) {
  for (QObject* child : parent->children()) {
    walk.Translate(child);
    if (!OwnsItsInsides(child)) Walk(walk, child);
  }
}

}  // namespace

// Parts pair a description with its patterns. Example: "Profildateien (prw)|*.prw" gives
// "Profildateien (prw) (*.prw)"; a lone trailing description, as "Bilder", gives "Bilder (*)"; an
// empty filter gives no name filters.
QStringList FilterToNameFilters(const QString& filter) {
  QStringList result;
  if (filter.isEmpty()) return result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString patterns = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return result;
}

QString NameFiltersToFilter(const QStringList& nameFilters) {
  QStringList parts;
  for (const QString& nameFilter : nameFilters) {
    // The last '(' is taken, so "Profildateien (prw) (*.prw)" splits into "Profildateien (prw)"
    // and "*.prw", giving back the filter it came from.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    // A name filter without a pattern list in parentheses becomes both parts, e.g. "Bilder" gives
    // "Bilder|Bilder".
    if (open < 0 || !nameFilter.endsWith(QLatin1Char(')'))) {
      parts << nameFilter << nameFilter;
      continue;
    }
    QString patterns = nameFilter.mid(open + 1, nameFilter.size() - open - 2).trimmed();
    patterns.replace(QLatin1Char(' '), QLatin1Char(';'));
    parts << nameFilter.left(open).trimmed() << patterns;
  }
  return parts.join(QLatin1Char('|'));
}

QString PlainToolTip(const QString& text) {
  // Text that mightBeRichText takes for markup is escaped and wrapped so its tags show as
  // characters; other text is returned unchanged.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// The form's objectName is the section, as in TranslateForm; a child that keeps its insides, such
// as a file dialog, gets only its own texts.
void TranslateFormChild(const TBabylon& babylon, const QWidget& form, QObject& child) {
  const TWalk walk(babylon, form.objectName());
  walk.Translate(&child);
  if (!OwnsItsInsides(&child)) Walk(walk, &child);
}

void TranslateForm(const TBabylon& babylon, QWidget& form) {
  const QString formName = form.objectName();
  const TWalk walk(babylon, formName);
  // A nonzero Tag keeps the form's title as it is; its hint is always looked up.
  if (TagOf(&form) == 0) form.setWindowTitle(walk.Lookup(formName + "_Text", form.windowTitle()));
  form.setToolTip(PlainToolTip(walk.Lookup(formName + "_Hint", form.toolTip())));
  // findChildren is recursive, so this also reaches labels the walk skips: unnamed ones, those
  // with a nonzero Tag and those inside child windows.
  for (QLabel* label : form.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  Walk(walk, &form);
}

// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TranslateForm: looks up every text of a form and its controls through the translator when the
// form is created. The section is the form's objectName ("MainForm"); the key is a control's
// objectName and a suffix by kind of control, as the table in FormTranslator.cpp lists them.
//
// How a window is to be built for it:
// - every translated object carries its design name as objectName; unnamed objects and Qt's
//   own parts ("qt_..." names) are left alone;
// - the integer property "Tag" (QObject::setProperty) excludes a control where its kind says so;
// - a menu item is a QAction that sits in a QMenu, a QMenuBar or a QToolBar; give each menu
//   entry its own QAction named after the entry (MenFileOpen) that triggers the command's action
//   (AcOpen): the command's action is not translated and keeps its German caption;
// - a navigation group is a page of a QToolBox or a widget with a "caption" property, a
//   navigation link a QCommandLinkButton or a QToolButton; a tab page is a page of a QTabWidget;
// - a file dialog is a QFileDialog owned by the form; its filter is written as the design has
//   it ("Profildateien (prw)|*.prw") in the language file and turned into Qt's name filters.

#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class TBabylon;

// Every text is shown as plain text: the form's labels are switched to plain text (also for texts
// code sets later, such as a file's hidden text), and hints go through PlainToolTip. The
// program's texts carry no markup; one in a language file must not make Qt load "<img>" sources.
void TranslateForm(const TBabylon& babylon, QWidget& form);

// One control made after the form was translated (a file dialog made when first needed), looked
// up in the form's section as TranslateForm would have.
void TranslateFormChild(const TBabylon& babylon, const QWidget& form, QObject& child);

// A tooltip that Qt shows exactly as written, also when it looks like markup.
QString PlainToolTip(const QString& text);

// "Text|*.a;*.b|More|*.c" as Qt's name filters ("Text (*.a *.b)", "More (*.c)"), and back.
QStringList FilterToNameFilters(const QString& filter);
QString NameFiltersToFilter(const QStringList& nameFilters);

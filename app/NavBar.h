// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The navigation bar at the main window's left: groups with a header that folds them open and
// shut, holding links bound to actions or any panel of controls.

#include <QScrollArea>
#include <QToolButton>

class QAction;
class QVBoxLayout;

// A link that runs an action: it follows the action's enabled state, icon and hint, but keeps
// its own caption, so a translated link never reverts to the action's German caption.
class TNavLink : public QToolButton {
  Q_OBJECT
public:
  TNavLink(const QString& objectName, QAction* action, QWidget* parent = nullptr);

private:
  void FollowAction();
  QAction* Action;
};

// One group: a header button with the caption and a body that folds away.
class TNavGroup : public QWidget {
  Q_OBJECT
  // The form translator finds groups by this property.
  Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
  TNavGroup(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

  QString Caption() const;
  void SetCaption(const QString& caption);
  bool IsExpanded() const;
  void SetExpanded(bool expanded);

  // Appends a link to action, named objectName, with the action's caption.
  TNavLink* AddLink(const QString& objectName, QAction* action);
  // Appends a link of its own, bound to no action and always enabled, with a blank picture
  // until one is set.
  QToolButton* AddEntry(const QString& objectName, const QString& caption);
  // Appends a panel of controls (the group takes it over).
  void AddWidget(QWidget* widget);

private:
  QToolButton* Header;
  QWidget* Body;
  QVBoxLayout* BodyLayout;
};

class TNavBar : public QScrollArea {
  Q_OBJECT
public:
  explicit TNavBar(QWidget* parent = nullptr);
  TNavGroup* AddGroup(const QString& objectName, const QString& caption);
  // As wide as its widest group needs, at least minimumWidth: translated captions never clip.
  void FitWidth(int minimumWidth);

private:
  QVBoxLayout* Column;
};

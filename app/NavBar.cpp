// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/NavBar.h"

#include <QAction>
#include <QFrame>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <QVBoxLayout>

namespace {

// Entries without a picture (yet) keep their text in line with the others.
QIcon BlankIcon() {
  // A fully transparent 16 by 16 picture takes the icon's room without drawing anything.
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

}  // namespace

TNavLink::TNavLink(const QString& objectName, QAction* action, QWidget* parent)
    : QToolButton(parent), Action(action) {
  setObjectName(objectName);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Action texts carry '&' as a mnemonic marker; the link shows the caption without it.
  setText(action->text().remove(QLatin1Char('&')));
  // A click triggers the action itself, so the link runs the same handler as the menu entry.
  connect(this, &QToolButton::clicked, action, &QAction::trigger);
  setIcon(action->icon().isNull() ? BlankIcon() : action->icon());
  setToolTip(action->toolTip());
  connect(action, &QAction::changed, this, &TNavLink::FollowAction);
  // The first call takes over the action's current enabled and visible state; later calls come
  // from the action's changed signal.
  FollowAction();
}

// The state and the picture follow: caption and hint are the link's own once the form is
// translated.
void TNavLink::FollowAction() {
  setEnabled(Action->isEnabled());
  setVisible(Action->isVisible());
  // Comparing cache keys resets the picture only when the action's icon really differs; an action
  // without an icon leaves the blank or the current picture in place.
  if (!Action->icon().isNull() && Action->icon().cacheKey() != icon().cacheKey())
    setIcon(Action->icon());
}

TNavGroup::TNavGroup(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), Header(new QToolButton(this)), Body(new QFrame(this)),
      BodyLayout(new QVBoxLayout(Body)) {
  setObjectName(objectName);
  Header->setObjectName(QStringLiteral("qt_navgroup_header"));
  Header->setText(caption);
  Header->setCheckable(true);
  // A group starts expanded; toggling the header goes through SetExpanded.
  Header->setChecked(true);
  Header->setAutoRaise(true);
  Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Header->setArrowType(Qt::DownArrow);
  Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont bold = Header->font();
  bold.setBold(true);
  Header->setFont(bold);
  connect(Header, &QToolButton::toggled, this, &TNavGroup::SetExpanded);

  Body->setObjectName(QStringLiteral("qt_navgroup_body"));
  auto* frame = static_cast<QFrame*>(Body);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setBackgroundRole(QPalette::Base);
  frame->setAutoFillBackground(true);
  BodyLayout->setContentsMargins(6, 4, 6, 6);
  BodyLayout->setSpacing(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Header);
  layout->addWidget(Body);
}

QString TNavGroup::Caption() const { return Header->text(); }
void TNavGroup::SetCaption(const QString& caption) { Header->setText(caption); }
// isVisibleTo reports the body's own state relative to the group, so a group that is hidden or not
// yet shown still reports what SetExpanded last set.
bool TNavGroup::IsExpanded() const { return Body->isVisibleTo(this); }

void TNavGroup::SetExpanded(bool expanded) {
  // Called from the header's toggled signal, this sets the state it already has, which emits no
  // further signal, so there is no loop.
  Header->setChecked(expanded);
  Header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  Body->setVisible(expanded);
}

TNavLink* TNavGroup::AddLink(const QString& objectName, QAction* action) {
  auto* link = new TNavLink(objectName, action, Body);
  BodyLayout->addWidget(link);
  return link;
}

QToolButton* TNavGroup::AddEntry(const QString& objectName, const QString& caption) {
  auto* entry = new QToolButton(Body);
  entry->setObjectName(objectName);
  entry->setAutoRaise(true);
  entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  entry->setCursor(Qt::PointingHandCursor);
  entry->setText(caption);
  // The blank picture keeps the entry's text aligned with the links that have icons.
  entry->setIcon(BlankIcon());
  BodyLayout->addWidget(entry);
  return entry;
}

void TNavGroup::AddWidget(QWidget* widget) { BodyLayout->addWidget(widget); }

TNavBar::TNavBar(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("NavBar"));
  setWidgetResizable(true);
  // No horizontal bar: the width comes from FitWidth instead.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("qt_navbar_column"));
  Column = new QVBoxLayout(inner);
  Column->setContentsMargins(6, 6, 6, 6);
  Column->setSpacing(8);
  // The trailing stretch keeps the groups at the top; groups are inserted before it.
  Column->addStretch(1);
  setWidget(inner);
}

TNavGroup* TNavBar::AddGroup(const QString& objectName, const QString& caption) {
  auto* group = new TNavGroup(objectName, caption, widget());
  // Inserting at count minus one keeps the stretch last: with two groups already added, count is 3
  // and the new group goes to index 2.
  Column->insertWidget(Column->count() - 1, group);
  return group;
}

void TNavBar::FitWidth(int minimumWidth) {
  // The width covers the column's preferred width, both frame sides and a vertical scroll bar, so
  // nothing hides under the bar once it appears; with no frame, a 180 wide column and a 16 wide
  // bar give 196, raised to minimumWidth if that is larger.
  const int content = widget()->sizeHint().width() + 2 * frameWidth() +
                      verticalScrollBar()->sizeHint().width();
  setFixedWidth(std::max(minimumWidth, content));
}

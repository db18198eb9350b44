// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/accessible.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <mutex>

#include "widgets/animimage.h"
#include "widgets/menubutton.h"
#include "widgets/popuptext.h"

namespace quorvix {
namespace {

// A menu is a window of its own (a popup), which the accessibility tree leaves out of the
// application's windows: it is reached as the only child of its button instead, as Qt's own
// tool buttons present their menus. Its items are Qt's own menu items (text, enabled state,
// press to choose).
class CAccessibleMenuButton : public QAccessibleWidget {
 public:
  explicit CAccessibleMenuButton(CMenuButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = Button()->text();
    return text;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = Button()->IsMenuShown();
    s.collapsed = !s.expanded;
    s.pressed = Button()->isDown();
    return s;
  }

  int childCount() const override { return Menu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && Menu() ? QAccessible::queryAccessibleInterface(Menu()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && Menu() && child->object() == Menu() ? 0 : -1;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction() || name == showMenuAction()) {
      if (Button()->isEnabled()) Button()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  CMenuButton* Button() const { return static_cast<CMenuButton*>(widget()); }
  QMenu* Menu() const { return Button()->GetMenu(); }
};

QAccessibleInterface* ControlFactory(const QString&, QObject* object) {
  if (auto* anim = qobject_cast<CAnimImage*>(object))
    return new QAccessibleWidget(anim, QAccessible::Animation);
  if (auto* popup = qobject_cast<CPopupText*>(object))
    return new QAccessibleWidget(popup, QAccessible::ToolTip);
  if (auto* button = qobject_cast<CMenuButton*>(object)) return new CAccessibleMenuButton(button);
  return nullptr;
}

}  // namespace

QString AccessibleNameFromLabel(const QString& labelText) {
  QString name = labelText;
  // "&&" is a literal ampersand, a single '&' marks the accelerator.
  name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  name.remove(QLatin1Char('&'));
  name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  name = name.trimmed();
  while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A))) name.chop(1);
  return name.trimmed();
}

void EnsureAccessibleFactory() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(ControlFactory); });
}

}  // namespace quorvix

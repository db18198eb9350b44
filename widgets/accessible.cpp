// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/accessible.h"

#include <QAccessibleWidget>
#include <mutex>

#include "widgets/animimage.h"
#include "widgets/popuptext.h"

namespace quorvix {
namespace {

QAccessibleInterface* ControlFactory(const QString&, QObject* object) {
  if (auto* anim = qobject_cast<CAnimImage*>(object))
    return new QAccessibleWidget(anim, QAccessible::Animation);
  if (auto* popup = qobject_cast<CPopupText*>(object))
    return new QAccessibleWidget(popup, QAccessible::ToolTip);
  return nullptr;
}

}  // namespace

void EnsureAccessibleFactory() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(ControlFactory); });
}

}  // namespace quorvix

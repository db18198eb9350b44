// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dlgitem.h"

#include <QVariant>
#include <deque>

namespace quorvix {
namespace {
// The id lives in this dynamic property; a widget that was never given one reads as 0 through
// toInt.
constexpr char kIdProperty[] = "quorvixCtrlId";
}

void SetDlgCtrlID(QWidget* control, int id) {
  if (control) control->setProperty(kIdProperty, id);
}

QLabel* NewTextLabel(QWidget* parent, int id, bool wrap) {
  auto* label = new QLabel(parent);
  SetDlgCtrlID(label, id);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

int GetDlgCtrlID(const QWidget* control) {
  return control ? control->property(kIdProperty).toInt() : 0;
}

QWidget* FindDlgItem(const QWidget* parent, int id) {
  // Id 0 would match every widget that has no id, so it finds nothing.
  if (!parent || id == 0) return nullptr;
  std::deque<const QWidget*> queue{parent};
  while (!queue.empty()) {
    const QWidget* w = queue.front();
    queue.pop_front();
    // The search goes level by level: each direct child is tested before any deeper widget, so the
    // nearest match wins; parent itself is never tested.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (GetDlgCtrlID(child) == id) return child;
      queue.push_back(child);
    }
  }
  return nullptr;
}

}  // namespace quorvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/pinnotice.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include "common/commfunc.h"
#include "common/langstring.h"

namespace quorvix {
namespace {

// The notice that shows the box: set and read on the GUI thread only.
CPinNotice* s_pCurrent = nullptr;

}  // namespace

CPinNotice::CPinNotice(QWidget* owner) : m_owner(owner) {
  s_pCurrent = this;
  CSettingsPinStore::SetNotRecordedHandler([](const T_PIN_NOT_RECORDED& notice) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Posted, whatever thread this is: the box opens from the event loop.
    QMetaObject::invokeMethod(
        app,
        [text = Text(notice)] {
          if (s_pCurrent != nullptr) s_pCurrent->Show(text);
        },
        Qt::QueuedConnection);
  });
}

CPinNotice::~CPinNotice() {
  CSettingsPinStore::SetNotRecordedHandler(nullptr);
  if (s_pCurrent == this) s_pCurrent = nullptr;
}

QString CPinNotice::Text(const T_PIN_NOT_RECORDED& notice) {
  // The host id comes from the server: shown as text a server cannot steer.
  return LoadLangString(textid::kPinNotRecorded, QString::fromStdString(ShownText(notice.strHostId)),
                        QString::fromStdString(notice.strWhere));
}

void CPinNotice::Show(const QString& text) {
  emit showing(text);
  QMessageBox box(QMessageBox::Warning, LoadLangString(textid::kAppTitle), text, QMessageBox::Ok, m_owner);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  box.exec();
}

}  // namespace quorvix

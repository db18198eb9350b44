// SPDX-License-Identifier: GPL-3.0-or-later
// An https key that cannot be saved is told: the failure on a worker thread reaches the GUI
// thread through the event loop, and one message box says which server and which file; a later
// failure in the same run says nothing more.
#include "console/pinnotice.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "common/langstring.h"

using namespace quorvix;

namespace {

constexpr char kPin[] = "sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQ=";

// A request's thread meets the failure.
bool SetPinOnAWorker(const QString& settings, const std::string& hostId) {
  bool bStored = true;
  std::thread worker([&] { bStored = CSettingsPinStore(settings).SetPin(hostId, kPin); });
  worker.join();
  return bStored;
}

}  // namespace

class PinNoticeTest : public QObject {
  Q_OBJECT

 private slots:
  void anUnwritableSettingsPathIsToldOnceFromTheEventLoop() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Vantorix.conf"));
    QVERIFY(QDir().mkpath(settings));  // the settings path is a directory
    QWidget owner;
    CPinNotice notice(&owner);
    QSignalSpy showing(&notice, &CPinNotice::showing);
    QString shown;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          QCOMPARE(box->textFormat(), Qt::PlainText);
          shown = box->text();
          box->accept();
        }
    });
    closer.start(20);

    // A host id with a right-to-left override: shown neutralised.
    QVERIFY(!SetPinOnAWorker(settings, "02:51:56\u202E:30:00:05"));
    QCOMPARE(showing.count(), 0);  // not on the worker, not yet
    QTRY_COMPARE(showing.count(), 1);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown, LoadLangString(textid::kPinNotRecorded, QStringLiteral("02:51:56?:30:00:05"), settings));
    QVERIFY(shown.contains(settings));

    QVERIFY(!SetPinOnAWorker(settings, "02:51:56:30:00:06"));
    QTest::qWait(200);
    QCOMPARE(showing.count(), 1);
  }
};

QTEST_MAIN(PinNoticeTest)
#include "pinnotice_test.moc"

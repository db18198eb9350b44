// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of boxes that handlers of kernel events defer: nothing opens inside the handler,
// boxes open one at a time in order, events keep being handled while one is up, and a closed
// queue opens nothing more.
#include "widgets/deferreddialogs.h"

#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QTimer>

using namespace quorvix;

namespace {

// A box that stays up until the event loop has run for `ms`.
std::function<void()> Box(QStringList& log, const QString& name, int ms, std::function<void()> whileUp = {}) {
  return [&log, name, ms, whileUp] {
    log.append(name + " up");
    if (whileUp) QTimer::singleShot(0, whileUp);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    log.append(name + " down");
  };
}

}  // namespace

class DeferredDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesOpenAfterTheHandlerOneAtATimeInOrder() {
    CDeferredDialogs deferred;
    QStringList log;
    deferred.Defer(Box(log, "first", 50, [&] {
      // While the first is up: an event is handled and another box is asked for.
      log.append("event");
      deferred.Defer(Box(log, "third", 10));
    }));
    deferred.Defer(Box(log, "second", 10));
    log.append("handler returned");
    QVERIFY(!deferred.IsShowing());
    QTRY_COMPARE(log.size(), 8);
    QCOMPARE(log, (QStringList{"handler returned", "first up", "event", "first down", "second up",
                               "second down", "third up", "third down"}));
    QVERIFY(!deferred.IsShowing());
    QCOMPARE(deferred.GetWaitingCount(), 0);
  }

  void closedQueueOpensNothingMore() {
    CDeferredDialogs deferred;
    QStringList log;
    deferred.Defer(Box(log, "first", 30, [&] { deferred.Close(); }));
    deferred.Defer(Box(log, "second", 10));
    QTRY_COMPARE(log, (QStringList{"first up", "first down"}));
    QTest::qWait(50);
    QCOMPARE(log.size(), 2);
    deferred.Defer(Box(log, "late", 10));
    QCOMPARE(deferred.GetWaitingCount(), 0);
    QTest::qWait(50);
    QCOMPARE(log.size(), 2);
  }
};

QTEST_MAIN(DeferredDialogsTest)
#include "deferreddialogs_test.moc"

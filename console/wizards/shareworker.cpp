// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/shareworker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace quorvix {
namespace {

QThreadPool* Pool() {
  // One thread, kept while the program runs; the pool waits for its jobs when it is destroyed.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return pool;
}

}  // namespace

void RunShareJob(QObject* receiver, std::function<void()> job, std::function<void()> done) {
  QPointer<QObject> target(receiver);
  Pool()->start([target, job = std::move(job), done = std::move(done)]() mutable {
    job();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, done = std::move(done)] {
          if (target) done();
        },
        Qt::QueuedConnection);
  });
}

void WaitShareJobs() {
  Pool()->waitForDone();
}

}  // namespace quorvix

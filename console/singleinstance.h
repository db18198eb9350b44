// SPDX-License-Identifier: GPL-3.0-or-later
// One console per user: the first start holds the per-user instance lock and answers on a local
// socket in the user's private runtime directory; a later start finds the lock taken, asks the
// running console to show itself, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/instancelock.h"

namespace quorvix {

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    kFirst,           // this process is the console: the lock is held and the server listens
    kOtherActivated,  // another console runs and confirmed that it showed itself
    kOtherSilent,     // another console holds the lock but did not answer in time
    kFailed,          // the runtime directory or the server could not be used (see the error)
  };

  // What a running console answers to the request: the value the identification message has.
  static constexpr int kIdentifyAnswer = 11036;
  // How long a second start waits for the running console to accept its connection (it may be
  // starting itself) and then for its answer.
  static constexpr int kConnectBudgetMs = 2000;
  static constexpr int kAnswerTimeoutMs = 500;

  explicit CSingleInstance(QObject* parent = nullptr);
  ~CSingleInstance() override;

  Outcome Start(QString* error = nullptr);
  // Closes the server and releases the locks (the end of the console).
  void Stop();

  // Paths in the runtime directory; empty when it cannot be used.
  static QString LockPath();
  static QString ServerPath();
  // Asks the console listening at `serverPath` to show itself; true when it answered as one.
  static bool RequestActivation(const QString& serverPath, int connectBudgetMs = kConnectBudgetMs,
                                int answerTimeoutMs = kAnswerTimeoutMs);

 signals:
  // Another start of the console asks this one to come to the front.
  void activationRequested();

 private:
  void OnNewConnection();

  platform::InstanceLock m_localLock;
  platform::InstanceLock m_globalLock;
  std::unique_ptr<QLocalServer> m_pServer;
};

}  // namespace quorvix

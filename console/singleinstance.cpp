// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/singleinstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/runtimedir.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

// Named after the console's mutex, so that nothing else of the user's takes the names.
constexpr char kInstanceName[] = "Vantorix_{10F84A36-C641-4033-9B7C-D6A96F7D827C}";
constexpr char kShowRequest[] = "SHOW\n";
constexpr qint64 kMaxRequest = 64;
// A client that connects and says nothing is dropped after this long.
constexpr int kClientTimeoutMs = 2000;

// A socket path has little room (108 bytes), so the socket's name is short; the private
// directory makes it the user's alone.
constexpr char kServerName[] = "Vantorix.sock";

QString RuntimeEntry(const std::string& name) {
  std::string path;
  if (platform::RuntimePath(name, path) != 0) return {};
  return QString::fromStdString(path);
}

// Only processes of this user may ask: the runtime directory is private already, and the peer's
// credentials say so once more.
bool PeerIsThisUser(const QLocalSocket* socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  const int fd = static_cast<int>(socket->socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent) {}

CSingleInstance::~CSingleInstance() {
  Stop();
}

QString CSingleInstance::LockPath() {
  return RuntimeEntry(std::string(kInstanceName) + ".lock");
}
QString CSingleInstance::ServerPath() {
  return RuntimeEntry(kServerName);
}

CSingleInstance::Outcome CSingleInstance::Start(QString* error) {
  std::string dir;
  std::string why;
  if (platform::RuntimeDir(dir, &why) != 0) {
    if (error) *error = QString::fromStdString(why);
    return Outcome::kFailed;
  }
  const QString lockPath = LockPath();
  const QString serverPath = ServerPath();
  const int rc = m_localLock.Acquire(lockPath.toStdString());
  if (rc == -EWOULDBLOCK) {
    const bool answered = RequestActivation(serverPath);
    platform::Trace("[CSingleInstance] another console runs; it %s",
                    answered ? "showed itself" : "did not answer");
    return answered ? Outcome::kOtherActivated : Outcome::kOtherSilent;
  }
  if (rc != 0) {
    if (error)
      *error = QStringLiteral("cannot lock %1: %2").arg(lockPath, QString::fromUtf8(std::strerror(-rc)));
    return Outcome::kFailed;
  }

  // The machine-wide twin is only held, never tested.
  const std::string global = platform::MachineLockDir() + "/" + kInstanceName + ".lock";
  if (m_globalLock.Acquire(global, platform::InstanceLock::Mode::kShared) != 0)
    platform::Trace("[CSingleInstance] machine-wide marker %s not held", global.c_str());

  // Holding the lock, any socket left at the path belongs to a console that ended without
  // cleaning up: take its place.
  QLocalServer::removeServer(serverPath);
  m_pServer = std::make_unique<QLocalServer>();
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_pServer->listen(serverPath)) {
    if (error) *error = QStringLiteral("cannot listen on %1: %2").arg(serverPath, m_pServer->errorString());
    m_pServer.reset();
    m_globalLock.Release();
    m_localLock.Release();
    return Outcome::kFailed;
  }
  connect(m_pServer.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
  platform::Trace("[CSingleInstance] listening at %s", serverPath.toLocal8Bit().constData());
  return Outcome::kFirst;
}

void CSingleInstance::Stop() {
  if (m_pServer) {
    m_pServer->close();
    m_pServer.reset();
  }
  m_globalLock.Release();
  m_localLock.Release();
}

void CSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      platform::Trace("[CSingleInstance] refused a connection of another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
      }
      const QByteArray request = socket->readLine(kMaxRequest);
      if (request != kShowRequest) {
        socket->abort();
        return;
      }
      platform::Trace("[CSingleInstance] activated by another instance");
      emit activationRequested();
      socket->write(QByteArray::number(kIdentifyAnswer) + '\n');
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

bool CSingleInstance::RequestActivation(const QString& serverPath, int connectBudgetMs, int answerTimeoutMs) {
  if (serverPath.isEmpty()) return false;
  QLocalSocket socket;
  const QDeadlineTimer connectDeadline(connectBudgetMs);
  for (;;) {
    socket.connectToServer(serverPath);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, connectDeadline.remainingTime()))))
      break;
    // The running console may hold the lock before it listens: try again shortly.
    if (connectDeadline.hasExpired()) return false;
    QThread::msleep(50);
    if (connectDeadline.hasExpired()) return false;
  }
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(answerTimeoutMs)) return false;
  const QDeadlineTimer answerDeadline(answerTimeoutMs);
  while (!socket.canReadLine()) {
    if (answerDeadline.hasExpired() || socket.bytesAvailable() > kMaxRequest) return false;
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, answerDeadline.remainingTime()))))
      return false;
  }
  const QByteArray answer = socket.readLine(kMaxRequest).trimmed();
  return answer == QByteArray::number(kIdentifyAnswer);
}

}  // namespace quorvix

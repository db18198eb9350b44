// SPDX-License-Identifier: GPL-3.0-or-later
// One console per user, with real processes: a second start makes the first one show itself and
// ends; a socket left by a crashed console is taken over; something else answering at the
// console's socket is not taken for a console. A console starts the discovery service and scans,
// so this runs in the network lab.
#include "console/singleinstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "console/vantorixapp.h"
#include "platform/instancelock.h"
#include "tests/support/labqtest.h"

using namespace quorvix;

namespace {

// Leaves a socket file at `path` with nobody listening, as a console that crashed does.
bool LeaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  std::memcpy(addr.sun_path, bytes.constData(), std::min<size_t>(bytes.size(), sizeof addr.sun_path - 1));
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok && QFile::exists(path);
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  QString m_runtime;
  QString m_trace;
  int m_nRun = 0;

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVIX_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QUORVIX_TRACE"), m_trace);
    env.insert(QStringLiteral("QUORVIX_INTERFACES"), QStringLiteral("lo"));
    env.insert(QStringLiteral("QUORVIX_BEACONRY"),
               qEnvironmentVariable("QUORVIX_BIN_DIR") + QStringLiteral("/beaconry"));
    return env;
  }

  void Start(QProcess& process) const {
    process.setProcessEnvironment(Environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("QUORVIX_BIN_DIR") + QStringLiteral("/vantorix"), {});
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
  }

  QString Trace() const {
    QFile file(m_trace);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // Runs a second console to its end while this thread's event loop keeps going.
  int RunSecond() {
    QProcess second;
    QSignalSpy finished(&second, &QProcess::finished);
    Start(second);
    if (!finished.wait(15000)) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  static void Stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    m_runtime = m_dir.filePath(QStringLiteral("rt%1").arg(++m_nRun));
    QVERIFY(QDir().mkpath(m_runtime));
    QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_trace = m_dir.filePath(QStringLiteral("trace%1.log").arg(m_nRun));
    qputenv("QUORVIX_RUNTIME_DIR", m_runtime.toLocal8Bit());
  }

  void secondStartShowsTheFirstAndEnds() {
    // A crashed console left its socket behind: the next one takes its place.
    QVERIFY(LeaveStaleSocket(CSingleInstance::ServerPath()));

    QProcess first;
    Start(first);
    QTRY_VERIFY_WITH_TIMEOUT(Trace().contains(QStringLiteral("[CSingleInstance] listening at")), 15000);

    QCOMPARE(RunSecond(), CVantorixApp::kExitActivatedOther);
    QCOMPARE(first.state(), QProcess::Running);
    QTRY_VERIFY(Trace().contains(QStringLiteral("[CSingleInstance] activated by another instance")));
    QTRY_VERIFY(Trace().contains(QStringLiteral("[CMainFrame] shown for another instance, restored")));
    QVERIFY(Trace().contains(QStringLiteral("another console runs; it showed itself")));

    // Once the first has gone, a new start is the console again.
    Stop(first);
    QProcess third;
    Start(third);
    QTRY_COMPARE_WITH_TIMEOUT(Trace().count(QStringLiteral("[CSingleInstance] listening at")), 2, 15000);
    QCOMPARE(third.state(), QProcess::Running);
    Stop(third);
  }

  void somethingElseAnsweringIsNotTakenForAConsole() {
    platform::InstanceLock lock;
    QCOMPARE(lock.Acquire(CSingleInstance::LockPath().toStdString()), 0);
    QLocalServer impostor;
    QVERIFY(impostor.listen(CSingleInstance::ServerPath()));
    int requests = 0;
    connect(&impostor, &QLocalServer::newConnection, this, [&] {
      QLocalSocket* socket = impostor.nextPendingConnection();
      connect(socket, &QLocalSocket::readyRead, socket, [&requests, socket] {
        ++requests;
        socket->write("hello\n");
        socket->flush();
      });
    });
    QCOMPARE(RunSecond(), CVantorixApp::kExitOtherSilent);
    QCOMPARE(requests, 1);
    QVERIFY(Trace().contains(QStringLiteral("did not answer")));
  }

  void aConsoleThatDoesNotAnswerStillEndsTheSecondStart() {
    platform::InstanceLock lock;
    QCOMPARE(lock.Acquire(CSingleInstance::LockPath().toStdString()), 0);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(RunSecond(), CVantorixApp::kExitOtherSilent);
    QVERIFY(clock.elapsed() < 12000);
  }
};

QUORVIX_QTEST_LAB_GUILESS_MAIN(SingleInstanceTest)
#include "singleinstance_test.moc"

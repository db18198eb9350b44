// SPDX-License-Identifier: GPL-3.0-or-later
// The wizards' one worker thread for everything that waits on the network or on GVfs: the portal
// login, the share listing, the current connections, mounting and unmounting. Jobs run one
// after the other (libsmbclient wants one thread), and each hands its result back on the GUI
// thread, to a receiver that may have gone meanwhile (a cancelled wizard): then it is dropped.
//
//   auto result = std::make_shared<T_RESULT>();
//   RunShareJob(this, [result] { result->n = ListShares(...); }, [this, result] { Show(*result); });
#pragma once

#include <QObject>
#include <functional>

namespace quorvix {

// `job` runs on the worker; `done` afterwards on the GUI thread while `receiver` exists.
void RunShareJob(QObject* receiver, std::function<void()> job, std::function<void()> done);

// Waits until every job handed over so far has run (for tests and the application's end).
void WaitShareJobs();

}  // namespace quorvix

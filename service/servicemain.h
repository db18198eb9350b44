// SPDX-License-Identifier: GPL-3.0-or-later
// The service's main routine: single instance, start-up, the supervisor loop, exit.
#pragma once

#include <chrono>

namespace quorvix::service {

// The supervisor probes its consoles this often.
inline constexpr std::chrono::seconds kSupervisorPeriod{10};
// The service ends at the first check that finds no console, once none has been connected
// for this long: 10 to 20 seconds after the last one left, about 10 seconds after a start
// that no console followed.
inline constexpr std::chrono::seconds kIdleBeforeExit{10};

// Instance lock names: per user in the runtime directory, and the machine-wide twin.
inline constexpr char kInstanceLockName[] = "Beaconry_{0206C09C-E825-4d5b-9FED-5856455006C9}";
inline constexpr char kGlobalLockName[] = "Global-Beaconry_{0206C09C-E825-4d5b-9FED-5856455006C9}";

// Runs the service until no console is left or a termination signal arrives. Always 0: a
// second instance, and a service that cannot start, end quietly (with a message on
// standard error when something is wrong).
int BeaconryMain();

}  // namespace quorvix::service

// SPDX-License-Identifier: GPL-3.0-or-later
// The service's main routine: single instance, start-up, the supervisor loop, exit.
#pragma once

#include <chrono>
#include <string>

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

// The service's own settings in its registry-like store (in the runtime directory). The value
// "StepTable" names a step-table file for servers whose table differs from ours.
inline constexpr char kServiceSettingsKey[] = "SOFTWARE\\QUORVIX\\Beaconry\\Settings";
inline constexpr char kStepTableValue[] = "StepTable";

// The step-table file to use: QUORVIX_STEP_TABLE when set, else the setting; empty: ours.
std::string StepTableSetting(const std::string& runtimeDir);

// Heaps the allocator keeps for the service's threads.
inline constexpr int kAllocatorArenas = 1;

// Exit code of a service that cannot start (runtime directory, instance lock, sockets,
// discovery port); the reason goes to standard error, or the system log when detached.
inline constexpr int kExitCannotStart = 1;

// Runs the service until no console is left or a termination signal arrives. 0, also for a
// second instance, which leaves the running one to serve; kExitCannotStart when it cannot start.
int BeaconryMain();

}  // namespace quorvix::service

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/nassimcli.h"

#include <json/writer.h>
#include <net/if.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/fd.h"
#include "protocol/netif.h"
#include "protocol/scramble.h"
#include "protocol/transport.h"
#include "tools/nas-sim/controlchannel.h"
#include "tools/nas-sim/fleetfile.h"
#include "tools/nas-sim/simoptions.h"
#include "tools/nas-sim/simulator.h"

namespace quorvix::nassim {
namespace {

// Prints the reason with a pointer to the help text and returns 2, the exit code for a bad command
// line.
int Usage(const std::string& why) {
  std::fprintf(stderr, "nas-sim: %s\nTry nas-sim --help.\n", why.c_str());
  return 2;
}

// A large fleet has a listening socket per portal; the soft limit may be lower than that.
void RaiseFileLimit() {
  rlimit lim{};
  // The soft limit is raised to the hard limit only when it can be read and is lower. A failing
  // setrlimit is ignored, so the old limit stays in force.
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int RunNasSim(const std::vector<std::string>& args) {
  T_SIM_CMDLINE cmd;
  std::string why;
  // The step table is loaded before help is handled, so a step table that cannot be used ends the
  // program even with the help option.
  if (!ParseSimOptions(args, &cmd, &why)) return Usage(why);
  if (UseStepTable(cmd.strStepTable, &why) != QV_OK) {
    std::fprintf(stderr, "nas-sim: %s\n", why.c_str());
    return 2;
  }
  if (cmd.bHelp) {
    std::fputs(SimHelpText().c_str(), stdout);
    return 0;
  }

  T_SIM_FLEET fleet;
  // A count above zero generates that many servers and takes precedence over a fleet file. With
  // neither, the default fleet is used.
  if (cmd.nCount > 0) {
    fleet = GenerateFleet(cmd.nCount);
  } else if (!cmd.strFleetFile.empty()) {
    if (!LoadFleetFile(cmd.strFleetFile, &fleet, &why)) {
      std::fprintf(stderr, "nas-sim: %s\n", why.c_str());
      return 2;
    }
  } else {
    fleet = DefaultFleet();
  }
  // The fleet is printed before interfaces and portal addresses are assigned, so the output is the
  // fleet as generated or loaded.
  if (cmd.bPrintFleet) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    std::cout << Json::writeString(builder, FleetToJson(fleet)) << "\n";
    return 0;
  }

  // The simulator stays on loopback unless told otherwise: its servers are not real, and a
  // network full of them would confuse every console that sees it.
  std::string interfaces = "lo";
  // The command line takes precedence. The environment variable is used only when it splits into
  // at least one interface name. Otherwise only "lo" is allowed. "*" is passed on as an empty view
  // rather than as a name.
  if (cmd.interfaces) {
    interfaces = *cmd.interfaces;
  } else if (const char* env = std::getenv("QUORVIX_INTERFACES");
             env != nullptr && !SplitInterfaceList(env).empty()) {
    interfaces = env;
  }
  SetAllowedInterfaces(interfaces == "*" ? std::string_view() : std::string_view(interfaces));
  // An unknown interface is only a warning: the program goes on.
  for (const std::string& name : AllowedInterfaces())
    if (if_nametoindex(name.c_str()) == 0)
      std::fprintf(stderr, "nas-sim: warning: there is no interface '%s'\n", name.c_str());

  // This must come before the simulator is built, because the fleet state requires every server's
  // portal address to be set.
  if (!AssignPortalAddresses(&fleet, cmd.strPortalAddress, &why)) {
    std::fprintf(stderr, "nas-sim: %s\n", why.c_str());
    return 2;
  }

  T_SIM_OPTIONS options;
  options.nWolPort = cmd.wolPort ? *cmd.wolPort : WakeOnLanPort();
  // Wake-on-LAN is required only when a port above zero was given explicitly. The default port
  // from WakeOnLanPort is never required.
  options.bWolRequired = cmd.wolPort.has_value() && *cmd.wolPort > 0;
  options.strPortalAddress = cmd.strPortalAddress;
  options.bPortals = cmd.bPortals;
  options.strKeyDir = cmd.strKeyDir;
  options.nPacePerSecond = cmd.nPace;
  RaiseFileLimit();

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  // A peer that closes a portal connection early must not end the program.
  signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGUSR1);  // "quit" on the control channel
  // The mask is set before the simulator starts its threads, so none of them takes these signals
  // and only the sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  CNasSimulator sim(std::move(fleet), options);
  std::vector<std::string> warnings;
  if (!sim.Start(&why, &warnings)) {
    std::fprintf(stderr, "nas-sim: %s\n", why.c_str());
    sim.Stop(false);
    return 1;
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "nas-sim: warning: %s\n", w.c_str());
  for (const std::string& line : sim.ServerLines()) std::fprintf(stderr, "%s\n", line.c_str());
  // Warnings and server lines go to standard error, while the ready line goes to standard output.
  // It is flushed at once so a process reading that pipe sees it without waiting.
  std::fprintf(stdout, "%s\n", sim.ReadyLine().c_str());
  std::fflush(stdout);

  quorvix::platform::UniqueFd stopControl(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  CControlChannel channel(&sim.Fleet(), &sim.Sender(), &sim.Accounts());
  std::thread control([&] {
    // When the control loop returns true, the program raises SIGUSR1 at itself. "quit" then ends
    // the program through the same sigwait path as a signal.
    if (RunControlLoop(STDIN_FILENO, stopControl.get(), stdout, &channel)) ::kill(::getpid(), SIGUSR1);
  });

  int sig = 0;
  // sigwait returns an error number on failure; the loop simply waits again until a signal
  // arrives.
  while (sigwait(&signals, &sig) != 0) {
  }
  const uint64_t one = 1;
  // Writing to the eventfd tells the control loop to stop. The loop is joined before Stop(true)
  // because the channel uses the simulator's fleet, sender and accounts.
  [[maybe_unused]] ssize_t n = ::write(stopControl.get(), &one, sizeof one);
  control.join();
  sim.Stop(true);
  return 0;
}

}  // namespace quorvix::nassim

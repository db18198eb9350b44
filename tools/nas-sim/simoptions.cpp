// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/simoptions.h"

#include <charconv>

#include "tools/nas-sim/controlchannel.h"
#include "tools/nas-sim/fleetfile.h"

namespace quorvix::nassim {
namespace {

// The whole text must be consumed and the value lie in the inclusive range, so "5x", " 5" and "+5"
// fail, and a number beyond int fails through from_chars' out-of-range error.
bool ParseNumber(const std::string& text, int nMin, int nMax, int* pOut) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v < nMin || v > nMax)
    return false;
  *pOut = v;
  return true;
}

// Unlike the certificate code's Fail, pWhy is written without a null check, so callers must pass
// one.
bool Bad(std::string* pWhy, std::string text) {
  *pWhy = std::move(text);
  return false;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, T_SIM_CMDLINE* pOut, std::string* pWhy) {
  // Options fill a local copy and *pOut changes only on success, so a failed parse leaves the
  // caller's values as they were; an option given twice keeps its last value.
  T_SIM_CMDLINE c;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool bHasValue = false;
    // --name=value as well as --name value
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      bHasValue = true;
    }
    // The next argument is taken as the value even if it looks like an option: "--fleet --count"
    // makes the file --count.
    const auto takeValue = [&](const char* what) {
      if (bHasValue) return true;
      if (i + 1 >= args.size()) {
        *pWhy = arg + " needs " + what;
        return false;
      }
      value = args[++i];
      return true;
    };
    // A flag written with "=value" is refused with a message rather than ignoring the value.
    const auto noValue = [&] {
      if (bHasValue) *pWhy = arg + " takes no value";
      return !bHasValue;
    };
    // Help does not end parsing: later arguments are still checked, so "--help --bogus" fails with
    // the unknown option.
    if (arg == "-h" || arg == "--help") {
      if (!noValue()) return false;
      c.bHelp = true;
    } else if (arg == "--print-fleet") {
      if (!noValue()) return false;
      c.bPrintFleet = true;
    } else if (arg == "--no-portals") {
      if (!noValue()) return false;
      c.bPortals = false;
    } else if (arg == "--fleet") {
      if (!takeValue("a file")) return false;
      // Both --fleet= and an empty next argument arrive here as an empty value and are refused.
      if (value.empty()) return Bad(pWhy, "--fleet needs a file");
      c.strFleetFile = value;
    } else if (arg == "--count") {
      if (!takeValue("a number")) return false;
      // The upper bound comes from kMaxFleetSize, and the message quotes it, so the two cannot
      // disagree.
      if (!ParseNumber(value, 1, kMaxFleetSize, &c.nCount))
        return Bad(pWhy, "--count takes a number from 1 to " + std::to_string(kMaxFleetSize) + ", not '" +
                             value + "'");
    } else if (arg == "--interfaces") {
      if (!takeValue("a list of interface names")) return false;
      if (value.empty()) return Bad(pWhy, "--interfaces needs names (or * for every interface)");
      // The list is stored as given; its names, or *, are not checked here.
      c.interfaces = value;
    } else if (arg == "--wol-port") {
      int port = 0;
      if (!takeValue("a port")) return false;
      // 0 passes the range and means no listener, which the message states beside the 1 to 65535
      // of real ports.
      if (!ParseNumber(value, 0, 65535, &port))
        return Bad(pWhy, "--wol-port takes a port from 1 to 65535 (0: no listener), not '" + value + "'");
      c.wolPort = port;
    } else if (arg == "--portal-address") {
      uint32_t addr;
      if (!takeValue("an IPv4 address")) return false;
      if (!ParseIpv4(value, &addr) || addr == 0)
        return Bad(pWhy, "--portal-address takes a dotted IPv4 address, not '" + value + "'");
      c.strPortalAddress = value;
    } else if (arg == "--key-dir") {
      if (!takeValue("a directory")) return false;
      if (value.empty()) return Bad(pWhy, "--key-dir needs a directory");
      // Only emptiness is checked here; whether the directory exists or is private is not judged
      // at this point.
      c.strKeyDir = value;
    } else if (arg == "--step-table") {
      if (!takeValue("a file")) return false;
      if (value.empty()) return Bad(pWhy, "--step-table needs a file");
      c.strStepTable = value;
    } else if (arg == "--pace") {
      if (!takeValue("a number")) return false;
      // The rate is capped at ten million a second; 0 is accepted and turns pacing off.
      if (!ParseNumber(value, 0, 10000000, &c.nPace))
        return Bad(pWhy, "--pace takes packets per second (0: no limit), not '" + value + "'");
    } else {
      *pWhy = "unknown option '" + args[i] + "'";
      return false;
    }
  }
  // --count stores only values from 1 upward, so a positive count beside a fleet file is refused
  // in whichever order the two were given.
  if (c.nCount > 0 && !c.strFleetFile.empty()) return Bad(pWhy, "give either --fleet or --count, not both");
  *pOut = std::move(c);
  return true;
}

// The text is built in three parts: options, then the control commands, then the fleet-file format
// and firmware notes.
std::string SimHelpText() {
  std::string text =
      "Usage: nas-sim [options]\n"
      "\n"
      "A fleet of virtual NAS servers: each answers discovery requests (UDP 8888) with its\n"
      "announcement, carries out login checks, configuration changes, initialisations and power\n"
      "actions, wakes up on a Wake-on-LAN magic packet, and serves its web portal (http or https\n"
      "with a self-signed certificate).\n"
      "\n"
      "Options:\n"
      "  --fleet FILE          the servers, from a fleet file (below); default: the built-in demo\n"
      "                        fleet of six servers\n"
      "  --count N             N generated servers instead (1-10000), for scale runs\n"
      "  --interfaces LIST     the interfaces that may send and receive, comma-separated, or * for\n"
      "                        every interface; default: QUORVIX_INTERFACES, else lo\n"
      "  --wol-port N          the Wake-on-LAN port to listen on; default: QUORVIX_WOL_PORT, else 80\n"
      "                        (a port below 1024 needs privileges); 0: no listener\n"
      "  --portal-address A    where portals listen whose server has no portalAddress; default:\n"
      "                        127.0.0.2 and up, one address per server, as interfaces report it\n"
      "  --key-dir DIR         keep each https portal's key in DIR (made on first use, mode 600)\n"
      "                        and use it again on later runs, as a real server keeps its key:\n"
      "                        consoles pin portal keys; default: new keys in memory every start\n"
      "  --no-portals          no web portals (saves a thread per server in scale runs)\n"
      "  --pace N              at most N packets a second, so that a receiver with an ordinary\n"
      "                        socket buffer gets them all; 0: no limit (default 5000)\n"
      "  --step-table FILE     the scrambler's step table (64 numbers), as the servers to play use;\n"
      "                        default: the file QUORVIX_STEP_TABLE names, else the built-in one\n"
      "  --print-fleet         check and print the fleet as JSON, then exit\n"
      "  -h, --help            this text\n"
      "\n"
      "On start it prints one line per server on standard error, then \"ready ...\" on standard\n"
      "output. It runs until SIGINT or SIGTERM or the quit command; then every server that is up\n"
      "withdraws.\n"
      "\n"
      "Control commands, one per line on standard input, each answered on standard output with\n"
      "lines whose last starts with \"ok\" or \"error:\":\n";
  // The control channel supplies the command list, which lands between the option and fleet-file
  // sections.
  text += CControlChannel::CommandHelp();
  text +=
      "\n"
      "Fleet file: JSON (comments allowed) with \"servers\", an array of server objects, and\n"
      "optionally \"onlineAccounts\". Only hostId and name are required. Server members:\n"
      "  hostId              MAC address text, 02:51:56:00:00:01 (the server's identity)\n"
      "  name                server name, 1-32 bytes of UTF-8\n"
      "  model, firmware     texts of at most 15 bytes\n"
      "  serial, cpu, uptime texts of at most 31, 63, 63 bytes\n"
      "  memoryMB            number\n"
      "  initialized         false: a new server that offers the initialisation (default true)\n"
      "  https, portalPort   the portal's scheme and port (default http on 8080, https on 443)\n"
      "  portalAddress       the address its portal listens on (see --portal-address)\n"
      "  sleepSupport        true (default), false, or null (not reported)\n"
      "  linkAggregation     0 none, 1 LAN1+LAN2, 2 LAN3+LAN4, 3 both pairs bonded\n"
      "  interfaces          at most 7 of {name, kind: lan|lagg|third, number, mac, dhcp, address,\n"
      "                      netmask, gateway, link, bondingMode: 0-6}; default one LAN1 with link.\n"
      "                      Interfaces with link report the portal address as their address in use\n"
      "  dns                 up to two addresses;  gatewayInterface, gateway: the default route\n"
      "  timeZone            the server's zone key (\"Amsterdam\", \"CST6CDT\"; default \"GMT\")\n"
      "  dateFormat 0-8, timeFormat 0-1, ntp, ntpServer, ntpInterval 0-2, clockOffsetSeconds\n"
      "  disks               at most 16 of {slot, model, sizeMB, healthy}\n"
      "  volume              {raidLevel, disks: [slots]} or null; not announced\n"
      "  admin               {user, password}: the account of login checks, changes and the portal\n"
      "                      (default admin/admin; admin/tepok, the factory one, when not initialised)\n"
      "  portalUsers         further portal accounts [{user, password}]\n"
      "  language            the portal account's language code (default ENG)\n"
      "  behaviour           {answerDelayMs, silent, refuseChanges, refuseResult (default -1),\n"
      "                      blockedClients: [addresses] (login -266, changes refused),\n"
      "                      failInitAtStep: volume|account|network|datetime, withdrawOnShutdown\n"
      "                      (default true), bootMs (restart and wake-up pause, default 1500),\n"
      "                      initStepMs (default 500), failFirmwareUpdate, firmwareProgress:\n"
      "                      [progress of poll 1, 2, ...], portalDelayMs (before portal answers),\n"
      "                      onlineServiceDown (the portal's register.cgi cannot reach the online\n"
      "                      account service)}\n"
      "An online account: {email, password or passwordMd5, firstName, lastName, country, use,\n"
      "newsSubscribe, language}. Mistakes are reported as FILE: servers[2].interfaces[0].kind: ...\n"
      "\n"
      "Example:\n"
      "  {\n"
      "    \"servers\": [\n"
      "      {\"hostId\": \"02:51:56:00:00:01\", \"name\": \"Office\", \"model\": \"QX-420\",\n"
      "       \"portalPort\": 8080, \"admin\": {\"user\": \"admin\", \"password\": \"secret\"},\n"
      "       \"disks\": [{\"slot\": 0, \"model\": \"WD40EFRX\", \"sizeMB\": 3815447}]},\n"
      "      {\"hostId\": \"02:51:56:00:00:02\", \"name\": \"New\", \"initialized\": false,\n"
      "       \"portalPort\": 8081, \"behaviour\": {\"failInitAtStep\": \"network\"}}\n"
      "    ]\n"
      "  }\n"
      "\n"
      "Firmware images (settings/fwupload.cgi) start with the line \"HYVEX-IMAGE MODEL VERSION\"\n"
      "(MODEL * fits every model). Status 4: not an image, 12: another model, 13: the installed\n"
      "version, 10: an update is running. Each fwupdate.cgi poll adds 25 % until 100, after which\n"
      "the server restarts with the new version; with failFirmwareUpdate the second poll says 8.\n"
      "firmwareProgress replaces the quarters: [0, 0, 30, 30, 100] answers those values in turn\n"
      "(the last one repeats), restarting at 100.\n"
      "\n"
      "Environment: QUORVIX_INTERFACES, QUORVIX_WOL_PORT (see above), QUORVIX_TRACE (debug trace:\n"
      "stderr, syslog or a file path).\n";
  return text;
}

}  // namespace quorvix::nassim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/vantorixcli.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/clicommands.h"
#include "cli/pinnotice.h"
#include "cli/serverview.h"

namespace quorvix::cli {
namespace {

// The text --help prints below the commands; each number is a value of the exit-code enum in
// vantorixcli.h, and the share commands return 1 for a refused account and 7 for a failed mount,
// as listed here.
const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done (login accepted, change taken, request sent, update finished)\n"
    "  1  the server refused: login rejected, change refused, image refused, update failed, share\n"
    "     access denied, or the server cannot do it\n"
    "  2  bad command line: unknown command or option, bad value or address\n"
    "  3  the server has blocked this computer's address\n"
    "  4  the server (or its web portal) did not answer in time\n"
    "  5  the discovery service cannot be reached or started\n"
    "  6  no server (or more than one) matches HOST\n"
    "  7  the request could not be handed to the service, or a share could not be mounted\n"
    "  8  the server's https key is not the one seen before (see --forget-pin)\n";

}  // namespace

// Builds one CLI11 parser whose commands all write into the single T_OPTIONS o, rejects an unknown
// command word early, parses, then hands o to the Cmd function of the command that was parsed; the
// result is the process exit code.
int RunCli(int argc, char** argv) {
  // Called before any parsing, so it runs on every start, --help and bad command lines included.
  WarnWhenKeysAreNotRecorded();
  T_OPTIONS o;
  CLI::App app{
      "The command-line console of the NAS tools: finds the servers on the network through the discovery "
      "service (started when it is not running) and manages them.",
      kProgram};
  app.footer(kExitCodes);
  // Exactly one command: none or two make CLI11 throw a ParseError, which becomes kExitUsage
  // below.
  app.require_subcommand(1);
  // Options a command does not know are passed up to the main app, so --json is also accepted
  // after the command, as in "scan --json".
  app.fallthrough();
  app.add_flag("--json", o.bJson, "Print the result as JSON");

  CLI::App* scan = app.add_subcommand("scan", "Find the servers and list them");
  // When --timeout is not given, o.dTimeout keeps its value from T_OPTIONS; a given value outside
  // 0.5 to 3600 is a parse error.
  scan->add_option("--timeout", o.dTimeout, "Seconds to wait for the scan (default 10)")
      ->check(CLI::Range(0.5, 3600.0));

  const std::string hostHelp = "The server: its name, host id (MAC address) or an address of it";
  CLI::App* info =
      app.add_subcommand("info", "Show everything known of one server, interfaces and disks included");
  info->add_option("HOST", o.strHost, hostHelp)->required();

  // Captures o by reference, so every command that gets -u and --password-stdin binds them to the
  // same two fields; only one command is parsed per run, so they never compete.
  const auto credentials = [&](CLI::App* cmd) {
    cmd->add_option("-u,--user", o.strUser, "The server's user name (default admin)");
    cmd->add_flag("--password-stdin", o.bPasswordStdin,
                  "Read the password as a line of standard input instead of asking for it");
  };
  CLI::App* login = app.add_subcommand("login", "Check a user name and password with the server");
  login->add_option("HOST", o.strHost, hostHelp)->required();
  credentials(login);

  CLI::App* power = app.add_subcommand("power", "Restart a server, put it to sleep or shut it down");
  power->add_option("HOST", o.strHost, hostHelp)->required();
  power->add_option("ACTION", o.strAction, "restart, sleep or shutdown")
      ->required()
      ->check(CLI::IsMember({"restart", "sleep", "shutdown"}));
  credentials(power);
  power->add_flag("-y,--yes", o.bYes, "Do not ask for confirmation");

  CLI::App* wol =
      app.add_subcommand("wol", "Wake servers with Wake-on-LAN; they need not be found by a scan");
  // Takes one or more words; required means at least one MAC must be given.
  wol->add_option("MAC", o.vecMacs, "MAC addresses, such as 00:11:32:AB:CD:EF")->required();

  CLI::App* set = app.add_subcommand(
      "set",
      "Change settings of a server: name=NAME, password (asked for), dns1=ADDRESS, dns2=ADDRESS (empty: "
      "none), "
      "lagg=0|1|2|3 (no bonding, LAN 1 + LAN 2, LAN 3 + LAN 4, both), if.NAME.dhcp=yes|no, "
      "if.NAME.addr=ADDRESS, if.NAME.mask=MASK, if.NAME.gateway=ADDRESS (NAME as 'info' lists it, e.g. LAN2; "
      "an address makes it manual), if.NAME.bonding=round-robin|active-backup|xor|broadcast|802.3ad|tlb|alb, "
      "timezone=ZONE, date-format=YYYY/MM/DD..DD.MM.YYYY, time-format=12|24, ntp=HOST, "
      "ntp-frequency=daily|weekly|monthly, time=YYYY-MM-DDThh:mm:ss|now (manual clock). The change is sent "
      "as "
      "one request and waited for up to 60 s.");
  set->add_option("HOST", o.strHost, hostHelp)->required();
  // A vector option takes every remaining word, so all key=value pairs land in o.vecSettings in
  // command-line order.
  set->add_option("SETTING", o.vecSettings, "key=value pairs")->required();
  credentials(set);

  CLI::App* init = app.add_subcommand(
      "init",
      "Initialise a new server (set up at the factory's account): --one-click takes the volume from the "
      "server's disks (--storage) and the time settings from this computer; otherwise --raid and --disks "
      "build the volume and SETTINGs as for 'set' (name, dns1, dns2, ntp, timezone) go with it. The new "
      "administrator password is asked for (twice), or read from standard input with --password-stdin. Each "
      "step is printed as the server reports it.");
  init->add_option("HOST", o.strHost, hostHelp)->required();
  // Not required, unlike for 'set': the 1-click setup can run without any SETTING.
  init->add_option("SETTING", o.vecSettings, "key=value pairs, as for 'set' (custom setup)");
  init->add_flag("--one-click", o.bOneClick, "The 1-click setup");
  init->add_option(
      "--storage", o.strStorage,
      "With --one-click: capacity, protection or balanced (default: balanced with 2 or more disks, "
      "else capacity)");
  init->add_option("--name", o.strName, "The server's new name");
  init->add_option("--raid", o.strRaid,
                   "The volume's RAID level: single, jbod, raid0, raid1, raid5, raid6, raid10");
  init->add_option("--disks", o.strDisks, "The disks of the volume by number, as 'info' shows them: 1,2,3");
  // Added by hand rather than through credentials, so init has no -u option.
  init->add_flag("--password-stdin", o.bPasswordStdin,
                 "Read the new password as a line of standard input instead of asking for it");

  CLI::App* zones = app.add_subcommand("timezones", "List the time-zone names of 'set timezone='");

  // Attached only to firmware and account below; it pairs with exit code 8.
  const auto forgetPin = [&](CLI::App* cmd) {
    cmd->add_flag("--forget-pin", o.bForgetPin,
                  "Forget the https key remembered for the server's portal first (after its certificate was "
                  "renewed on purpose); the key it shows now is remembered");
  };
  CLI::App* firmware = app.add_subcommand(
      "firmware",
      "Update a server's firmware from an image file: uploads it to the server's web portal and follows the "
      "update; the server restarts when it is done");
  firmware->add_option("HOST", o.strHost, hostHelp)->required();
  firmware->add_option("FILE", o.strFile, "The firmware image (.img)")->required();
  credentials(firmware);
  firmware->add_flag("-y,--yes", o.bYes, "Do not ask for confirmation");
  forgetPin(firmware);

  CLI::App* account = app.add_subcommand(
      "account",
      "The maker's online account (QUORVIX ID), through the server's web portal. ACTION is one of: lists "
      "(the "
      "numbers of countries and uses), check EMAIL (is the address free), signin EMAIL, show EMAIL (the "
      "profile), register EMAIL (a new QUORVIX ID), update EMAIL (country, use, news), reset EMAIL (mail "
      "password-reset instructions). With --password-stdin "
      "the server's password is the first line and the account's the second.");
  account->add_option("HOST", o.strHost, hostHelp)->required();
  account->add_option("ACTION", o.strAction, "lists, check, signin, show, register, update or reset")
      ->required()
      ->check(CLI::IsMember({"lists", "check", "signin", "show", "register", "update", "reset"}));
  // Optional for the parser, since 'lists' takes no address; whether the other actions have one is
  // left to CmdAccount.
  account->add_option("EMAIL", o.strEmail, "The QUORVIX ID (an e-mail address)");
  credentials(account);
  forgetPin(account);
  account->add_option("--language", o.strLanguage,
                      "lists: the language of the texts (default: the account's)");
  account->add_option("--first-name", o.strFirstName, "register: the first name");
  account->add_option("--last-name", o.strLastName, "register: the last name");
  account->add_option("--country", o.nCountry, "register, update: the country's number from lists")
      ->check(CLI::Range(1, 10000));
  account->add_option("--use", o.nUse, "register, update: the use's number from lists")
      ->check(CLI::Range(1, 10000));
  // --news and --no-news write the same field, so the one given last wins; with neither, o.nNews
  // keeps its value from T_OPTIONS.
  account->add_flag_callback(
      "--news", [&] { o.nNews = 1; }, "register, update: receive news by e-mail");
  account->add_flag_callback(
      "--no-news", [&] { o.nNews = 0; }, "register, update: receive no news");

  CLI::App* shares = app.add_subcommand(
      "shares",
      "List a server's shared folders (plain file shares, over SMB) after its portal checked the account");
  shares->add_option("HOST", o.strHost, hostHelp)->required();
  credentials(shares);
  CLI::App* mount = app.add_subcommand("mount",
                                       "Mount a server's shared folder for the file manager (GVfs), as the "
                                       "desktop console's network drive wizard "
                                       "does");
  mount->add_option("HOST", o.strHost, hostHelp)->required();
  mount->add_option("SHARE", o.strShare, "The shared folder, as 'shares' lists it")->required();
  credentials(mount);
  mount->add_flag(
      "--remember", o.bRemember,
      "Keep the password in the desktop keyring and add a bookmark of the share to the file manager");

  // The first word that is not an option must name a command.
  for (int i = 1; i < argc; ++i) {
    // A word starting with '-' is an option and is skipped. For "vantorix-cli --json scna" the
    // first word left is "scna", which matches no command, so exit code 2 comes with our own
    // message rather than CLI11's.
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] == '-') continue;
    bool bKnown = false;
    // An empty filter returns every subcommand; the loop compares the word with each command's
    // name.
    for (const CLI::App* sub : app.get_subcommands({})) bKnown = bKnown || sub->get_name() == arg;
    if (!bKnown) {
      // The word comes from the user's command line, so it is made printable before it reaches the
      // terminal.
      std::fprintf(stderr, "%s: unknown command '%s'\nRun '%s --help' for the commands.\n", kProgram,
                   Printable(arg).c_str(), kProgram);
      return kExitUsage;
    }
    // Only the first non-option word is a command; later words are HOST, ACTION or values, which
    // CLI11 checks itself.
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // app.exit prints the help text and returns its exit code.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A ParseError whose exit code is 0 is not an error, so CLI11 prints it and returns 0; any
    // other is reported with the program name and turned into kExitUsage (2) instead of CLI11's
    // own code.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the commands.\n", kProgram, e.what(), kProgram);
    return kExitUsage;
  }

  // At most one command is parsed because of require_subcommand(1), so the order of these tests
  // does not choose between commands.
  if (scan->parsed()) return CmdScan(o);
  if (info->parsed()) return CmdInfo(o);
  if (login->parsed()) return CmdLogin(o);
  if (power->parsed()) return CmdPower(o);
  if (wol->parsed()) return CmdWol(o);
  if (set->parsed()) return CmdSet(o);
  if (zones->parsed()) return CmdTimeZones(o);
  if (init->parsed()) return CmdInit(o);
  if (firmware->parsed()) return CmdFirmware(o);
  if (account->parsed()) return CmdAccount(o);
  if (shares->parsed()) return CmdShares(o);
  if (mount->parsed()) return CmdMount(o);
  // Reached only if no command reports parsed(); the run then counts as a bad command line.
  return kExitUsage;
}

}  // namespace quorvix::cli

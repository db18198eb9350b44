// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/qvpacket/qvpacketcli.h"

#include <json/json.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "tools/qvpacket/hextext.h"
#include "tools/qvpacket/packetjson.h"

namespace quorvix::qvpacket {

namespace {

// Exit code for every refusal: no arguments, too many arguments, an unknown command, a refused
// step table, bad hex or JSON, and packets that fail validation, unscrambling, parsing or
// building.
constexpr int kExitBadInput = 2;

// Sent to out with exit 0 for --help, -h or help, and to err with exit 2 when no command is given.
constexpr const char* kUsage =
    "usage: qvpacket COMMAND [INPUT]\n"
    "\n"
    "Decodes, encodes and scrambles discovery packets. INPUT is read from standard input when\n"
    "it is not given as an argument.\n"
    "\n"
    "commands:\n"
    "  decode [HEX]      packet in hex (plain or scrambled) -> JSON of its header and of every\n"
    "                    T_NAS_INFO field that is set\n"
    "  encode [JSON]     JSON of T_NAS_INFO fields (the members decode writes; decode's whole\n"
    "                    output is accepted too) -> hex of the plain packet\n"
    "  scramble [HEX]    plain packet -> scrambled and sealed packet, in hex\n"
    "  unscramble [HEX]  scrambled packet -> plain packet, in hex\n"
    "  steptable         the 64 entries of the scrambler's step table, one per line\n"
    "  --help            this text\n"
    "\n"
    "QUORVIX_STEP_TABLE names a file with another step table (64 numbers) to scramble and\n"
    "unscramble with; a table that cannot serve is refused (exit 2).\n"
    "Bad hex, bad JSON or a packet that fails validation: one line on standard error, exit 2.\n";

// Writes one prefixed line to err and returns the bad-input code, so callers can end with "return
// Fail(...)".
int Fail(std::ostream& err, const std::string& text) {
  err << "qvpacket: " << text << '\n';
  return kExitBadInput;
}

// args[0] is the command, so args[1] is the input when it is given; otherwise all of standard
// input is read up to end of file.
std::string Input(const std::vector<std::string>& args, std::istream& in) {
  if (args.size() >= 2) return args[1];
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A packet read from hex, in a buffer with room for the free-space marker after 2048 bytes.
struct PacketBytes {
  uint8_t buf[kPacketMaxSize + 4] = {};
  // Length reported by CheckDatagram; only this many bytes are copied in and later written out.
  int nLength = 0;
};

// Hex is limited to kPacketMaxSize bytes, then validated; on failure *pExit gets the exit code and
// nothing is copied. When CheckDatagram refuses, the size checks come first so PacketLength is
// read only from bytes that hold a whole header, and the message names the more specific cause
// before falling back to the protocol error text.
bool ReadPacket(const std::string& text, PacketBytes* p, std::ostream& err, int* pExit) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!FromHex(text, kPacketMaxSize, &bytes, &why)) {
    *pExit = Fail(err, why);
    return false;
  }
  const int rc = CheckDatagram(bytes.data(), bytes.size(), &p->nLength);
  if (rc < 0) {
    if (bytes.size() < size_t(kPacketHeaderSize)) {
      *pExit =
          Fail(err, "not a packet: " + std::to_string(bytes.size()) + " bytes are shorter than a header");
    } else if (size_t(PacketLength(bytes.data())) > bytes.size()) {
      *pExit = Fail(err, "not a packet: its length field says " + std::to_string(PacketLength(bytes.data())) +
                             " bytes, " + std::to_string(bytes.size()) + " given");
    } else {
      *pExit = Fail(err, std::string("not a packet: ") + ProtocolErrorText(rc));
    }
    return false;
  }
  // Bytes after nLength stay zero from the buffer's initialiser.
  std::memcpy(p->buf, bytes.data(), size_t(p->nLength));
  return true;
}

// Multi-byte header fields are read big-endian; the key is four 32-bit words, emitted as an array.
Json::Value HeaderJson(const uint8_t* p) {
  Json::Value h(Json::objectValue);
  h["length"] = PacketLength(p);
  h["mode"] = p[kPktOffMode];
  h["command"] = p[kPktOffCommand];
  h["flags"] = p[kPktOffFlags];
  h["sequence"] = p[kPktOffSequence];
  h["checksum"] = p[kPktOffChecksum];
  h["seed"] = Json::UInt(LoadBe32(p + kPktOffSeed));
  for (int i = 0; i < 4; ++i) h["key"][i] = Json::UInt(LoadBe32(p + kPktOffKey + 4 * i));
  return h;
}

// The header is taken before UnscramblePacket works on p.buf in place, and ParsePacket then reads
// that same buffer.
int Decode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  PacketBytes p;
  int nExit = 0;
  if (!ReadPacket(Input(args, in), &p, err, &nExit)) return nExit;
  Json::Value doc(Json::objectValue);
  doc["header"] = HeaderJson(p.buf);  // as it arrived, seed and key included
  const int rc = UnscramblePacket(p.buf);
  if (rc < 0) return Fail(err, std::string("cannot unscramble: ") + ProtocolErrorText(rc));
  T_NAS_INFO info;
  // A negative result is an error code; otherwise it is the record count, reported as "records".
  const int nRecords = ParsePacket(&info, p.buf);
  if (nRecords < 0) return Fail(err, std::string("cannot parse: ") + ProtocolErrorText(nRecords));
  doc["records"] = nRecords;
  // The plain packet lets InfoToJson tell which fields whose value can be 0 were actually sent.
  doc["info"] = InfoToJson(info, p.buf);
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  w["emitUTF8"] = true;
  out << Json::writeString(w, doc) << '\n';
  return 0;
}

int Encode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string text = Input(args, in);
  Json::CharReaderBuilder b;
  // jsoncpp's strict mode refuses comments, duplicate keys and any text after the value.
  Json::CharReaderBuilder::strictMode(&b.settings_);
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value doc;
  std::string errs;
  if (!reader->parse(text.data(), text.data() + text.size(), &doc, &errs)) {
    // Keeps jsoncpp's first two message lines, with newlines turned into spaces, so the error
    // stays on one line; with fewer newlines the whole text is kept.
    const size_t nl = errs.find('\n', errs.find('\n') + 1);
    std::string first = errs.substr(0, nl);
    for (char& c : first)
      if (c == '\n') c = ' ';
    return Fail(err, "bad JSON: " + first);
  }
  // decode's whole output is accepted: its record is the "info" member.
  const Json::Value& fields = doc.isObject() && doc.isMember("info") ? doc["info"] : doc;
  T_NAS_INFO info;
  std::string why;
  if (!JsonToInfo(fields, &info, &why)) return Fail(err, "bad JSON: " + why);
  // JsonToInfo checks types and ranges; these two checks add the command range and the request
  // rule.
  if (info.byCommand > 5) return Fail(err, "bad JSON: member 'byCommand' must be 0 to 5");
  if (info.byCommand == kNasCmdRequest && info.dwUpdateMask == 0)
    return Fail(err, "bad JSON: a request (byCommand 3) needs a nonzero 'dwUpdateMask'");
  // The output is the plain packet; running scramble on it gives the scrambled form.
  OwnedPacket packet;
  const int rc = BuildPacket(packet.addr(), 512, &info);
  if (rc < 0) return Fail(err, std::string("cannot build the packet: ") + ProtocolErrorText(rc));
  out << ToHex(packet.get(), size_t(packet.length())) << '\n';
  return 0;
}

// One routine for both directions; only a successful scramble is followed by sealing, and the
// result keeps the input's validated length.
int Scramble(bool bScramble, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  PacketBytes p;
  int nExit = 0;
  if (!ReadPacket(Input(args, in), &p, err, &nExit)) return nExit;
  int rc = bScramble ? ScramblePacket(p.buf) : UnscramblePacket(p.buf);
  // Sealed as a sender does, so the result passes validation anywhere.
  if (rc == 0 && bScramble) rc = SealPacket(p.buf);
  if (rc < 0)
    return Fail(err,
                std::string(bScramble ? "cannot scramble: " : "cannot unscramble: ") + ProtocolErrorText(rc));
  out << ToHex(p.buf, size_t(p.nLength)) << '\n';
  return 0;
}

}  // namespace

// Help is checked before the argument count, so "help x" still prints the usage. The step table is
// loaded before every other command, so a refused table fails decode and encode as well.
int RunQvpacket(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kExitBadInput;
  }
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << kUsage;
    return 0;
  }
  if (args.size() > 2) return Fail(err, "too many arguments (see qvpacket --help)");
  std::string why;
  if (UseStepTable("", &why) != QV_OK) return Fail(err, why);
  if (cmd == "decode") return Decode(args, in, out, err);
  if (cmd == "encode") return Encode(args, in, out, err);
  if (cmd == "scramble") return Scramble(true, args, in, out, err);
  if (cmd == "unscramble") return Scramble(false, args, in, out, err);
  if (cmd == "steptable") {
    // Prints the active table, which is the one QUORVIX_STEP_TABLE names when it is set.
    if (args.size() > 1) return Fail(err, "steptable takes no input");
    for (uint32_t v : ActiveStepTable()) out << v << '\n';
    return 0;
  }
  return Fail(err, "unknown command '" + cmd + "' (see qvpacket --help)");
}

}  // namespace quorvix::qvpacket

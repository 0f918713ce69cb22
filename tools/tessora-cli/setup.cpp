// setup get|set: read a configuration section (printed as NAME=VALUE lines) or
// write NAME=VALUE pairs to it.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CliSession.h"
#include "Commands.h"
#include "link/CameraCommands.h"
#include "link/KeyValue.h"
#include "link/LinkEngine.h"
#include "link/LinkMessages.h"

namespace cli {

namespace {

struct Section {
  const char* name;
  unsigned getReply;  // window message of the GET reply
  unsigned setReply;  // window message of the SET reply, 0 when the camera's answer produces none
};

const Section kSections[] = {
    {"NETWORK", WM_SETUP_NETWORK_GET, WM_SETUP_NETWORK_SET}, {"DDNS", WM_SETUP_DDNS_GET, WM_SETUP_DDNS_SET},
    {"USER", WM_SETUP_USER_GET, WM_SETUP_USER_SET},          {"VIDEO", WM_SETUP_VIDEO_GET, WM_SETUP_VIDEO_SET},
    {"AUDIO", WM_SETUP_AUDIO_GET, 0},                        {"MDALARM", WM_SETUP_MDALARM_GET, WM_SETUP_MDALARM_SET},
    {"MAINTENANCE", WM_SETUP_MAINTENANCE_GET, 0},            {"ADVANCE", WM_SETUP_ADVANCE_GET, 0},
};

// Every key a section has, and how the camera keeps its value: numbers are
// read as 0 when they are anything else, so such a value is refused before
// anything is sent; texts (names, addresses, "dhcp", ...) go as given. A key
// the section does not have is refused: the camera would ignore it and the
// change would be lost without a word.
enum class KeyKind { kText, kNumber, kSigned };  // kSigned: may be below 0

struct SectionKey {
  const char* section;
  const char* key;
  KeyKind kind;
};

constexpr KeyKind T = KeyKind::kText, N = KeyKind::kNumber, S = KeyKind::kSigned;

const SectionKey kSectionKeys[] = {
    {"NETWORK", "IP_TYPE", T},        {"NETWORK", "ID", T},              {"NETWORK", "PW", T},
    {"NETWORK", "IP_ADDR", T},        {"NETWORK", "SUBNET_MASK", T},     {"NETWORK", "GATEWAY", T},
    {"NETWORK", "DNS_TYPE", T},       {"NETWORK", "DNS1", T},            {"NETWORK", "DNS2", T},
    {"NETWORK", "ALIAS", T},          {"NETWORK", "STANDALONE", N},      {"NETWORK", "HTTP_CHG", N},
    {"NETWORK", "HTTP_PORT", N},      {"NETWORK", "CTL_CHG", N},         {"NETWORK", "CTL_PORT", N},
    {"DDNS", "DDNS_ENABLE", N},       {"DDNS", "DDNS_TYPE", N},          {"DDNS", "DDNS_SERVER", T},
    {"DDNS", "DDNS_HOST", T},         {"DDNS", "DDNS_ID", T},            {"DDNS", "DDNS_PW", T},
    {"USER", "ALLOW_MAX", N},         {"VIDEO", "RES", N},               {"VIDEO", "VCODEC", N},
    {"VIDEO", "QUALITY", N},          {"VIDEO", "BRIGHT", N},            {"VIDEO", "CONTRAST", N},
    {"VIDEO", "NIGHT_MODE", N},       {"VIDEO", "WIDTH", N},             {"VIDEO", "HEIGHT", N},
    {"VIDEO", "DISPLAY_OSD_TIME", N}, {"VIDEO", "TIMEZONE", N},          {"VIDEO", "DISPLAY_OSD_NAME", N},
    {"VIDEO", "OSD_NAME", T},         {"VIDEO", "OSD_COLOR", N},         {"AUDIO", "ALLOW_MIC", N},
    {"MDALARM", "SENSIBILITY", N},    {"MDALARM", "MOTION_TYPE", T},     {"MDALARM", "FTP_SERVER", T},
    {"MDALARM", "FTP_DIR", T},        {"MDALARM", "FTP_PORT", N},        {"MDALARM", "FTP_ID", T},
    {"MDALARM", "FTP_PW", T},         {"MDALARM", "SMTP_SERVER", T},     {"MDALARM", "SMTP_PORT", N},
    {"MDALARM", "AUTH_ENABLE", N},    {"MDALARM", "SMTP_ID", T},         {"MDALARM", "SMTP_PW", T},
    {"MDALARM", "SEND_MAIL", T},      {"MDALARM", "RECV_MAIL", T},       {"ADVANCE", "FPS", N},
    {"ADVANCE", "TYPE", N},           {"ADVANCE", "HSYNC", S},           {"ADVANCE", "VSYNC", S},
    {"ADVANCE", "ID", N},             {"ADVANCE", "PROTOCOL", N},        {"ADVANCE", "SPEED", S},
    {"ADVANCE", "IO_ENABLE", N},      {"ADVANCE", "SENSOR_SETUP", N},
};

bool SameKey(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// A whole decimal number as the camera writes one ("%d"): digits, a leading
// "-" only when |negative|, within 32 bits.
bool IsNumber(const std::string& text, bool negative) {
  std::size_t at = negative && !text.empty() && text[0] == '-' ? 1 : 0;
  if (at == text.size() || text.size() - at > 10) return false;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return value <= 2147483647LL + (text[0] == '-' ? 1 : 0);
}

// The section's keys, for an error message.
std::string KeysOf(const char* section) {
  std::string keys;
  for (const SectionKey& k : kSectionKeys) {
    if (std::strcmp(k.section, section) != 0) continue;
    if (!keys.empty()) keys += ", ";
    keys += k.key;
  }
  return keys.empty() ? std::string("none: it cannot be written") : keys;
}

// Refuses (printed) a key the section does not have, and a value a number
// key cannot take.
bool CheckPair(const char* section, const std::string& key, const std::string& value) {
  for (const SectionKey& k : kSectionKeys) {
    if (std::strcmp(k.section, section) != 0 || !SameKey(key, k.key)) continue;
    if (k.kind == KeyKind::kText || IsNumber(value, k.kind == KeyKind::kSigned)) return true;
    std::fprintf(stderr, "error: %s takes a whole number%s, not '%s'\n", k.key,
                 k.kind == KeyKind::kSigned ? "" : " of 0 or more", Shown(value).c_str());
    return false;
  }
  std::fprintf(stderr, "error: %s has no key '%s' (keys: %s)\n", section, Shown(key).c_str(), KeysOf(section).c_str());
  return false;
}

}  // namespace

int RunSetup(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv, kSignInOptions);
  if (!CheckArguments(args, args.positional.size())) return kBadArguments;
  if (args.positional.size() < 2 || (args.positional[0] != "get" && args.positional[0] != "set")) {
    std::fprintf(stderr, "error: usage: setup get|set SECTION HOST[:PORT] -u ID [-p PW] [NAME=VALUE ...]\n");
    return kBadArguments;
  }
  const bool set = args.positional[0] == "set";
  const Section* section = nullptr;
  for (const auto& s : kSections) {
    if (args.positional[1] == s.name) section = &s;
  }
  if (section == nullptr) {
    std::fprintf(stderr, "error: unknown section '%s' (NETWORK, DDNS, USER, VIDEO, AUDIO, MDALARM, MAINTENANCE, "
                         "ADVANCE)\n", Shown(args.positional[1]).c_str());
    return kBadArguments;
  }
  Target target;
  if (!ReadTarget(args, 2, &target)) return kBadArguments;
  std::string var;
  for (std::size_t i = 3; i < args.positional.size(); ++i) {
    const std::string& pair = args.positional[i];
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos || pair.find_first_of(";#\n") != std::string::npos) {
      std::fprintf(stderr, "error: '%s' is not NAME=VALUE\n", Shown(pair).c_str());
      return kBadArguments;
    }
    if (!CheckPair(section->name, pair.substr(0, equals), pair.substr(equals + 1))) return kBadArguments;
    var += pair + ";";
  }
  if (set && var.empty()) {
    std::fprintf(stderr, "error: setup set needs NAME=VALUE pairs\n");
    return kBadArguments;
  }
  if (!set && !var.empty()) {
    std::fprintf(stderr, "error: setup get takes no NAME=VALUE pairs\n");
    return kBadArguments;
  }

  Session session;
  if (const int signedIn = session.SignIn(target); signedIn != kOk) return signedIn;
  // This tool is every setup page of its slot at once.
  SetupReplyTargets& targets = GetSetupReplyTargets(Session::kSlot);
  for (int page = 0; page < kSetupPageCount; ++page) targets.Entry(static_cast<SetupPage>(page)).Set(&session.window());
  const int sent =
      SendSetupPageRequest(Session::kSlot, section->name, set ? "SET" : "GET", set ? var.c_str() : nullptr);
  if (sent != kSendOk) {
    std::fprintf(stderr, "error: sending the request failed: %s\n", SendFailureText(sent));
    return kFailed;
  }
  const unsigned wanted = set ? section->setReply : section->getReply;
  if (wanted == 0) {
    std::printf("sent (the camera's answer to this request is not reported)\n");
    return kOk;
  }
  Message reply;
  if (!session.window().Wait({wanted, WM_SETUP_REFUSED, WM_CONTROL_CLOSED}, 5000, &reply)) {
    std::fprintf(stderr, "error: the camera did not answer\n");
    return kFailed;
  }
  if (reply.message == WM_SETUP_REFUSED) {
    std::fprintf(stderr, "error: the camera refused the request\n");
    return kFailed;
  }
  if (reply.message != wanted) {
    std::fprintf(stderr, "error: the camera closed the connection\n");
    return kFailed;
  }
  if (set) {
    std::printf("done\n");
    return kOk;
  }
  KeyValueList pairs;
  ParseKeyValues(reply.text.data(), &pairs, kVarDelimiters);
  for (int i = 0; i < pairs.Count(); ++i) std::printf("%s=%s\n", pairs.At(i).key, pairs.At(i).value);
  return kOk;
}

}  // namespace cli

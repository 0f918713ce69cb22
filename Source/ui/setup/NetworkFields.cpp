/*
 * Turns the camera's NETWORK and DDNS GET replies into typed structs, checks what the network
 * page's controls show, and builds the SET pairs for both sections. Each reader copies the VAR
 * text into a zeroed fixed buffer, parses it in place into a key-value list and looks up each key.
 * CheckNetwork returns at the first failing check, so the page shows one error and focuses one
 * field. The pair builders send "0" for every value that does not apply, and NetworkSetPairs
 * expects CheckNetwork to have passed.
 */
#include "setup/NetworkFields.h"

#include <cstring>

#include "base/base.h"
#include "link/KeyValue.h"

NetworkReply ReadNetworkReply(const char* var) {
  // The text is parsed in place: a copy of at most the VAR buffer's length.
  char text[kVarBufferSize] = {};
  // The zeroed buffer and the copy of at most size - 1 bytes keep the text terminated; a longer
  // reply is cut. A null var leaves the text empty, so every key reads as missing.
  if (var != nullptr) std::strncpy(text, var, sizeof text - 1);
  KeyValueList list;
  ParseKeyValues(text, &list, kVarDelimiters);

  NetworkReply reply;
  const char* type = FindValue(&list, "IP_TYPE");
  // Only the exact strings select PPPoE or DHCP; any other value, a missing IP_TYPE included,
  // falls to static.
  if (ValueIs(type, "pppoe")) {
    reply.address = AddressMode::kPppoe;
  } else if (ValueIs(type, "dhcp")) {
    reply.address = AddressMode::kDhcp;
  } else {
    reply.address = AddressMode::kStatic;
  }
  // Only the exact value "auto" gives automatic DNS; a missing DNS_TYPE counts as manual.
  reply.autoDns = ValueIs(FindValue(&list, "DNS_TYPE"), "auto");
  reply.id = FindValue(&list, "ID");
  reply.pw = FindValue(&list, "PW");
  reply.ip = FindValue(&list, "IP_ADDR");
  reply.mask = FindValue(&list, "SUBNET_MASK");
  reply.gateway = FindValue(&list, "GATEWAY");
  reply.dns1 = FindValue(&list, "DNS1");
  reply.dns2 = FindValue(&list, "DNS2");
  // Any non-zero leading number counts as changed.
  reply.httpChanged = ValueToInt(FindValue(&list, "HTTP_CHG")) != 0;
  reply.httpPort = ValueToInt(FindValue(&list, "HTTP_PORT"));
  reply.controlChanged = ValueToInt(FindValue(&list, "CTL_CHG")) != 0;
  reply.controlPort = ValueToInt(FindValue(&list, "CTL_PORT"));
  return reply;
}

int PortNumber(const std::string& text) { return ParsePort(text.c_str()); }

namespace {

bool IsAddress(const std::string& text) { return IsDottedAddress(text.c_str()) != 0; }

// One typed address: empty, then not an address.
NetworkCheck CheckAddress(const std::string& text, int emptyError, int invalidError, NetworkField field) {
  // Emptiness is tested before the form, so a blank field gets the "missing" message rather than
  // the "invalid" one.
  if (text.empty()) return {emptyError, field};
  if (!IsAddress(text)) return {invalidError, field};
  return {};
}

bool PortInRange(int port) { return port >= kLowestPort && port <= kHighestPort; }

}  // namespace

NetworkCheck CheckNetwork(const NetworkControls& shown) {
  switch (shown.address) {
    case AddressMode::kPppoe:
      // The id is checked before the password, so when both are empty the id field gets the focus.
      if (shown.id.empty()) return {20054, NetworkField::kId};
      if (shown.pw.empty()) return {20055, NetworkField::kPw};
      break;
    case AddressMode::kDhcp:
      break;
    case AddressMode::kStatic: {
      const struct {
        const std::string& text;
        int empty, invalid;
        NetworkField field;
      } rows[] = {{shown.ip, 20056, 20060, NetworkField::kIp},
                  {shown.mask, 20057, 20061, NetworkField::kMask},
                  {shown.gateway, 20058, 20062, NetworkField::kGateway}};
      for (const auto& row : rows) {
        const NetworkCheck check = CheckAddress(row.text, row.empty, row.invalid, row.field);
        if (check.error != 0) return check;
      }
      break;
    }
  }
  if (shown.manualDns) {
    // Both servers must be given before either is judged.
    if (shown.dns1.empty()) return {20059, NetworkField::kDns1};
    if (shown.dns2.empty()) return {20059, NetworkField::kDns2};
    if (!IsAddress(shown.dns1)) return {20063, NetworkField::kDns1};
    if (!IsAddress(shown.dns2)) return {20063, NetworkField::kDns2};
  }
  // Both ports are parsed even when unchanged, because the equality check below compares them
  // either way.
  const int http = PortNumber(shown.httpPort);
  const int control = PortNumber(shown.controlPort);
  // An unchanged port skips the range check, so an unchanged web port of 80 passes although it
  // lies below 1024.
  if (shown.httpChanged && !PortInRange(http)) return {20068, NetworkField::kHttpPort};
  if (shown.controlChanged && !PortInRange(control)) return {20068, NetworkField::kCtlPort};
  // The control port's field gets the focus, unless it is closed (the port
  // unchanged): then the web port's, the one that can be changed.
  if (http == control) return {20067, shown.controlChanged ? NetworkField::kCtlPort : NetworkField::kHttpPort};
  return {};
}

SetupPairs NetworkSetPairs(const NetworkControls& shown) {
  const bool pppoe = shown.address == AddressMode::kPppoe;
  const bool fixed = shown.address == AddressMode::kStatic;
  // Any mode that is neither PPPoE nor static is sent as "dhcp".
  const char* type = pppoe ? "pppoe" : fixed ? "static" : "dhcp";
  // With DHCP chosen, for instance, ID, PW, IP_ADDR, SUBNET_MASK and GATEWAY all go as "0",
  // whatever the controls hold.
  auto when = [](bool applies, const std::string& text) -> std::string_view {
    return applies ? std::string_view(text) : std::string_view("0");
  };
  SetupPairs pairs;
  pairs.Add("IP_TYPE", type)
      .Add("ID", when(pppoe, shown.id))
      .Add("PW", when(pppoe, shown.pw))
      .Add("IP_ADDR", when(fixed, shown.ip))
      .Add("SUBNET_MASK", when(fixed, shown.mask))
      .Add("GATEWAY", when(fixed, shown.gateway))
      .Add("DNS_TYPE", shown.manualDns ? "manual" : "auto")
      .Add("DNS1", when(shown.manualDns, shown.dns1))
      .Add("DNS2", when(shown.manualDns, shown.dns2))
      .Add("ALIAS", "0")
      .Add("STANDALONE", 1)
      .Add("HTTP_CHG", shown.httpChanged ? 1 : 0)
      .Add("HTTP_PORT", PortNumber(shown.httpPort))
      .Add("CTL_CHG", shown.controlChanged ? 1 : 0)
      .Add("CTL_PORT", PortNumber(shown.controlPort));
  return pairs;
}

DdnsReply ReadDdnsReply(const char* var) {
  char text[kVarBufferSize] = {};
  if (var != nullptr) std::strncpy(text, var, sizeof text - 1);
  // The camera ends this reply with a line break that is no part of the
  // last value.
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = '\0';
  KeyValueList list;
  // This section is split with "=" and ";" rather than kVarDelimiters.
  ParseKeyValues(text, &list, "=;");

  DdnsReply reply;
  reply.enabled = ValueToInt(FindValue(&list, "DDNS_ENABLE")) != 0;
  reply.service = ValueToInt(FindValue(&list, "DDNS_TYPE"));
  auto read = [&list](const char* key, DdnsReply::Text& out) {
    const char* value = FindValue(&list, key);
    out.has = !ValueIs(value, "0");
    if (out.has) out.value = value;
  };
  read("DDNS_SERVER", reply.server);
  read("DDNS_HOST", reply.host);
  read("DDNS_ID", reply.id);
  read("DDNS_PW", reply.pw);
  return reply;
}

SetupPairs DdnsSetPairs(const DdnsValues& values) {
  auto text = [](const std::string& value) -> std::string_view {
    // An empty text goes as "0", the value ReadDdnsReply treats as not set.
    return value.empty() ? std::string_view("0") : std::string_view(value);
  };
  SetupPairs pairs;
  pairs.Add("DDNS_ENABLE", values.enabled ? 1 : 0)
      .Add("DDNS_TYPE", values.service)
      .Add("DDNS_SERVER", text(values.server))
      .Add("DDNS_HOST", text(values.host))
      .Add("DDNS_ID", text(values.id))
      .Add("DDNS_PW", text(values.pw));
  return pairs;
}

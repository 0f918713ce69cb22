// The field logic of the camera's network page, without widgets: reading the
// NETWORK reply, the checks Save makes (in their order, each with its error
// message and the field that gets the focus) and the NETWORK SET pairs built
// from what the controls show.
#pragma once

#include <string>

#include "link/SetupText.h"

// How the camera gets its address.
enum class AddressMode { kPppoe, kDhcp, kStatic };

// The fields a check can point at.
enum class NetworkField { kNone, kId, kPw, kIp, kMask, kGateway, kDns1, kDns2, kHttpPort, kCtlPort };

// Lengths of the typed fields, in characters.
inline constexpr int kPppoeTextMax = 31;
inline constexpr int kAddressTextMax = 15;
inline constexpr int kPortTextMax = 7;
// What an unchanged port field shows.
inline constexpr int kDefaultHttpPort = 80;
inline constexpr int kDefaultControlPort = 9090;
// The ports a changed port may take.
inline constexpr int kLowestPort = 1024;
inline constexpr int kHighestPort = 65535;

// The NETWORK section as a GET reply carries it (a missing key reads as
// "0", numbers as their leading decimal digits). Texts are UTF-8.
struct NetworkReply {
  AddressMode address = AddressMode::kStatic;
  bool autoDns = false;  // DNS_TYPE is "auto"
  std::string id, pw;
  std::string ip, mask, gateway, dns1, dns2;
  bool httpChanged = false;
  int httpPort = 0;
  bool controlChanged = false;
  int controlPort = 0;
};

// What the page's controls show when Save is pressed (texts UTF-8, cut to
// their field lengths by the page).
struct NetworkControls {
  AddressMode address = AddressMode::kDhcp;
  bool manualDns = false;
  std::string id, pw;
  std::string ip, mask, gateway, dns1, dns2;
  bool httpChanged = false;
  std::string httpPort;
  bool controlChanged = false;
  std::string controlPort;
};

// The outcome of the checks: error 0 when every check passed; otherwise the
// message to show and the field to focus.
struct NetworkCheck {
  int error = 0;
  NetworkField focus = NetworkField::kNone;
};

// The reply's VAR text read with the section's delimiters. IP_TYPE "pppoe"
// and "dhcp" (exact) are the first two modes; any other value is static.
NetworkReply ReadNetworkReply(const char* var);

// The checks in Save's order: the address mode's fields, the DNS servers
// when typed by hand, then the ports (a changed port must lie in 1024 to
// 65535; the two ports must differ whether changed or not, the control
// port's field focused unless it is closed).
NetworkCheck CheckNetwork(const NetworkControls& shown);

// The number in a port field, 0 when it is not a port (empty, above 65535).
int PortNumber(const std::string& text);

// The NETWORK SET pairs in the camera's order: IP_TYPE, ID, PW, IP_ADDR,
// SUBNET_MASK, GATEWAY, DNS_TYPE, DNS1, DNS2, ALIAS, STANDALONE, HTTP_CHG,
// HTTP_PORT, CTL_CHG, CTL_PORT. A value that does not apply to the chosen
// modes is sent as "0". Call after CheckNetwork passed.
SetupPairs NetworkSetPairs(const NetworkControls& shown);

// The DDNS section: whether the camera registers its address with a dynamic
// DNS service, which one, and the account there.
inline constexpr int kDdnsServiceCount = 3;
inline constexpr int kDdnsTextMax = 31;
// The service whose host name and account are typed ("dyndns").
inline constexpr int kDdnsServiceWithAccount = 1;

struct DdnsValues {
  bool enabled = false;
  int service = 0;
  std::string server, host, id, pw;  // UTF-8
};

// A DDNS GET reply. Trailing CR and LF of the text are dropped before it is
// read with "=" and ";". A text field whose value is exactly "0" (or that
// is missing) is not set (has() false): the field keeps what it showed.
struct DdnsReply {
  bool enabled = false;
  int service = 0;  // as sent; only 0 to 2 select a service
  struct Text {
    bool has = false;
    std::string value;
  } server, host, id, pw;
};
DdnsReply ReadDdnsReply(const char* var);

// The DDNS SET pairs in the camera's order: DDNS_ENABLE, DDNS_TYPE,
// DDNS_SERVER, DDNS_HOST, DDNS_ID, DDNS_PW (an empty text as "0").
SetupPairs DdnsSetPairs(const DdnsValues& values);

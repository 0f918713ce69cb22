/*
 * Converts the motion page's form to and from the camera's key=value text. ReadReply copies the
 * reply, parses it and fills the form, treating the value "0" as unset. Check applies the rules of
 * the chosen action only and returns the first failure. SetPairs writes every key whatever the
 * action, splitting each server field into host and port and sending "0" for empty texts. Enabled
 * and ActionName map fields and actions to their groups and names.
 */
#include "setup/MotionFields.h"

#include <algorithm>
#include <cstring>

#include "link/KeyValue.h"
#include "setup/VideoSetupFields.h"

namespace {

// The longest server field text the split looks at.
constexpr std::size_t kServerSplitMax = 259;

int Max(MotionText t) { return kMotionTextMax[static_cast<std::size_t>(t)]; }

// A text value of the reply into its field, unless the camera left it unset.
void Take(const KeyValueList& list, const char* key, MotionText t, MotionForm* form) {
  const char* value = FindValue(&list, key);
  // A value of "0" means the camera left the field unset, so the form keeps its current text.
  if (ValueIs(value, "0")) return;
  (*form)[t] = Utf8Prefix(value, Max(t));
}

// A server and its port as the field shows them.
void TakeServer(const KeyValueList& list, const char* serverKey, const char* portKey, const char* defaultPort,
                MotionText t, MotionForm* form) {
  const char* server = FindValue(&list, serverKey);
  if (ValueIs(server, "0")) return;
  const char* port = FindValue(&list, portKey);
  std::string shown = server;
  // For example, server "host1" with its default port shows "host1", while port 2121 on a
  // different default shows "host1:2121".
  if (!ValueIs(port, defaultPort)) shown += std::string(":") + port;
  (*form)[t] = Utf8Prefix(shown, Max(t));
}

// An empty text is sent as "0", the same value Take reads back as unset.
std::string OrZero(std::string text) { return text.empty() ? std::string("0") : text; }

}  // namespace

void MotionFields::ReadReply(const char* var, MotionForm* form) {
  char buffer[kVarBufferSize];
  buffer[0] = '\0';
  if (var != nullptr) {
    std::strncpy(buffer, var, kVarBufferSize - 1);  // valid only during the message
    buffer[kVarBufferSize - 1] = '\0';
  }
  KeyValueList list;
  ParseKeyValues(buffer, &list, kVarDelimiters);

  // Sensitivity is forced into the range 0 to kSensitivityMax.
  form->sensitivity = std::clamp(ValueToInt(FindValue(&list, "SENSIBILITY")), 0, kSensitivityMax);
  TakeServer(list, "FTP_SERVER", "FTP_PORT", kFtpDefaultPort, MotionText::kFtpServer, form);
  Take(list, "FTP_DIR", MotionText::kFtpDir, form);
  Take(list, "FTP_ID", MotionText::kFtpId, form);
  Take(list, "FTP_PW", MotionText::kFtpPw, form);
  TakeServer(list, "SMTP_SERVER", "SMTP_PORT", kSmtpDefaultPort, MotionText::kSmtpServer, form);
  form->auth = ValueToInt(FindValue(&list, "AUTH_ENABLE")) != 0;
  Take(list, "SMTP_ID", MotionText::kSmtpId, form);
  Take(list, "SMTP_PW", MotionText::kSmtpPw, form);
  Take(list, "SEND_MAIL", MotionText::kSendMail, form);
  Take(list, "RECV_MAIL", MotionText::kRecvMail, form);

  const char* type = FindValue(&list, "MOTION_TYPE");
  // Anything other than "ftp" or "smtp", including "notuse", reads as no action.
  if (ValueIs(type, "ftp")) {
    form->action = MotionAction::kFtp;
  } else if (ValueIs(type, "smtp")) {
    form->action = MotionAction::kSmtp;
  } else {
    form->action = MotionAction::kNone;
  }
}

bool MotionFields::IsMailAddress(std::string_view text) {
  int parts = 0;
  std::size_t at = 0;
  // Counts the runs of characters between '@' signs: "a@b" and "a@@b" have two, so they pass,
  // while "@ab" and "ab@" have one, so they fail.
  while (at < text.size()) {
    while (at < text.size() && text[at] == '@') ++at;
    if (at == text.size()) break;
    ++parts;
    while (at < text.size() && text[at] != '@') ++at;
  }
  return parts >= 2;
}

MotionCheck MotionFields::Check(const MotionForm& form) {
  struct Rule {
    MotionText field;
    int emptyError;
    int formError;  // 0: any text will do
  };
  static constexpr Rule kFtpRules[] = {
      {MotionText::kFtpServer, 20152, 0},
      {MotionText::kFtpDir, 20174, 0},
      {MotionText::kFtpId, 20153, 0},
      {MotionText::kFtpPw, 20154, 0},
  };
  static constexpr Rule kSmtpRules[] = {
      {MotionText::kSmtpServer, 20155, 0},
      {MotionText::kSmtpId, 20156, 0},
      {MotionText::kSmtpPw, 20157, 0},
      {MotionText::kSendMail, 20158, 20170},
      {MotionText::kRecvMail, 20159, 20171},
  };
  auto run = [&form](const auto& rules) -> MotionCheck {
    for (const Rule& rule : rules) {
      const bool login = rule.field == MotionText::kSmtpId || rule.field == MotionText::kSmtpPw;
      if (login && !form.auth) continue;  // no login without authentication
      const std::string& text = form[rule.field];
      // Rules are checked in table order, so the first empty or malformed field is the one
      // reported.
      if (text.empty()) return {rule.emptyError, rule.field};
      // Only the two mail address fields have a format rule.
      if (rule.formError != 0 && !IsMailAddress(text)) return {rule.formError, rule.field};
    }
    return {};
  };
  switch (form.action) {
    case MotionAction::kFtp: return run(kFtpRules);
    case MotionAction::kSmtp: return run(kSmtpRules);
    case MotionAction::kNone: break;
  }
  // With no action chosen, nothing is checked.
  return {};
}

ServerParts MotionFields::SplitServer(std::string_view field, const char* defaultPort) {
  field = field.substr(0, kServerSplitMax);
  const std::size_t scheme = field.find("://");
  if (scheme != std::string_view::npos) field.remove_prefix(scheme + 3);
  ServerParts parts;
  const std::size_t colon = field.find(':');
  parts.host = std::string(field.substr(0, colon));
  if (colon != std::string_view::npos) {
    const std::string_view rest = field.substr(colon + 1);
    parts.port = std::string(rest.substr(0, rest.find(':')));
  }
  if (parts.port.empty()) parts.port = defaultPort;
  return parts;
}

SetupPairs MotionFields::SetPairs(const MotionForm& form) {
  auto server = [&form](MotionText t, const char* defaultPort) {
    const std::string& field = form[t];
    // An empty server field sends "0" for both the host and the port.
    if (field.empty()) return ServerParts{"0", "0"};
    ServerParts parts = SplitServer(field, defaultPort);
    // A field such as ":2121" has an empty host, which is sent as "0".
    if (parts.host.empty()) parts.host = "0";
    return parts;
  };
  const ServerParts ftp = server(MotionText::kFtpServer, kFtpDefaultPort);
  const ServerParts smtp = server(MotionText::kSmtpServer, kSmtpDefaultPort);
  // Each text lives to the end of the statement that adds it.
  auto text = [&form](MotionText t) { return OrZero(Utf8Prefix(form[t], Max(t))); };
  SetupPairs pairs;
  // All keys are sent for every action, so the fields of the action not chosen are sent too.
  pairs.Add("SENSIBILITY", std::clamp(form.sensitivity, 0, kSensitivityMax))
      .Add("MOTION_TYPE", std::string_view(ActionName(form.action)))
      .Add("FTP_SERVER", std::string_view(ftp.host))
      .Add("FTP_DIR", text(MotionText::kFtpDir))
      .Add("FTP_PORT", std::string_view(ftp.port))
      .Add("FTP_ID", text(MotionText::kFtpId))
      .Add("FTP_PW", text(MotionText::kFtpPw))
      .Add("SMTP_SERVER", std::string_view(smtp.host))
      .Add("SMTP_PORT", std::string_view(smtp.port))
      .Add("AUTH_ENABLE", form.auth ? 1 : 0)
      .Add("SMTP_ID", text(MotionText::kSmtpId))
      .Add("SMTP_PW", text(MotionText::kSmtpPw))
      .Add("SEND_MAIL", text(MotionText::kSendMail))
      .Add("RECV_MAIL", text(MotionText::kRecvMail));
  return pairs;
}

bool MotionFields::Enabled(const MotionForm& form, MotionText t) {
  switch (t) {
    case MotionText::kFtpServer:
    case MotionText::kFtpDir:
    case MotionText::kFtpId:
    case MotionText::kFtpPw: return FtpEnabled(form);
    case MotionText::kSmtpId:
    case MotionText::kSmtpPw: return SmtpLoginEnabled(form);
    case MotionText::kSmtpServer:
    case MotionText::kSendMail:
    case MotionText::kRecvMail: return SmtpEnabled(form);
  }
  // Reached only by values outside the listed fields.
  return false;
}

const char* MotionFields::ActionName(MotionAction action) {
  switch (action) {
    case MotionAction::kFtp: return "ftp";
    case MotionAction::kSmtp: return "smtp";
    case MotionAction::kNone: break;
  }
  // kNone, and any value not listed, is sent as "notuse", which ReadReply reads back as kNone.
  return "notuse";
}

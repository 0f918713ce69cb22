// The field logic of the camera's motion alarm page, without widgets: the
// MDALARM reply read into what the page shows, the checks Save makes before
// it writes, the server fields split into host and port, and the MDALARM
// SET pairs.
//
// Texts are UTF-8 (the camera's text format here). The camera's section:
// the motion sensitivity and what the camera does on motion: nothing,
// pictures to an FTP server, or e-mail through an SMTP server.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "link/SetupText.h"

// What the camera does when it detects motion.
enum class MotionAction { kNone, kFtp, kSmtp };

// The page's typed fields, in the order the section carries them.
enum class MotionText : int {
  kFtpServer,
  kFtpDir,
  kFtpId,
  kFtpPw,
  kSmtpServer,
  kSmtpId,
  kSmtpPw,
  kSendMail,
  kRecvMail,
};
inline constexpr int kMotionTextCount = 9;

// The longest text of each field, in characters (by MotionText).
inline constexpr std::array<int, kMotionTextCount> kMotionTextMax{63, 15, 31, 31, 63, 31, 31, 63, 63};

inline constexpr int kSensitivityMax = 11;
inline constexpr int kSensitivityInitial = 4;

// What the page shows: the reply is read into it and Save sends it.
struct MotionForm {
  int sensitivity = kSensitivityInitial;
  MotionAction action = MotionAction::kNone;
  bool auth = true;  // the SMTP server asks for an id and a password
  std::array<std::string, kMotionTextCount> texts;

  std::string& operator[](MotionText t) { return texts[static_cast<std::size_t>(t)]; }
  const std::string& operator[](MotionText t) const { return texts[static_cast<std::size_t>(t)]; }
};

// The first check Save failed: the error box's string id and the field to
// give the focus. errorId 0 when every check passed.
struct MotionCheck {
  int errorId = 0;
  MotionText field = MotionText::kFtpServer;
};

// A server field's parts: the host ("" when none) and the port (the
// default when the field gives none).
struct ServerParts {
  std::string host;
  std::string port;
};

class MotionFields {
 public:
  static constexpr const char* kFtpDefaultPort = "21";
  static constexpr const char* kSmtpDefaultPort = "25";

  // Reads an MDALARM GET reply's VAR text into |form|. A text the camera
  // sends as "0" (or does not send) is not set: that field keeps what it
  // shows. The sensitivity (clamped), the authentication and the action are
  // always taken; a missing one reads as 0. A server is shown alone when its
  // port is the default, else as "host:port".
  static void ReadReply(const char* var, MotionForm* form);

  // The checks of the chosen action, in order: FTP server, directory, id,
  // password; or SMTP server, id and password (only with authentication),
  // sender (empty, then its form), recipient (the same).
  static MotionCheck Check(const MotionForm& form);

  // Whether |text| is text, at sign, text: split at at signs (a run of them
  // is one separator, leading ones skipped) it gives two non-empty parts or
  // more.
  static bool IsMailAddress(std::string_view text);

  // Splits a server field: what follows the first "://" when it holds one;
  // the host before the first ":", the port up to the next ":" or the end.
  // No port (or an empty one) gives |defaultPort|.
  static ServerParts SplitServer(std::string_view field, const char* defaultPort);

  // The MDALARM SET pairs in the camera's order. An empty text is sent as
  // "0", an empty server field as server "0" and port "0". A text holding a
  // separator leaves the pairs refused.
  static SetupPairs SetPairs(const MotionForm& form);

  // Which fields the action lets the person edit.
  static bool FtpEnabled(const MotionForm& form) { return form.action == MotionAction::kFtp; }
  static bool SmtpEnabled(const MotionForm& form) { return form.action == MotionAction::kSmtp; }
  static bool SmtpLoginEnabled(const MotionForm& form) { return SmtpEnabled(form) && form.auth; }
  static bool Enabled(const MotionForm& form, MotionText t);

  static const char* ActionName(MotionAction action);
};

// The field logic of the camera setup window's user page, without widgets:
// the camera's USER (viewer limit) and PASSWD (account list) sections as the
// page shows them, the checks of a typed account, the request texts, and the
// account changes sent and not yet answered.
//
// The camera answers the requests of one connection in the order they were
// sent, so the changes waiting for an answer form a queue: each answer (an
// acknowledgement or a refusal) is for the oldest one. A row is added,
// renamed or removed only when the camera acknowledges its change; after a
// refusal the page reads the whole list again.
//
// Passwords are never kept here: they go into the request text and nowhere
// else. UI thread (owned by the page).
#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "link/SetupText.h"

// Account groups as the camera numbers them.
inline constexpr int kGroupAdmins = 0;
inline constexpr int kGroupPowers = 1;
inline constexpr int kGroupUsers = 2;

// Accounts a camera holds at most, the administrator included.
inline constexpr int kMaxAccounts = 10;
// Typed IDs and passwords: 4 to 31 characters.
inline constexpr int kAccountTextMin = 4;
inline constexpr int kAccountTextMax = 31;

struct UserAccount {
  std::string id;  // as the camera sent it (UTF-8)
  int group = kGroupUsers;
  bool operator==(const UserAccount&) const = default;
};

// What an add or an administrator change typed in a popup fails on first;
// kOk when it may be sent.
struct AccountCheck {
  int messageId = 0;     // the error to show; 0 when the text passed
  bool clearId = false;  // empty the ID field
  bool clearPasswords = false;  // empty the password and its confirmation
  bool ok() const { return messageId == 0; }
};

class UserFields {
 public:
  struct Change {
    enum class Kind { kAdd, kModify, kDelete };
    Kind kind = Kind::kAdd;
    std::string id;     // the account added, deleted, or the old administrator ID
    std::string newId;  // kModify: the administrator's new ID
    int group = kGroupUsers;
  };

  // The group column's text: "Admins", "Powers", "Users", "" for others.
  static const char* GroupText(int group);

  // The checks of the popups, in their order: ID empty (20072), password
  // empty (20073), ID length (20074, clears the ID), password length (20075,
  // clears both passwords), confirmation differing (20076, clears both).
  // Lengths count characters.
  static AccountCheck CheckAccount(const QString& id, const QString& password, const QString& confirm);

  // Request texts (VAR lines) of the account changes.
  static std::string AddText(const std::string& id, int group, const std::string& password);
  static std::string ModifyText(const std::string& oldId, const std::string& newId, const std::string& password);
  static std::string DeleteText(const std::string& id) { return id; }

  // USER GET answer: the viewer limit (ALLOW_MAX, "0" when missing).
  void ReadUserReply(const char* var);
  int cameraLimit() const { return cameraLimit_; }
  // The limit Save writes for the typed field: the typed number, or, when
  // the field is empty or holds 0 (no viewer at all could sign in, the
  // administrator included), the camera's own value. 0 when there is
  // nothing to write (no positive value typed nor read from the camera).
  int LimitToSend(const QString& typed) const;
  // The USER SET pairs for |limit|.
  static SetupPairs LimitPairs(int limit);

  // PASSWD GET answer: rebuilds the list from records of three tokens (ID,
  // group, a third the page does not show) split at '=', ';' and LF. A
  // record without its group token ends the reading; an answer holding no
  // whole record leaves the list as it was (returns false).
  bool ReadPasswdReply(const char* var);
  const std::vector<UserAccount>& accounts() const { return accounts_; }

  // Whether an add of |id| may be sent: 20078 when the ID is listed or an
  // add of it waits for its answer (exact, case-sensitive comparison),
  // 20079 when the list and the adds waiting would pass kMaxAccounts; 0 ok.
  int CheckAdd(const std::string& id) const;
  // Whether the administrator may be renamed to |newId|: 20078 when another
  // listed account has it; 0 ok.
  int CheckModify(const std::string& oldId, const std::string& newId) const;
  // Whether a delete of |id| already waits for its answer.
  bool DeletePending(const std::string& id) const;

  // A change that went out; the camera's answer to it is awaited.
  void Sent(Change change) { pending_.push_back(std::move(change)); }
  const std::deque<Change>& pending() const { return pending_; }
  // The camera acknowledged a change of |kind|: applies the oldest waiting
  // change to the list. False when the oldest is of another kind, or none
  // waits: the page no longer knows what the list holds and reads it again
  // (the waiting changes are forgotten).
  bool Acknowledged(Change::Kind kind);
  // The camera refused the oldest waiting change (it is dropped; the list
  // is read again).
  void Refused();

 private:
  int Find(const std::string& id) const;

  std::vector<UserAccount> accounts_;
  std::deque<Change> pending_;
  int cameraLimit_ = 0;
};

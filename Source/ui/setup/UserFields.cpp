/*
 * Implements the user page's field logic: parsing the USER and PASSWD answers, checking typed
 * accounts, building request texts, and tracking sent account changes in a FIFO. Sent pushes a
 * change and each camera answer consumes the front: Acknowledged applies it to accounts_ and
 * Refused drops it. CheckAdd counts waiting adds, so several adds sent before any answer cannot
 * pass kMaxAccounts.
 */
#include "setup/UserFields.h"

#include <algorithm>
#include <cstring>

#include "base/base.h"
#include "link/KeyValue.h"

namespace {

// The tokens of a list answer: split at any of '=', ';' and LF, empty
// tokens skipped (at most kVarBufferSize - 1 characters are read).
std::vector<std::string> Tokens(const char* var) {
  // For "a=0=x;b=2=y" this yields a, 0, x, b, 2, y; a run such as "==" adds no empty token.
  std::vector<std::string> tokens;
  if (var == nullptr) return tokens;
  const std::size_t length = ::strnlen(var, kVarBufferSize - 1);
  std::string token;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::strchr(kVarDelimiters, var[i]) != nullptr) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token.push_back(var[i]);
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

}  // namespace

const char* UserFields::GroupText(int group) {
  switch (group) {
    case kGroupAdmins: return "Admins";
    case kGroupPowers: return "Powers";
    case kGroupUsers: return "Users";
    default: return "";
  }
}

AccountCheck UserFields::CheckAccount(const QString& id, const QString& password, const QString& confirm) {
  auto outside = [](const QString& text) {
    return text.size() < kAccountTextMin || text.size() > kAccountTextMax;
  };
  // Emptiness is checked before length, so an empty ID reports 20072 rather than 20074, and an ID
  // error wins over any password error.
  if (id.isEmpty()) return {20072, false, false};
  if (password.isEmpty()) return {20073, false, false};
  if (outside(id)) return {20074, true, false};
  if (outside(password)) return {20075, false, true};
  if (password != confirm) return {20076, false, true};
  return {};
}

std::string UserFields::AddText(const std::string& id, int group, const std::string& password) {
  return id + "=" + std::to_string(group) + "=" + password;
}

std::string UserFields::ModifyText(const std::string& oldId, const std::string& newId, const std::string& password) {
  // The group is always kGroupAdmins: "admin", "root", "pw" gives "admin=root=0=pw".
  return oldId + "=" + newId + "=" + std::to_string(kGroupAdmins) + "=" + password;
}

void UserFields::ReadUserReply(const char* var) {
  // Zeroed and filled with at most kVarBufferSize - 1 bytes, so the copy stays NUL-terminated for
  // ParseKeyValues.
  char buffer[kVarBufferSize] = {};
  if (var != nullptr) std::strncpy(buffer, var, kVarBufferSize - 1);
  KeyValueList list;
  ParseKeyValues(buffer, &list, kVarDelimiters);
  cameraLimit_ = ValueToInt(FindValue(&list, "ALLOW_MAX"));
}

int UserFields::LimitToSend(const QString& typed) const {
  // Surrounding spaces are trimmed. Typed "0" with cameraLimit_ 5 gives 5, and typed "7" gives 7
  // whatever the camera holds.
  const int value = ValueToInt(typed.trimmed().toLatin1().constData());
  if (value > 0) return value;
  return cameraLimit_ > 0 ? cameraLimit_ : 0;
}

SetupPairs UserFields::LimitPairs(int limit) { return SetupPairs().Add("ALLOW_MAX", limit); }

bool UserFields::ReadPasswdReply(const char* var) {
  const std::vector<std::string> tokens = Tokens(var);
  std::vector<UserAccount> read;
  // Records of three; the last may lack its third token.
  for (std::size_t at = 0; at + 1 < tokens.size(); at += 3) {
    read.push_back({tokens[at], ValueToInt(tokens[at + 1].c_str())});
  }
  if (read.empty()) {
    LogMessage("%s:%d (tokens=%d)\r\n", LOGPOS, static_cast<int>(tokens.size()));
    return false;
  }
  accounts_ = std::move(read);
  return true;
}

int UserFields::Find(const std::string& id) const {
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    if (accounts_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

int UserFields::CheckAdd(const std::string& id) const {
  int adds = 0;
  bool waiting = false;
  for (const Change& c : pending_) {
    if (c.kind != Change::Kind::kAdd) continue;
    ++adds;
    waiting = waiting || c.id == id;
  }
  // Waiting adds count toward the limit: 8 listed plus 2 waiting reaches 10, so a further add gets
  // 20079.
  if (Find(id) >= 0 || waiting) return 20078;
  if (static_cast<int>(accounts_.size()) + adds >= kMaxAccounts) return 20079;
  return 0;
}

int UserFields::CheckModify(const std::string& oldId, const std::string& newId) const {
  // Keeping the same ID passes, so a password-only change is never reported as a duplicate.
  return newId != oldId && Find(newId) >= 0 ? 20078 : 0;
}

bool UserFields::DeletePending(const std::string& id) const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [&](const Change& c) { return c.kind == Change::Kind::kDelete && c.id == id; });
}

bool UserFields::Acknowledged(Change::Kind kind) {
  // A mismatched answer means the queue no longer lines up with the camera's answers. All waiting
  // changes are therefore dropped rather than applied to the wrong row.
  if (pending_.empty() || pending_.front().kind != kind) {
    LogMessage("%s:%d (kind=%d waiting=%d)\r\n", LOGPOS, static_cast<int>(kind), static_cast<int>(pending_.size()));
    pending_.clear();
    return false;
  }
  const Change c = std::move(pending_.front());
  pending_.pop_front();
  switch (c.kind) {
    case Change::Kind::kAdd:
      accounts_.push_back({c.id, c.group});
      break;
    case Change::Kind::kModify: {
      // The administrator's row goes to the top with its new ID.
      const int old = Find(c.id);
      if (old >= 0) accounts_.erase(accounts_.begin() + old);
      accounts_.insert(accounts_.begin(), {c.newId, kGroupAdmins});
      break;
    }
    case Change::Kind::kDelete: {
      const int row = Find(c.id);
      if (row >= 0) accounts_.erase(accounts_.begin() + row);
      break;
    }
  }
  return true;
}

void UserFields::Refused() {
  // A refusal with nothing waiting is ignored.
  if (!pending_.empty()) pending_.pop_front();
}

// The camera setup windows' link without a camera: records every request the
// pages send (in order), answers with |result|, and hands the pages the
// replies a camera would make (Reply), through the targets they registered.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/WindowTarget.h"
#include "setup/SetupLink.h"

class FakeSetupLink : public SetupLink {
 public:
  struct Request {
    std::string section, method, var;  // var "" when the request has none
    bool hasVar = false;
    std::string Line() const { return section + " " + method + (hasVar ? " " + var : ""); }
  };

  int result = 1;  // what every request answers (1 sent)
  bool connected = true;
  std::vector<Request> requests;
  std::string updateUrl;  // the last UPDATE_START's server
  int updateStarts = 0;

  int Request(int slot, const char* section, const char* method, const char* var) override {
    lastSlot = slot;
    requests.push_back({section, method, var != nullptr ? var : "", var != nullptr});
    return result;
  }
  int StartUpdate(int slot, const char* url) override {
    lastSlot = slot;
    ++updateStarts;
    updateUrl = url;
    requests.push_back({"MAINTENANCE", "UPDATE_START", std::string("UPDATE_SERVER#") + url, true});
    return result;
  }
  void Register(int slot, SetupPage page, WindowTarget* target) override { targets[{slot, page}] = target; }
  void Unregister(int slot, SetupPage page, WindowTarget* target) override {
    auto it = targets.find({slot, page});
    if (it != targets.end() && it->second == target) targets.erase(it);
  }
  bool Connected(int) override { return connected; }

  WindowTarget* Target(int slot, SetupPage page) const {
    auto it = targets.find({slot, page});
    return it == targets.end() ? nullptr : it->second;
  }
  // The camera's answer with |text| (a VAR text or, for 1145/1148, the
  // RSP), sent to the page registered for |page|; false when none is.
  bool Reply(int slot, SetupPage page, unsigned message, const std::string& text) {
    WindowTarget* target = Target(slot, page);
    if (target == nullptr) return false;
    target->Send(message, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    return true;
  }
  // A posted message with a number (the update progress codes).
  bool Post(int slot, SetupPage page, unsigned message, std::intptr_t lParam) {
    WindowTarget* target = Target(slot, page);
    if (target == nullptr) return false;
    target->Post(message, 0, lParam);
    return true;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& r : requests) lines.push_back(r.Line());
    return lines;
  }

  int lastSlot = -1;
  std::map<std::pair<int, SetupPage>, WindowTarget*> targets;
};

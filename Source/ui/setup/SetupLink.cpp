/*
 * Binds the SetupLink interface to the live link. Requests and update starts go straight to the
 * link's senders. Registering and unregistering use the slot's per-page reply targets, and an
 * invalid slot makes both do nothing.
 */
#include "setup/SetupLink.h"

#include "link/CameraCommands.h"
#include "link/ControlChannel.h"
#include "link/LinkEngine.h"

namespace {

class LiveSetupLinkImpl : public SetupLink {
 public:
  int Request(int slot, const char* section, const char* method, const char* var) override {
    return SendSetupPageRequest(slot, section, method, var);
  }
  int StartUpdate(int slot, const char* url) override { return SendUpdateStart(slot, url); }
  void Register(int slot, SetupPage page, WindowTarget* target) override {
    if (IsValidSlot(slot)) GetSetupReplyTargets(slot).Entry(page).Set(target);
  }
  void Unregister(int slot, SetupPage page, WindowTarget* target) override {
    if (IsValidSlot(slot)) GetSetupReplyTargets(slot).Entry(page).Clear(target);
  }
  bool Connected(int slot) override {
    // A valid slot counts as connected only while its control status reads exactly 6. Any other
    // status counts as not connected.
    return IsValidSlot(slot) && LinkSlot(slot).control.status.load() == 6;
  }
};

}  // namespace

SetupLink& LiveSetupLink() {
  static LiveSetupLinkImpl link;
  return link;
}

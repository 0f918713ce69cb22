#include "pane/PaneMaintenance.h"

#include "StringTable.h"
#include "link/LinkMessages.h"
#include "pane/PaneContext.h"
#include "pane/PaneLink.h"
#include "MessageRouter.h"
#include "pane/PaneConstants.h"

void PaneMaintenance::Register(MessageRouter& router) {
  router.Register(WM_CAMERA_KEY, [this](WindowMessageEvent&) { pane_.Box(20042, kBoxNotice, false); });
  router.Register(WM_SETUP_NETWORK_SET, [this](WindowMessageEvent&) {
    pane_.Box(20069, kBoxNotice, true);
    pane_.Link().SendSetupRequest(pane_.Slot(), "NETWORK", "RESTART", nullptr);
  });
  router.Register(WM_SETUP_MDALARM_CONNECT, [this](WindowMessageEvent&) { pane_.Box(20172, kBoxError, false); });
  router.Register(WM_UPDATE_PROGRESS, [this](WindowMessageEvent& m) { OnUpdateProgress(m.lParam); });
  router.Register(WM_UPDATE_FAILED, [this](WindowMessageEvent&) { pane_.PostCommand(kCmdLogOut); });
  // A change of the camera's settings it refused is told: the setup window
  // closed when the change was sent, so nothing else would say it was not
  // made. A refused reading only leaves the page as it was.
  router.Register(WM_SETUP_REFUSED, [this](WindowMessageEvent& m) {
    if (m.lParam != 1) return;
    constexpr std::uintptr_t kSections = sizeof kSetupSectionNames / sizeof kSetupSectionNames[0];
    const char* section = m.wParam > 0 && m.wParam < kSections ? kSetupSectionNames[m.wParam] : "SETUP";
    pane_.Box(0, kBoxError, false, QString::fromUtf8(UiString(UiText::kSetupRefused)).arg(QLatin1String(section)));
  });
}

void PaneMaintenance::OnUpdateProgress(std::intptr_t code) {
  if (code == 405) updateInProgress_.store(1);
  if (code == 411) pane_.PostCommand(kCmdLogOut);
}

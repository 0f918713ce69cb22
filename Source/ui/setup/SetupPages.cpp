#include "setup/SetupPages.h"

#include "link/LinkMessages.h"
#include "setup/MFormSetupReadOnly.h"

MFormBase* CreateNetworkPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kNetwork, "NETWORK", WM_SETUP_NETWORK_GET,
                                QStringLiteral("Network Setup"));
}

MFormBase* CreateUserPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kUser, "USER", WM_SETUP_USER_GET,
                                QStringLiteral("User Setup"));
}

MFormBase* CreateVideoPage(QWidget* parent, SetupLink& link, int slot, int) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kVideoAudio, "VIDEO", WM_SETUP_VIDEO_GET,
                                QStringLiteral("Video Setup"));
}

MFormBase* CreateMotionPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kMdalarm, "MDALARM", WM_SETUP_MDALARM_GET,
                                QStringLiteral("Motion Detect Setup"));
}

MFormBase* CreateMaintenancePage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kMaintenance, "MAINTENANCE",
                                WM_SETUP_MAINTENANCE_GET, QStringLiteral("Maintenance"));
}

#include "setup/SetupPages.h"

#include "link/LinkMessages.h"
#include "setup/MFormSetupAV.h"
#include "setup/MFormSetupMD.h"
#include "setup/MFormSetupMaintenance.h"
#include "setup/MFormSetupReadOnly.h"

MFormBase* CreateNetworkPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kNetwork, "NETWORK", WM_SETUP_NETWORK_GET,
                                QStringLiteral("Network Setup"));
}

MFormBase* CreateUserPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupReadOnly(parent, link, slot, SetupPage::kUser, "USER", WM_SETUP_USER_GET,
                                QStringLiteral("User Setup"));
}

MFormBase* CreateVideoPage(QWidget* parent, SetupLink& link, int slot, int model) {
  return new MFormSetupAV(parent, link, slot, model);
}

MFormBase* CreateMotionPage(QWidget* parent, SetupLink& link, int slot) { return new MFormSetupMD(parent, link, slot); }

MFormBase* CreateMaintenancePage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupMaintenance(parent, link, slot);
}

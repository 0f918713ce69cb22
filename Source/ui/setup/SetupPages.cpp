/*
 * Factory functions for the five setup pages. Each builds its page with new, passing the parent
 * widget, the link and the pane's slot. Only the video page also takes the camera model.
 */
#include "setup/SetupPages.h"

#include "setup/MFormSetupAV.h"
#include "setup/MFormSetupMD.h"
#include "setup/MFormSetupMaintenance.h"
#include "setup/MFormSetupNetwork.h"
#include "setup/MFormSetupUser.h"

MFormBase* CreateNetworkPage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupNetwork(parent, link, slot);
}

MFormBase* CreateUserPage(QWidget* parent, SetupLink& link, int slot) { return new MFormSetupUser(parent, link, slot); }

MFormBase* CreateVideoPage(QWidget* parent, SetupLink& link, int slot, int model) {
  return new MFormSetupAV(parent, link, slot, model);
}

MFormBase* CreateMotionPage(QWidget* parent, SetupLink& link, int slot) { return new MFormSetupMD(parent, link, slot); }

MFormBase* CreateMaintenancePage(QWidget* parent, SetupLink& link, int slot) {
  return new MFormSetupMaintenance(parent, link, slot);
}

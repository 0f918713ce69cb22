// The five pages of the camera setup window, made in one place so the window
// does not depend on each page's own header.
#pragma once

#include "setup/SetupLink.h"

class MFormBase;
class QWidget;

MFormBase* CreateNetworkPage(QWidget* parent, SetupLink& link, int slot);
MFormBase* CreateUserPage(QWidget* parent, SetupLink& link, int slot);
MFormBase* CreateVideoPage(QWidget* parent, SetupLink& link, int slot, int model);
MFormBase* CreateMotionPage(QWidget* parent, SetupLink& link, int slot);
MFormBase* CreateMaintenancePage(QWidget* parent, SetupLink& link, int slot);

// The pages of the viewer setup window, made in one place so the window does
// not depend on each page's own header. Each page's file defines its maker.
#pragma once

#include "prefs/PrefsPage.h"

PrefsPage* CreateGeneralPage(QWidget* parent, const PrefsContext& context);
PrefsPage* CreateCameraListPage(QWidget* parent, const PrefsContext& context);
PrefsPage* CreateReservationPage(QWidget* parent, const PrefsContext& context);

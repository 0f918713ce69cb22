// The viewer setup window's "CameraList" page.
#include "prefs/MFormSetupCameraList.h"
#include "prefs/PrefsPages.h"

PrefsPage* CreateCameraListPage(QWidget* parent, const PrefsContext& context) {
  return new MFormSetupCameraList(parent, context);
}

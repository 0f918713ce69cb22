// Stands in for the CameraList page until it is built: an empty page that saves
// nothing.
#include "prefs/PrefsPages.h"

namespace {
class EmptyCameraListPage : public PrefsPage {
 public:
  explicit EmptyCameraListPage(QWidget* parent) : PrefsPage(parent) {}
  void Load() override {}
  int Save() override { return 1; }
};
}  // namespace

PrefsPage* CreateCameraListPage(QWidget* parent, const PrefsContext&) { return new EmptyCameraListPage(parent); }

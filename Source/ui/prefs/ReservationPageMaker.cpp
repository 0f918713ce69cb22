// Stands in for the Reservation page until it is built: an empty page that saves
// nothing.
#include "prefs/PrefsPages.h"

namespace {
class EmptyReservationPage : public PrefsPage {
 public:
  explicit EmptyReservationPage(QWidget* parent) : PrefsPage(parent) {}
  void Load() override {}
  int Save() override { return 1; }
};
}  // namespace

PrefsPage* CreateReservationPage(QWidget* parent, const PrefsContext&) { return new EmptyReservationPage(parent); }

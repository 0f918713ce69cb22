// The dynamic DNS popup of the network page: whether the camera registers
// its address with a dynamic DNS service, which service, its server and the
// account (the camera's DDNS section).
//
// Opening it asks the camera for the section (DDNS GET); the reply fills the
// controls. Save sends DDNS SET and keeps the popup open until the camera
// acknowledges it, which ends the popup with 2316. Cancel (2317) and the
// close button (2100) end it with their ids, Escape or a window close with
// 0; none of them sends anything.
//
// The popup registers its own window target for the slot's DDNS replies
// while it is open; Run unregisters it once the modal run is over (never
// from inside a reply handler, where the link still holds the target). The
// password is never logged or stored. UI thread.
#pragma once

#include "controls/MDialog.h"
#include <QRect>
#include <vector>

#include "WindowMessage.h"
#include "setup/SetupLink.h"

class MButton;
class MCheckBox;
class MComboBox;
class MEdit;
class QLabel;

inline constexpr QSize kDdnsPopupSize{320, 262};

class MPopupSetupDdns : public MDialog {
  Q_OBJECT
 public:
  enum : int {
    kServer = 2361,
    kHost = 2362,
    kId = 2363,
    kPassword = 2364,
    kService = 2393,
    kEnable = 2509,
    kSave = 2316,
    kCancel = 2317,
    kClose = 2100,
  };

  // Creates the controls, registers for the slot's DDNS replies and sends
  // the DDNS GET.
  MPopupSetupDdns(QWidget* parent, SetupLink& link, int slot);
  ~MPopupSetupDdns() override;

  // Runs the popup modally and returns what ended it (2316, 2317, 2100 or
  // 0); its replies are no longer routed to it afterwards.
  int Run();
  // Stops the routing of the slot's DDNS replies to this popup.
  void Unregister();

  // What the buttons do (tests may call them too).
  void OnSave();

  // The frames drawn around the fields, for the layout checks.
  const std::vector<QRect>& Frames() const { return frames_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void CreateControls();
  MEdit* Field(int id, const QString& label, int y);
  void OnReply(const char* var);
  void OnRefused(std::uintptr_t section, std::intptr_t change);
  // Enables the service list and the fields by the check and the service.
  void ApplyEnabling();

  SetupLink& link_;
  int slot_;
  QtWindowTarget target_;
  bool registered_ = false;
  int cameraService_ = 0;  // the service the camera sent, kept while the list shows none
  MCheckBox* enable_ = nullptr;
  MComboBox* service_ = nullptr;
  MEdit* server_ = nullptr;
  MEdit* host_ = nullptr;
  MEdit* id_ = nullptr;
  MEdit* password_ = nullptr;
  std::vector<QRect> frames_;
};

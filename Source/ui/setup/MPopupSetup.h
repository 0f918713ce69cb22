// The camera setup window: 472 x 587, five tabs at y 34 (Network 2319, User
// 2320, Video 2323, Motion Detect 2396, Maintenance 2324), one page of each
// below them, Save (2316), Cancel (2317) and the close button (2100). A tab
// shows its page and asks the camera for the page's sections; Save lets the
// page check and send its values and closes the window when the page agrees.
//
// Opened modally for one pane's slot (its pages talk to that slot's camera
// only) and destroyed when its run ends. When the pane's connection ends
// while it is open, CloseForLostLink ends it without writing anything.
#pragma once

#include "controls/MDialog.h"
#include <QPointer>
#include <array>

#include "setup/SetupFrame.h"
#include "setup/SetupLink.h"

class MButton;
class MCheckBox;
class MCheckBoxGroup;
class MFormBase;

inline constexpr int kIdSetupSave = setup_frame::kIdSave;
inline constexpr int kIdSetupCancel = setup_frame::kIdCancel;
inline constexpr int kIdSetupClose = setup_frame::kIdClose;
inline constexpr int kIdTabNetwork = 2319;
inline constexpr int kIdTabUser = 2320;
inline constexpr int kIdTabVideo = 2323;
inline constexpr int kIdTabMotion = 2396;
inline constexpr int kIdTabMaintenance = 2324;
inline constexpr QSize kSetupWindowSize = setup_frame::kWindowSize;

class MPopupSetup : public MDialog {
  Q_OBJECT
 public:
  // |model| is the camera's MODEL from its sign-in (the video page's
  // variants).
  MPopupSetup(QWidget* parent, SetupLink& link, int slot, int model);
  ~MPopupSetup() override;

  int slot() const { return slot_; }
  // The tab shown now, and its page.
  int CurrentTab() const { return currentTab_; }
  MFormBase* Page(int tabId) const;
  QWidget* Control(int id) const;

  // What the tab, Save, Cancel and close controls do (the controls call
  // these; tests may too).
  void OnTab(int tabId);
  void OnSave();
  void OnCancel();
  // The network page sets this when the camera must restart once the window
  // closes (its dynamic DNS settings were saved).
  void SetRestartPending() { restartPending_ = !networkSetSent_; }
  // The network page sent NETWORK SET: the camera's acknowledgement makes
  // the pane restart it, so the close path does not restart it a second time.
  void NoteNetworkSetSent() {
    networkSetSent_ = true;
    restartPending_ = false;
  }
  // The pane's connection ended: closes the window's boxes and the window,
  // sending and writing nothing.
  void CloseForLostLink();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void reject() override;  // Escape: the close path, as Cancel

 private:
  void ClosePath();
  void CreateTabs();
  void CreatePages(int model);

  SetupLink& link_;
  int slot_;
  MCheckBoxGroup* tabs_;
  std::array<int, 5> tabIds_{kIdTabNetwork, kIdTabUser, kIdTabVideo, kIdTabMotion, kIdTabMaintenance};
  std::array<MFormBase*, 5> pages_{};  // children; by the order of tabIds_
  int currentTab_ = 0;
  bool restartPending_ = false;
  bool networkSetSent_ = false;
  bool closing_ = false;
};

// The setup window open for a pane's slot, if any (UI thread).
MPopupSetup* OpenSetupWindow(int slot);

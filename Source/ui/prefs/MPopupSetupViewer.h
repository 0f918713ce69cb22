// The viewer setup window: 472 x 587 in the camera setup window's frame,
// three tabs at y 34 (General 2600, CameraList 2601, Reservation 2397), one
// page of each below them, Save (2316), Cancel (2317) and the close button
// (2100). A tab shows its page loaded afresh from the settings store (edits
// not saved are dropped); Save writes the page shown, and only that one, and
// closes the window unless the page refused; Cancel and the close button
// write nothing.
//
// Opened modally for the current pane (its settings key, its signed-in
// group) and destroyed when its run ends. UI thread.
#pragma once

#include <array>

#include "controls/MDialog.h"
#include "prefs/PrefsPage.h"
#include "setup/SetupFrame.h"

class MCheckBoxGroup;

inline constexpr int kIdTabGeneral = 2600;
inline constexpr int kIdTabCameraList = 2601;
inline constexpr int kIdTabReservation = 2397;

class MPopupSetupViewer : public MDialog {
  Q_OBJECT
 public:
  MPopupSetupViewer(QWidget* parent, const PrefsContext& context);
  ~MPopupSetupViewer() override;

  const PrefsContext& Context() const { return context_; }
  // The tab shown now, and its page.
  int CurrentTab() const { return currentTab_; }
  PrefsPage* Page(int tabId) const;
  // The tabs and buttons by id.
  QWidget* Control(int id) const;

  // What the tab, Save, Cancel and close controls do (the controls call
  // these; tests may too).
  void OnTab(int tabId);
  void OnSave();
  void OnCancel();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void reject() override;  // Escape: as Cancel

 private:
  PrefsContext context_;
  MCheckBoxGroup* tabs_;
  std::array<int, 3> tabIds_{kIdTabGeneral, kIdTabCameraList, kIdTabReservation};
  std::array<PrefsPage*, 3> pages_{};  // children; by the order of tabIds_
  int currentTab_ = kIdTabGeneral;
  bool closing_ = false;
};

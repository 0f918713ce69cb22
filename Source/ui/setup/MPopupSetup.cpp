/*
 * Hosts the camera setup window of one slot: five tabs, each with its own page, plus Save, Cancel
 * and a close button. The constructor registers the window under its slot, builds the tabs and
 * pages in the same order as tabIds_, and shows and loads only the network page. OnTab hides the
 * shown page, then loads and shows the chosen one. OnSave asks the shown page to save and closes
 * on success. Every close route goes through ClosePath or CloseForLostLink, which set closing_
 * first so later tab or button commands are ignored.
 */
#include "setup/MPopupSetup.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <map>

#include "StringTable.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormBase.h"
#include "setup/SetupPages.h"

namespace {

// The open setup window of each slot (UI thread).
std::map<int, QPointer<MPopupSetup>>& OpenWindows() {
  // One entry per slot. The constructor adds it and the destructor removes it; the QPointer reads
  // as null once its window is destroyed.
  static std::map<int, QPointer<MPopupSetup>> windows;
  return windows;
}

// A tab's id, left edge and width in pixels. For example, Network spans x 16 to 94 and User starts
// at 96, leaving a 2 px gap.
struct TabPlace {
  int id;
  int x;
  int width;
  const char* label;
};
constexpr TabPlace kTabs[] = {
    {kIdTabNetwork, 16, 78, "Network"},      {kIdTabUser, 96, 58, "User"},
    {kIdTabVideo, 156, 68, "Video"},         {kIdTabMotion, 226, 118, "Motion Detect"},
    {kIdTabMaintenance, 346, 110, "Maintenance"},
};

}  // namespace

MPopupSetup* OpenSetupWindow(int slot) {
  auto it = OpenWindows().find(slot);
  return it == OpenWindows().end() ? nullptr : it->second.data();
}

MPopupSetup::MPopupSetup(QWidget* parent, SetupLink& link, int slot, int model)
    : MDialog(parent, setup_frame::kTitleBand), link_(link), slot_(slot), tabs_(new MCheckBoxGroup) {
  setFixedSize(kSetupWindowSize);
  setWindowTitle(QStringLiteral("Camera Setup"));
  setFont(skin::BoldFont());
  // Overwrites any window already registered for this slot.
  OpenWindows()[slot_] = this;

  const setup_frame::Buttons buttons = setup_frame::CreateButtons(this);
  connect(buttons.close, &MButton::commanded, this, [this] { OnCancel(); });
  connect(buttons.save, &MButton::commanded, this, [this] { OnSave(); });
  connect(buttons.cancel, &MButton::commanded, this, [this] { OnCancel(); });
  CreateTabs();
  CreatePages(model);
  // The network page first.
  currentTab_ = kIdTabNetwork;
  tabs_->Select(kIdTabNetwork);
  // Only the network page is visible at first; each other page stays hidden until its tab is
  // chosen.
  for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(tabIds_[i] == kIdTabNetwork);
  // Only the first page asks the camera now; the others load when their tab is first shown.
  Page(kIdTabNetwork)->Load(slot_);
}

MPopupSetup::~MPopupSetup() {
  auto it = OpenWindows().find(slot_);
  // Erases only an entry that still points here or has gone null, so a newer window registered for
  // the same slot keeps its entry.
  if (it != OpenWindows().end() && (it->second == this || it->second.isNull())) OpenWindows().erase(it);
  delete tabs_;
}

void MPopupSetup::CreateTabs() {
  for (const TabPlace& t : kTabs) {
    MCheckBox* tab = setup_frame::CreateTab(this, t.id, t.x, t.width, QString::fromLatin1(t.label));
    tabs_->Add(tab);
    connect(tab, &MCheckBox::commanded, this, [this](int id) { OnTab(id); });
  }
}

void MPopupSetup::CreatePages(int model) {
  // The slots of pages_ must follow the order of tabIds_, because Page maps a tab id to a page by
  // index.
  pages_[0] = CreateNetworkPage(this, link_, slot_);
  pages_[1] = CreateUserPage(this, link_, slot_);
  pages_[2] = CreateVideoPage(this, link_, slot_, model);
  pages_[3] = CreateMotionPage(this, link_, slot_);
  pages_[4] = CreateMaintenancePage(this, link_, slot_);
}

MFormBase* MPopupSetup::Page(int tabId) const {
  for (std::size_t i = 0; i < tabIds_.size(); ++i) {
    if (tabIds_[i] == tabId) return pages_[i];
  }
  return nullptr;
}

QWidget* MPopupSetup::Control(int id) const {
  return setup_frame::FindControl(this, *tabs_, id);
}

void MPopupSetup::OnTab(int tabId) {
  MFormBase* page = Page(tabId);
  if (page == nullptr || closing_) return;
  if (tabId == currentTab_) {
    tabs_->Select(tabId);  // a click on the selected tab does not untick it
    return;
  }
  // The page is loaded on every switch, not once, so returning to a tab reads the camera's values
  // again.
  if (MFormBase* shown = Page(currentTab_)) shown->hide();
  currentTab_ = tabId;
  page->Load(slot_);
  page->show();
  tabs_->Select(tabId);
}

void MPopupSetup::OnSave() {
  MFormBase* page = Page(currentTab_);
  if (page == nullptr || closing_) return;
  // A page that refused its values or could not send them keeps the window
  // open: nothing was saved.
  if (page->Save(slot_) != 0) ClosePath();
}

void MPopupSetup::OnCancel() {
  if (!closing_) ClosePath();
}

void MPopupSetup::reject() { OnCancel(); }

void MPopupSetup::ClosePath() {
  // Set before anything else so tab, Save or Cancel commands arriving during the messages below do
  // nothing.
  closing_ = true;
  if (restartPending_) {
    restartPending_ = false;
    ShowMessage(20069, 3);
    // A failed restart request is only reported; the window still closes.
    if (link_.Request(slot_, "NETWORK", "RESTART", nullptr) != 1) {
      ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupNotSent)));
    }
  }
  done(0);
}

void MPopupSetup::CloseForLostLink() {
  if (closing_) return;
  closing_ = true;
  // Boxes open over the window (a question of the update, a notice) end
  // first: nothing they would answer can reach the camera any more.
  for (QDialog* box : findChildren<QDialog*>()) {
    // Ends each visible child dialog before the window itself; no restart is requested on this
    // route.
    if (box->isVisible()) box->reject();
  }
  done(0);
}


void MPopupSetup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  setup_frame::PaintWindow(p, size(), QStringLiteral("Camera Setup"));
}



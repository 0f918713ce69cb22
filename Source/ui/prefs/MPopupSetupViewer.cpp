#include "prefs/MPopupSetupViewer.h"

#include <QPainter>

#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/Skin.h"
#include "prefs/PrefsPages.h"

namespace {

const QString kTitle = QStringLiteral("Viewer Setup");

struct TabPlace {
  int id;
  int x;
  int width;
  const char* label;
};
// General and CameraList where they were designed, each as wide as its
// label needs at the tabs' font; the reservation page, which has no tab of
// its own in the design, gets one beside them.
constexpr TabPlace kTabs[] = {
    {kIdTabGeneral, 16, 69, "General"},
    {kIdTabCameraList, 87, 92, "CameraList"},
    {kIdTabReservation, 181, 100, "Reservation"},
};

}  // namespace

MPopupSetupViewer::MPopupSetupViewer(QWidget* parent, const PrefsContext& context)
    : MDialog(parent, setup_frame::kTitleBand), context_(context), tabs_(new MCheckBoxGroup) {
  setFixedSize(setup_frame::kWindowSize);
  setWindowTitle(kTitle);
  setFont(skin::BoldFont());

  const setup_frame::Buttons buttons = setup_frame::CreateButtons(this);
  connect(buttons.close, &MButton::commanded, this, [this] { OnCancel(); });
  connect(buttons.save, &MButton::commanded, this, [this] { OnSave(); });
  connect(buttons.cancel, &MButton::commanded, this, [this] { OnCancel(); });
  for (const TabPlace& t : kTabs) {
    MCheckBox* tab = setup_frame::CreateTab(this, t.id, t.x, t.width, QString::fromLatin1(t.label));
    tabs_->Add(tab);
    connect(tab, &MCheckBox::commanded, this, [this](int id) { OnTab(id); });
  }
  pages_[0] = CreateGeneralPage(this, context_);
  pages_[1] = CreateCameraListPage(this, context_);
  pages_[2] = CreateReservationPage(this, context_);
  // The General page first.
  tabs_->Select(kIdTabGeneral);
  for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(tabIds_[i] == kIdTabGeneral);
  Page(kIdTabGeneral)->Load();
}

MPopupSetupViewer::~MPopupSetupViewer() { delete tabs_; }

PrefsPage* MPopupSetupViewer::Page(int tabId) const {
  for (std::size_t i = 0; i < tabIds_.size(); ++i) {
    if (tabIds_[i] == tabId) return pages_[i];
  }
  return nullptr;
}

QWidget* MPopupSetupViewer::Control(int id) const {
  return setup_frame::FindControl(this, *tabs_, id);
}

void MPopupSetupViewer::OnTab(int tabId) {
  PrefsPage* page = Page(tabId);
  if (page == nullptr || closing_) return;
  if (tabId == currentTab_) {
    tabs_->Select(tabId);  // a click on the selected tab does not untick it
    return;
  }
  if (PrefsPage* shown = Page(currentTab_)) shown->hide();
  currentTab_ = tabId;
  page->Load();  // afresh: what was not saved is dropped
  page->show();
  tabs_->Select(tabId);
}

void MPopupSetupViewer::OnSave() {
  PrefsPage* page = Page(currentTab_);
  if (page == nullptr || closing_) return;
  // A page that refused its values keeps the window open: nothing was
  // written, and a box said why.
  if (page->Save() == 0) return;
  closing_ = true;
  done(0);
}

void MPopupSetupViewer::OnCancel() {
  if (closing_) return;
  closing_ = true;
  done(0);
}

void MPopupSetupViewer::reject() { OnCancel(); }

void MPopupSetupViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  setup_frame::PaintWindow(p, size(), kTitle);
}

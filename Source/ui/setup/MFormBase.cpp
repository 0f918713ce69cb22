/*
 * Gives each setup page its fixed place and click focus, plus a window target that stays
 * registered with the link for its reply group from construction to destruction. Every window
 * message is fed into the page's router, and a refused change is reported. SendSet checks the
 * pairs and hands them to SendRequest, which reports any failure in a box.
 */
#include "setup/MFormBase.h"

#include <QMouseEvent>
#include <QPainter>

#include "StringTable.h"
#include "base/base.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "link/SetupText.h"
#include "setup/SetupChecks.h"

MFormBase::MFormBase(QWidget* parent, SetupLink& link, int slot, SetupPage page)
    : QWidget(parent), link_(link), slot_(slot), page_(page), target_(this), look_(this) {
  setGeometry(QRect(kSetupPagePlace, kSetupPageSize));
  setFocusPolicy(Qt::ClickFocus);
  link_.Register(slot_, page_, &target_);
}

MFormBase::~MFormBase() { link_.Unregister(slot_, page_, &target_); }

bool MFormBase::SendRequest(const char* section, const char* method, const char* var) {
  const int sent = link_.Request(slot_, section, method, var);
  // Request signals success with 1; any other result is logged with the section and method and
  // treated as not sent.
  if (sent == 1) return true;
  LogMessage("%s:%d (%s %s: %d)\r\n", LOGPOS, section, method, sent);
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupNotSent)));
  return false;
}

bool MFormBase::SendSet(const char* section, const SetupPairs& pairs) {
  if (!pairs.ok()) {
    ShowRefusedCharacter(pairs.refused());
    return false;
  }
  // The length is checked only once every character has passed, so a refused character is reported
  // ahead of a text that is too long.
  if (!pairs.Fits(section, "SET")) {
    LogMessage("%s:%d (%s: %d)\r\n", LOGPOS, section, static_cast<int>(pairs.text().size()));
    ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupTooLong)));
    return false;
  }
  return SendRequest(section, "SET", pairs.text().c_str());
}

bool MFormBase::event(QEvent* e) {
  if (auto* m = dynamic_cast<WindowMessageEvent*>(e)) {
    if (m->message() == WM_SETUP_REFUSED && !router_.Handles(WM_SETUP_REFUSED)) {
      // A change the camera refused is told; a refused reading leaves the
      // page as it was.
      if (m->lParam == 1) {
        constexpr std::uintptr_t kSections = sizeof kSetupSectionNames / sizeof kSetupSectionNames[0];
        // wParam indexes the section names; a value past the end of the table shows an empty name
        // instead of reading beyond it.
        const char* section = m->wParam < kSections ? kSetupSectionNames[m->wParam] : "";
        ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupRefused)).arg(QLatin1String(section)));
      }
      return true;
    }
    // Every window message stops here whether or not a handler claims it, so none of them reaches
    // QWidget::event.
    router_.Dispatch(*m);  // replies no handler claims need nothing
    return true;
  }
  return QWidget::event(e);
}

void MFormBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  look_.Paint(p, rect());
}

void MFormBase::mousePressEvent(QMouseEvent* e) {
  // A click on the page's background gives it the keyboard (Control+F3).
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(e);
}

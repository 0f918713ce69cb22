/*
 * Routes the setup command. SetupOfferFor decides from the pane's state and group whether to ask,
 * and ChooseSetup asks. Then either the camera's setup window runs modally for the pane, or the
 * viewer's setup opens through an opener function installed with SetViewerSetupOpener. The opener
 * lives in a function-local static, and the camera window is tied to the session's state so that
 * it closes when the connection ends.
 */
#include "setup/SetupGate.h"

#include <QPointer>

#include "base/base.h"
#include "pane/MViewer.h"
#include "pane/PaneConstants.h"
#include "pane/ViewerSession.h"
#include "setup/MPopupSetup.h"
#include "setup/MSelectSetupBox.h"

namespace {

ViewerSetupOpener& Opener() {
  // The static is built on the first call and stays empty until SetViewerSetupOpener installs a
  // function.
  static ViewerSetupOpener opener;
  return opener;
}

void OpenViewerSetup(MViewer* pane, QWidget* owner) {
  if (Opener()) {
    Opener()(pane, owner);
  } else {
    // Without an installed opener the command only logs.
    LogMessage("%s:%d (no viewer setup)\r\n", LOGPOS);
  }
}

void RunCameraSetup(MViewer* pane, QWidget* owner, SetupLink& link) {
  ViewerSession& session = pane->Session();
  const int slot = session.Slot();
  if (OpenSetupWindow(slot) != nullptr) return;  // one window per camera
  MPopupSetup window(owner, link, slot, session.Status().model);
  // The lambda checks the guard, so it never calls into a window that has already been destroyed.
  QPointer<MPopupSetup> guard(&window);
  // The connection ending (log-out, the camera closing it, a drop before
  // the reconnection) closes this pane's window, and only this one.
  const auto watch = QObject::connect(&session, &ViewerSession::stateChanged, &window, [guard](int state) {
    if (state < kPaneControlOpen && guard) guard->CloseForLostLink();
  });
  // If the connection already closed before this point, the window is never shown and is destroyed
  // at the end of the scope.
  if (session.State() >= kPaneControlOpen) window.exec();
  // The connection is dropped once exec returns, before the window goes out of scope.
  QObject::disconnect(watch);
}

}  // namespace

SetupOffer SetupOfferFor(int state, int group) {
  // Example: state 3 with group 0 gives kChoice; state 3 with group 1, or state 2 with group 0,
  // gives kViewerOnly.
  return state >= kPaneControlOpen && group == 0 ? SetupOffer::kChoice : SetupOffer::kViewerOnly;
}

void RunSetupCommand(MViewer* pane, QWidget* owner, SetupLink& link) {
  if (pane == nullptr || SetupOfferFor(pane->Session().State(), pane->Session().Group()) == SetupOffer::kViewerOnly) {
    OpenViewerSetup(pane, owner);
    return;
  }
  // The pane may be destroyed while the modal choice is open; the QPointer then reads null and the
  // command stops.
  QPointer<MViewer> still(pane);
  const int chosen = ChooseSetup(owner);
  if (!still) return;
  if (chosen == kIdSetupCamera) {
    // The connection may have ended while the choice was open.
    if (SetupOfferFor(pane->Session().State(), pane->Session().Group()) == SetupOffer::kChoice) {
      RunCameraSetup(pane, owner, link);
    }
  } else if (chosen == kIdSetupViewer) {
    OpenViewerSetup(pane, owner);
  }
}

ViewerSetupOpener SetViewerSetupOpener(ViewerSetupOpener opener) {
  // The old opener is moved out first and returned, so a caller can put it back later.
  ViewerSetupOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

/*
 * Builds what the viewer setup window's pages receive for a pane and its form, and installs the
 * setup command's handler. When the command names no pane, the handler takes the form's current
 * pane, then runs the window modally over the form.
 */
#include "prefs/ViewerSetupOpener.h"

#include <QPointer>

#include "form/MFormView.h"
#include "pane/MViewer.h"
#include "pane/PaneConstants.h"
#include "prefs/MPopupSetupViewer.h"
#include "setup/SetupGate.h"

PrefsContext ViewerPrefsContext(MViewer* pane, MFormView* form) {
  PrefsContext c;
  if (pane != nullptr) {
    ViewerSession& session = pane->Session();
    c.viewer = session.Settings();
    // The motion section is an administrator's, and only while signed in.
    c.group = session.State() >= kPaneControlOpen ? session.Group() : 2;
    c.pane = &session;
  }
  if (form != nullptr) {
    c.paneCount = form->PaneCount();
    c.form = form;
    c.keepAspect = form->KeepAspect();
    // The form is held through a QPointer so that the keep-aspect switch does nothing once the
    // form is gone, even if a page still holds the function.
    QPointer<MFormView> guard(form);
    c.setKeepAspect = [guard](bool on) {
      if (guard) guard->SetKeepAspect(on);
    };
  }
  return c;
}

void InstallViewerSetupOpener(MFormView* form) {
  QPointer<MFormView> guard(form);
  SetViewerSetupOpener([guard](MViewer* pane, QWidget* owner) {
    MFormView* shown = guard.data();
    if (pane == nullptr && shown != nullptr) pane = shown->CurrentPane();
    MPopupSetupViewer window(owner, ViewerPrefsContext(pane, shown));
    window.exec();
  });
}

/*
 * Turns message and question requests into boxes. Each public call fills a BoxRequest with the
 * title and icon of its kind and passes it to the current presenter. By default that presenter
 * runs a modal MQuestionBox or MInfoBox over the active window and returns the id of the button
 * that closed it. SetBoxPresenter swaps in another presenter and returns the previous one.
 */
#include "controls/MessageBoxes.h"

#include <QApplication>

#include "controls/MInfoBox.h"

namespace {

class DialogPresenter : public BoxPresenter {
 public:
  int Present(const BoxRequest& r, QWidget* parent) override {
    if (r.type == BoxRequest::Type::Question) {
      MQuestionBox box(r.titleId, r.messageId, r.iconId, r.detail);
      return box.DoModal(parent);
    }
    MInfoBox box(r.titleId, r.messageId, r.iconId, r.detail);
    return box.DoModal(parent);
  }
};

DialogPresenter g_dialogs;
BoxPresenter* g_presenter = &g_dialogs;  // UI thread only

int Show(const BoxRequest& r) { return g_presenter->Present(r, QApplication::activeWindow()); }

}  // namespace

BoxPresenter* SetBoxPresenter(BoxPresenter* presenter) {
  BoxPresenter* previous = g_presenter;
  // Passing null restores the built-in dialog presenter, so g_presenter is never null.
  g_presenter = presenter ? presenter : &g_dialogs;
  return previous;
}

int ShowMessage(int messageId, int kind, const QString& detail) {
  BoxRequest r;
  r.messageId = messageId;
  r.detail = detail;
  if (kind == 1) {
    r.titleId = kTitleError;
    r.iconId = kIconError;
  } else if (kind == 2) {
    r.titleId = kTitleWarning;
    r.iconId = kIconWarning;
  } else {
    r.titleId = kTitleNotice;
    r.iconId = kIconNotice;
  }
  return Show(r);
}

int ShowError(int messageId) { return ShowMessage(messageId, 1); }
int ShowNotice(int messageId, const QString& detail) { return ShowMessage(messageId, 3, detail); }
int ShowBox(const BoxRequest& request) { return Show(request); }

int AskQuestion(int messageId, const QString& detail) {
  BoxRequest r;
  r.type = BoxRequest::Type::Question;
  r.titleId = kTitleQuestion;
  r.messageId = messageId;
  r.iconId = kIconQuestion;
  r.detail = detail;
  return Show(r);
}

int AskWarning(int messageId, const QString& detail) {
  BoxRequest r;
  r.type = BoxRequest::Type::Question;
  r.titleId = kTitleWarning;
  r.messageId = messageId;
  r.iconId = kIconWarning;
  r.detail = detail;
  return Show(r);
}

// The base of every camera setup page: a child window of the setup window,
// 440 x 472 at (16, 58), with the pages' common look (the light background
// with its green frames, bold green headings, dark grey labels), its own
// window target registered with the link for the replies of its section
// group, and the request and check helpers every page uses.
//
// Replies come as window messages (numbers in link/LinkMessages.h): a page
// registers its handlers in router() in its constructor. The VAR text a
// handler gets in lParam is valid only during the handler: copy it.
//
// Lifetime: created with the setup window and destroyed with it (UI thread).
// The destructor unregisters the page's target before the target dies, and
// only if it is still the one registered.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "MessageRouter.h"
#include "WindowMessage.h"
#include "setup/PageLook.h"
#include "setup/SetupLink.h"

class SetupPairs;

inline constexpr QSize kSetupPageSize = kPageSize;
inline constexpr QPoint kSetupPagePlace = kPagePlace;

class MFormBase : public QWidget {
  Q_OBJECT
 public:
  // |slot| is the pane's link slot (the one the window was opened for);
  // |page| the reply group this page registers for.
  MFormBase(QWidget* parent, SetupLink& link, int slot, SetupPage page);
  ~MFormBase() override;

  // Sends the section's GET request(s); does not wait for the answer.
  virtual void Load(int slot) = 0;
  // Checks the fields and sends the section's SET. Returns 0 when the window
  // must stay open (a check failed or the request did not go out; a box has
  // said why), non-zero when it may close.
  virtual int Save(int slot) = 0;

  int slot() const { return slot_; }
  SetupLink& link() const { return link_; }
  WindowTarget* Target() { return &target_; }

 protected:
  MessageRouter& router() { return router_; }
  // Sends a request; on failure shows the "not sent" error box (once per
  // call) and returns false.
  bool SendRequest(const char* section, const char* method, const char* var = nullptr);
  // A SET whose pairs are |pairs|: refused with a box when the text is too
  // long for one message (nothing sent).
  bool SendSet(const char* section, const SetupPairs& pairs);
  // Painted texts and frames (in page coordinates).
  void AddHeading(const QString& text, QPoint at) { look_.AddHeading(text, at); }
  void AddLabel(const QString& text, QPoint at) { look_.AddLabel(text, at); }
  void AddFrame(const QRect& rect) { look_.AddFrame(rect); }
  void ClearPainted() { look_.Clear(); }

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  SetupLink& link_;
  int slot_;
  SetupPage page_;
  MessageRouter router_;
  QtWindowTarget target_;
  PageLook look_;
};

#include "setup/MFormSetupMaintenance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <cstring>

#include "StringTable.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MStatic.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/SetupChecks.h"
#include "setup/UpdateFlow.h"
#include "setup/UpdateServer.h"

namespace {

constexpr char kSection[] = "MAINTENANCE";
const QColor kBlue(0, 0, 255);

// The GET reply's keys, the control each fills and the longest value kept.
struct Shown {
  const char* key;
  int capacity;  // characters
};
constexpr Shown kIp{"IP", 15}, kMac{"MAC", 31}, kUsers{"USERS", 7}, kVersion{"OLD", 255},
    kModel{"MODEL", 127};

QString Value(const KeyValueList& list, const Shown& shown) {
  return QString::fromUtf8(FindValue(&list, shown.key)).left(shown.capacity);
}

// Closes the modal boxes shown over |page|'s window (their run ends and they
// are no longer its children), so that destroying the window does not
// destroy a box whose modal run is still on the stack.
void ReleaseModalBoxes(QWidget* page) {
  QWidget* top = page->window();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    auto* box = qobject_cast<MBoxBase*>(w);
    if (box == nullptr || !box->isVisible() || !box->isModal()) continue;
    for (QWidget* up = box->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (up == top || up == page) {
        box->done(0);
        box->setParent(nullptr, box->windowFlags());
        break;
      }
    }
  }
}

}  // namespace

MFormSetupMaintenance::MFormSetupMaintenance(QWidget* parent, SetupLink& link, int slot)
    : MFormBase(parent, link, slot, SetupPage::kMaintenance) {
  CreateControls();
  router().Register(WM_SETUP_MAINTENANCE_GET, [this](WindowMessageEvent& m) {
    OnGetReply(reinterpret_cast<const char*>(m.lParam));
  });
  router().Register(WM_UPDATE_PROGRESS,
                    [this](WindowMessageEvent& m) { OnProgress(static_cast<int>(m.lParam)); });
  router().Register(WM_UPDATE_FAILED,
                    [this](WindowMessageEvent& m) { OnFailure(static_cast<int>(m.lParam)); });
  router().Register(WM_INFOBOX_CANCEL,
                    [this](WindowMessageEvent& m) { OnNoticeCancel(static_cast<int>(m.wParam)); });
}

MFormSetupMaintenance::~MFormSetupMaintenance() {
  CloseProgress();  // the restart notice outlives the window
  if (asking_ > 0) ReleaseModalBoxes(this);
}

void MFormSetupMaintenance::CreateControls() {
  AddHeading(QStringLiteral("Network Informations"), {25, 25});
  AddHeading(QStringLiteral("System Information"), {25, 110});
  AddHeading(QStringLiteral("Company Information"), {25, 200});
  AddHeading(QStringLiteral("Product Information"), {25, 290});
  AddLabel(QStringLiteral("IP :"), {45, 50});
  AddLabel(QStringLiteral("Mac :"), {45, 75});
  AddLabel(QStringLiteral("Login Users :"), {45, 135});
  AddLabel(QStringLiteral("SW Version :"), {45, 165});

  const QColor back = setup_look::kBackground;
  ip_ = new MStatic(this, kIdMaintIp, QRect(QPoint(90, 50), QPoint(219, 69)), back);
  mac_ = new MStatic(this, kIdMaintMac, QRect(QPoint(90, 75), QPoint(219, 94)), back);
  users_ = new MStatic(this, kIdMaintUsers, QRect(QPoint(140, 135), QPoint(169, 154)), back);
  version_ = new MStatic(this, kIdMaintVersion, QRect(QPoint(140, 165), QPoint(339, 184)), back);
  product_ = new MStatic(this, kIdMaintProduct, QRect(QPoint(45, 315), QPoint(214, 334)), back);

  update_ = MButton::Labelled(this, kIdMaintUpdate, 340, 160, QSize(72, 24), QStringLiteral("Update"));
  connect(update_, &MButton::commanded, this, [this](int) { OnUpdatePressed(); });

  // The maker's name and address, and its legal notice: two lines each.
  auto blueText = [this](int id, const QRect& rect) {
    auto* label = new QLabel(StringText(id), this);
    label->setObjectName(QStringLiteral("string%1").arg(id));
    label->setGeometry(rect);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(skin::PlainFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kBlue);
    label->setPalette(palette);
    return label;
  };
  maker_ = blueText(20018, QRect(QPoint(45, 225), QPoint(414, 264)));
  legal_ = blueText(20015, QRect(QPoint(45, 335), QPoint(414, 454)));

  server_ = new MEdit(this, kIdMaintServer, QRect(QPoint(50, 400), QPoint(379, 419)), Qt::white, Qt::black);
  server_->setMaxLength(update_server::kMaxLength);
  const QString current = update_server::Current();
  if (current != update_server::BuiltIn()) server_->setText(current);
  server_->hide();
}

void MFormSetupMaintenance::Load(int slot) {
  if (slot != this->slot()) LogMessage("%s:%d (%d %d)\r\n", LOGPOS, slot, this->slot());
  SendRequest(kSection, "GET");
}

int MFormSetupMaintenance::Save(int) {
  if (update_server::Store(server_->text())) return 1;
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kUpdateServerNotSaved)));
  return 0;
}

void MFormSetupMaintenance::OnGetReply(const char* var) {
  if (var == nullptr) return;
  // The text is the link's only during this call: parse a copy.
  char text[kVarBufferSize];
  std::strncpy(text, var, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  values_.Clear();
  ParseKeyValues(text, &values_, kVarDelimiters);
  ip_->setText(Value(values_, kIp));
  mac_->setText(Value(values_, kMac));
  users_->setText(Value(values_, kUsers));
  version_->setText(Value(values_, kVersion));
  product_->setText(QStringLiteral("TESSORA (%1)").arg(Value(values_, kModel)));
  values_.Clear();  // its keys point into |text|
}

void MFormSetupMaintenance::OnUpdatePressed() {
  const QString typed = server_->text();
  if (!CheckTypedText(typed, server_->isHidden() ? nullptr : server_)) return;
  const std::string address = CameraText(typed.isEmpty() ? update_server::BuiltIn() : typed);
  const int sent = link().StartUpdate(slot(), address.c_str());
  if (sent == 1) return;
  LogMessage("%s:%d (%d)\r\n", LOGPOS, sent);
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupNotSent)));
}

void MFormSetupMaintenance::OnProgress(int code) {
  ++codes_;
  CloseProgress();
  CloseRestart();
  const UpdateFlow::Step step = UpdateFlow::OnProgress(code);
  switch (step.kind) {
    case UpdateFlow::Step::Kind::kNothing:
      LogMessage("%s:%d (%d)\r\n", LOGPOS, code);
      break;
    case UpdateFlow::Step::Kind::kProgress: {
      auto* notice = new MInfoBox3(this, code, step.messageId, !step.cancel);
      progress_ = notice;
      notice->ShowModeless(this);
      break;
    }
    case UpdateFlow::Step::Kind::kQuestion:
      Ask(code, step.messageId);
      break;
    case UpdateFlow::Step::Kind::kRestartNotice: {
      // The camera restarts and the pane signs out, which closes the setup
      // window: the notice ("reconnect after 30 seconds") belongs to the
      // window the setup was opened over, so it stays until read. It
      // deletes itself when closed and tells this page nothing. A setup
      // window with nothing under it keeps the notice itself, so the notice
      // never outlives every window unowned.
      auto* notice = new MInfoBox(kTitleNotice, step.messageId, kIconNotice);
      restart_ = notice;
      QWidget* under = window()->parentWidget();
      notice->ShowModeless(0, under != nullptr ? under : window());
      break;
    }
  }
}

void MFormSetupMaintenance::Ask(int code, int messageId) {
  const unsigned asked = codes_;
  QPointer<MFormSetupMaintenance> alive(this);
  ++asking_;
  const int answer = AskQuestion(messageId);
  // The window may have closed while the question was open (the camera's
  // connection ended): then nothing is sent.
  if (alive.isNull()) return;
  --asking_;
  if (asked != codes_) {
    LogMessage("%s:%d (%d answered after a later code)\r\n", LOGPOS, code);
    return;
  }
  // The connection ended while the question was open (the window is closing
  // and ended the question): the camera is gone, nothing to tell.
  if (!link().Connected(slot())) {
    LogMessage("%s:%d (%d answered without a connection)\r\n", LOGPOS, code);
    return;
  }
  const char* method = UpdateFlow::Answer(code, answer == kIdYes);
  if (method != nullptr) SendRequest(kSection, method);
}

void MFormSetupMaintenance::OnFailure(int code) {
  ++codes_;
  CloseProgress();  // the restart notice stays
  const UpdateFlow::FailureBox box = UpdateFlow::OnFailure(code);
  if (box.messageId == 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, code);
    return;
  }
  BoxRequest request;
  request.titleId = box.titleId;
  request.messageId = box.messageId;
  request.iconId = box.iconId;
  ShowBox(request);
}

void MFormSetupMaintenance::OnNoticeCancel(int code) {
  if (UpdateFlow::CancelsFromNotice(code)) SendRequest(kSection, UpdateFlow::kCancelMethod);
}

void MFormSetupMaintenance::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F3 && (e->modifiers() & Qt::ControlModifier)) {
    ShowServerField();
    e->accept();
    return;
  }
  MFormBase::keyPressEvent(e);
}

void MFormSetupMaintenance::ShowServerField() {
  if (!server_->isHidden()) return;
  AddFrame(server_->geometry().adjusted(-1, -1, 1, 1));
  server_->show();
  server_->setFocus(Qt::ShortcutFocusReason);
}

void MFormSetupMaintenance::CloseProgress() {
  // Deleted at once: a notice that waited for the event loop could still
  // post its Cancel for a code the camera has left.
  delete progress_.data();
}

void MFormSetupMaintenance::CloseRestart() { delete restart_.data(); }

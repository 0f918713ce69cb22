/*
 * Implements the modal DDNS popup. The constructor builds the controls, registers target_ for the
 * slot's DDNS replies and sends DDNS GET. Replies arrive as WindowMessageEvents in event(): a GET
 * reply fills the controls, a SET acknowledgement ends the popup with kSave, and a refusal of a
 * change shows a box. OnSave checks and sends the values but does not close the popup. Run
 * unregisters after the modal loop returns, and the destructor unregisters too if that has not yet
 * happened. ApplyEnabling is rerun after every change to the check box, the service or the reply.
 */
#include "setup/MPopupSetupDdns.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "StringTable.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormBase.h"
#include "setup/NetworkFields.h"
#include "setup/SetupChecks.h"

namespace {

constexpr int kTitleBand = 25;  // the strip that drags the popup
constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};
constexpr int kLabelX = 24;
constexpr int kFieldX = 130;
constexpr int kFieldWidth = 166;
constexpr int kEnableY = 40;
constexpr int kServiceY = 70;
constexpr int kFirstFieldY = 102;
constexpr int kFieldStep = 28;
// Rows 28 px apart: Server at 102, Host Name at 130, ID at 158 and Password at 186.
constexpr int kButtonY = 222;
constexpr int kListRow = 18;

// The index into this list is the service number read from the reply and sent back in SET, so the
// order of the names matters.
const char* const kServices[kDdnsServiceCount] = {"tessora ddns", "dyndns", "ddns 1"};

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

}  // namespace

MPopupSetupDdns::MPopupSetupDdns(QWidget* parent, SetupLink& link, int slot)
    : MDialog(parent, kTitleBand), link_(link), slot_(slot), target_(this) {
  setFixedSize(kDdnsPopupSize);
  setWindowTitle(QStringLiteral("DDNS Setup"));
  setModal(true);
  CreateControls();
  ApplyEnabling();

  // Registration comes before the GET so an early reply is routed here.
  link_.Register(slot_, SetupPage::kDdns, &target_);
  registered_ = true;
  const int sent = link_.Request(slot_, "DDNS", "GET", nullptr);
  // Nothing is shown: the fields stay empty, as with a camera that does
  // not answer.
  if (sent != 1) LogMessage("%s:%d (DDNS GET: %d)\r\n", LOGPOS, sent);
}

MPopupSetupDdns::~MPopupSetupDdns() { Unregister(); }

void MPopupSetupDdns::Unregister() {
  // registered_ makes this safe to call twice, once from Run and once from the destructor.
  if (!registered_) return;
  registered_ = false;
  link_.Unregister(slot_, SetupPage::kDdns, &target_);
}

int MPopupSetupDdns::Run() {
  const int result = exec();
  // Called only after exec has returned, never from inside a reply handler.
  Unregister();
  return result;
}

MEdit* MPopupSetupDdns::Field(int id, const QString& label, int y) {
  auto* text = new QLabel(label, this);
  text->setFont(skin::PlainFont());
  text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(setup_look::kLabel.name()));
  // The label is 130 - 24 - 6 = 100 px wide and ends 6 px before its field.
  text->setGeometry(kLabelX, y, kFieldX - kLabelX - 6, 21);
  text->setObjectName(QStringLiteral("label ") + label);
  const QRect frame(kFieldX, y, kFieldWidth, 21);
  frames_.push_back(frame);
  // The edit sits 1 px inside the frame; paintEvent draws the frame around it.
  auto* edit = new MEdit(this, id, frame.adjusted(1, 1, -1, -1), kWhite, kBlack);
  edit->setMaxLength(kDdnsTextMax);
  edit->setObjectName(QString::number(id));
  return edit;
}

void MPopupSetupDdns::CreateControls() {
  auto* close = MButton::Labelled(this, kClose, width() - 25, 5, kCloseSize, QStringLiteral("×"));
  // With the 320 px width, Save spans 80 to 152 and Cancel starts at 168, leaving a 16 px gap
  // around the centre.
  auto* save = MButton::Labelled(this, kSave, width() / 2 - kButtonSize.width() - 8, kButtonY, kButtonSize,
                                 QStringLiteral("Save"));
  auto* cancel = MButton::Labelled(this, kCancel, width() / 2 + 8, kButtonY, kButtonSize,
                                   QString::fromUtf8(UiString(UiText::kCancel)));
  for (MButton* b : {close, save, cancel}) b->setObjectName(QString::number(b->id()));
  // Close and Cancel end the popup with their own ids and send nothing.
  connect(close, &MButton::commanded, this, [this] { done(kClose); });
  connect(cancel, &MButton::commanded, this, [this] { done(kCancel); });
  connect(save, &MButton::commanded, this, [this] { OnSave(); });

  // Created from the bottom up, so that the open service list covers the
  // fields below it.
  password_ = Field(kPassword, QStringLiteral("Password"), kFirstFieldY + 3 * kFieldStep);
  password_->setEchoMode(QLineEdit::Password);
  id_ = Field(kId, QStringLiteral("ID"), kFirstFieldY + 2 * kFieldStep);
  host_ = Field(kHost, QStringLiteral("Host Name"), kFirstFieldY + kFieldStep);
  server_ = Field(kServer, QStringLiteral("Server"), kFirstFieldY);

  auto* serviceLabel = new QLabel(QStringLiteral("Service Type"), this);
  serviceLabel->setFont(skin::PlainFont());
  serviceLabel->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(setup_look::kLabel.name()));
  serviceLabel->setGeometry(kLabelX, kServiceY, kFieldX - kLabelX - 6, 21);
  serviceLabel->setObjectName(QStringLiteral("label Service Type"));
  // The height is 21 + 3 × 18 + 4 = 79, room for the closed box plus all three services.
  service_ = new MComboBox(this, kService, QRect(kFieldX, kServiceY, kFieldWidth, 21 + 3 * kListRow + 4), kWhite,
                           kBlack);
  service_->SetFitToRows(true);
  service_->setObjectName(QString::number(kService));
  for (const char* name : kServices) service_->AddString(QString::fromLatin1(name));
  connect(service_, &MComboBox::chosen, this, [this](int, int index) {
    // The selection is set here explicitly before the enabling is recomputed for the new service.
    service_->SetCurSel(index);
    ApplyEnabling();
  });

  enable_ = MCheckBox::Drawn(QStringLiteral("Enable DDNS"), this, kEnable,
                             QRect(kLabelX, kEnableY, width() - 2 * kLabelX, 18), setup_look::kBackground);
  enable_->setObjectName(QString::number(kEnable));
  connect(enable_, &MCheckBox::commanded, this, [this] {
    // The box's own check state is flipped by hand before the enabling follows it.
    enable_->SetCheck(!enable_->Check());
    ApplyEnabling();
  });
}

void MPopupSetupDdns::ApplyEnabling() {
  const bool on = enable_->Check();
  // With no row selected (CurSel below 0), the service last sent by the camera decides.
  const int service = service_->CurSel() >= 0 ? service_->CurSel() : cameraService_;
  // The server field needs only the check box; host, ID and password also need the service that
  // takes an account.
  const bool account = on && service == kDdnsServiceWithAccount;
  service_->setEnabled(on);
  server_->setEnabled(on);
  for (MEdit* edit : {host_, id_, password_}) edit->setEnabled(account);
}

bool MPopupSetupDdns::event(QEvent* e) {
  if (auto* m = dynamic_cast<WindowMessageEvent*>(e)) {
    switch (m->message()) {
      case WM_SETUP_DDNS_GET: OnReply(reinterpret_cast<const char*>(m->lParam)); break;
      // The camera took the change: the popup ends (the routing stops in
      // Run, once this handler has returned).
      case WM_SETUP_DDNS_SET: done(kSave); break;
      case WM_SETUP_REFUSED: OnRefused(m->wParam, m->lParam); break;
      default: break;
    }
    // Every window message is consumed here, including ones not listed, so none of them reach
    // QDialog::event.
    return true;
  }
  return QDialog::event(e);
}

void MPopupSetupDdns::OnReply(const char* var) {
  const DdnsReply reply = ReadDdnsReply(var);
  enable_->SetCheck(reply.enabled);
  // A service number outside the list leaves both the list and cameraService_ as they were.
  if (reply.service >= 0 && reply.service < kDdnsServiceCount) {
    cameraService_ = reply.service;
    service_->SetCurSel(reply.service);
  }
  const struct {
    const DdnsReply::Text& text;
    MEdit* edit;
  } rows[] = {{reply.server, server_}, {reply.host, host_}, {reply.id, id_}, {reply.pw, password_}};
  for (const auto& row : rows) {
    // Only texts present in the reply replace a field; each is cut to kDdnsTextMax characters.
    if (row.text.has) row.edit->setText(QString::fromStdString(row.text.value).left(kDdnsTextMax));
  }
  ApplyEnabling();
}

void MPopupSetupDdns::OnRefused(std::uintptr_t section, std::intptr_t change) {
  // A refused reading leaves the fields as they are; a refused change is
  // told, since the popup stays open and nothing else would say it.
  if (change != 1) return;
  (void)section;
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupRefused)).arg(QStringLiteral("DDNS")));
}

void MPopupSetupDdns::OnSave() {
  DdnsValues values;
  values.enabled = enable_->Check();
  values.service = service_->CurSel() >= 0 ? service_->CurSel() : cameraService_;
  const struct {
    MEdit* edit;
    std::string& out;
  } rows[] = {{server_, values.server}, {host_, values.host}, {id_, values.id}, {password_, values.pw}};
  for (const auto& row : rows) {
    const QString typed = row.edit->text().left(kDdnsTextMax);
    // The first field that CheckTypedText rejects stops the save; nothing is sent.
    if (!CheckTypedText(typed, row.edit)) return;
    row.out = CameraText(typed);
  }
  const SetupPairs pairs = DdnsSetPairs(values);
  if (!pairs.ok()) {
    ShowRefusedCharacter(pairs.refused());
    return;
  }
  if (!pairs.Fits("DDNS", "SET")) {
    // Only the length is logged, never the text, which includes the password.
    LogMessage("%s:%d (DDNS: %d)\r\n", LOGPOS, static_cast<int>(pairs.text().size()));
    ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupTooLong)));
    return;
  }
  const int sent = link_.Request(slot_, "DDNS", "SET", pairs.text().c_str());
  // On success the popup stays open and waits for WM_SETUP_DDNS_SET to end it with kSave.
  if (sent != 1) {
    LogMessage("%s:%d (DDNS SET: %d)\r\n", LOGPOS, sent);
    ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupNotSent)));
  }
}

void MPopupSetupDdns::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::BoxBackground(size()));
  p.setPen(Qt::white);
  p.setFont(skin::BoldFont());
  p.drawText(QRect(5, 5, 200, 15), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
             QStringLiteral("DDNS Setup"));
  p.setPen(setup_look::kFrame);
  // Shrinking the rectangle by one pixel keeps the outline within the frame rectangle, since a 1
  // px pen draws one pixel past the right and bottom edges.
  for (const QRect& frame : frames_) p.drawRect(frame.adjusted(0, 0, -1, -1));
}




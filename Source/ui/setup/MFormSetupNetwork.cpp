/*
 * Runs the Network page: the address mode (PPPoE, DHCP or a fixed address), the DNS mode, the DDNS
 * popup and two port overrides. The choices live in two check box groups, and SelectAddress and
 * SelectDns keep each field's enabled state in step with them. Load sends NETWORK GET, and the
 * routed reply reaches OnReply, which sets the controls. Save reads the controls into a
 * NetworkControls with Shown, checks it, asks for confirmation and sends NETWORK SET. A saved DDNS
 * registration or a sent set is reported to the enclosing MPopupSetup window when there is one.
 */
#include "setup/MFormSetupNetwork.h"

#include <QRegularExpressionValidator>

#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "link/LinkMessages.h"
#include "setup/MPopupSetup.h"
#include "setup/MPopupSetupDdns.h"
#include "setup/SetupChecks.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

std::string Typed(const MEdit* edit, int count) { return CameraText(edit->text().left(count)); }

}  // namespace

MFormSetupNetwork::MFormSetupNetwork(QWidget* parent, SetupLink& link, int slot)
    : MFormBase(parent, link, slot, SetupPage::kNetwork), address_(new MCheckBoxGroup), dns_(new MCheckBoxGroup) {
  CreateControls();
  // Until the reply arrives, the page shows DHCP, automatic DNS and both ports unchecked with
  // their defaults.
  SelectAddress(AddressMode::kDhcp);
  SelectDns(false);
  SetPortChecked(http_, httpPort_, false, kDefaultHttpPort);
  SetPortChecked(control_, controlPort_, false, kDefaultControlPort);
  router().Register(WM_SETUP_NETWORK_GET,
                    [this](WindowMessageEvent& m) { OnReply(reinterpret_cast<const char*>(m.lParam)); });
}

// Frees the two groups that the constructor allocated.
MFormSetupNetwork::~MFormSetupNetwork() {
  delete address_;
  delete dns_;
}

void MFormSetupNetwork::Heading(const QString& text, QPoint at) {
  AddHeading(text, at);
  texts_.push_back({text, at, true});
}

void MFormSetupNetwork::Label(const QString& text, QPoint at) {
  AddLabel(text, at);
  texts_.push_back({text, at, false});
}

// Draws the frame and places the edit one pixel inside it. The object name is the id in decimal,
// as for every control on the page.
MEdit* MFormSetupNetwork::Field(int id, QRect frame, int maxLength) {
  AddFrame(frame);
  auto* edit = new MEdit(this, id, frame.adjusted(1, 1, -1, -1), kWhite, kBlack);
  edit->setMaxLength(maxLength);
  edit->setObjectName(QString::number(id));
  return edit;
}

void MFormSetupNetwork::CreateControls() {
  using namespace network_layout;
  const QColor background = setup_look::kBackground;
  auto choice = [this, background](const char* label, int id, int y) {
    MCheckBox* box = MCheckBox::Drawn(QString::fromLatin1(label), this, id,
                                      QRect(kChoiceX, y, kChoiceWidth, kChoiceHeight), background);
    box->setObjectName(QString::number(id));
    return box;
  };
  auto addressRow = [this](const char* label, int id, int y) {
    Label(QString::fromLatin1(label), {kLabelX, y + 2});
    return Field(id, QRect(kFieldX, y, kFieldWidth, kRowHeight), kAddressTextMax);
  };

  Heading(QStringLiteral("IP Setup"), {kHeadingX, kIpHeadingY});
  pppoe_ = choice("Use PPPoE", kPppoe, kPppoeY);
  Label(QStringLiteral("ID"), {kIdLabelX, kPppoeFieldsY + 2});
  id_ = Field(kId, QRect(kIdFieldX, kPppoeFieldsY, kPppoeFieldWidth, kRowHeight), kPppoeTextMax);
  Label(QStringLiteral("PW"), {kPwLabelX, kPppoeFieldsY + 2});
  pw_ = Field(kPw, QRect(kPwFieldX, kPppoeFieldsY, kPppoeFieldWidth, kRowHeight), kPppoeTextMax);
  pw_->setEchoMode(QLineEdit::Password);
  dhcp_ = choice("Obtain an IP address automatically", kDhcp, kDhcpY);
  static_ = choice("Use the following IP address", kStatic, kStaticY);
  ip_ = addressRow("IP address :", kIp, kIpY);
  mask_ = addressRow("Subnet mask :", kMask, kMaskY);
  gateway_ = addressRow("Default gateway :", kGateway, kGatewayY);

  Heading(QStringLiteral("DNS Setup"), {kHeadingX, kDnsHeadingY});
  autoDns_ = choice("Obtain DNS server address automatically", kAutoDns, kAutoDnsY);
  manualDns_ = choice("Use the following DNS server address", kManualDns, kManualDnsY);
  dns1_ = addressRow("Primary DNS server :", kDns1, kDns1Y);
  dns2_ = addressRow("Secondary DNS server :", kDns2, kDns2Y);

  Heading(QStringLiteral("DDNS Setup"), {kHeadingX, kDdnsHeadingY});
  ddns_ = MButton::Labelled(this, kDdns, kPortFieldX, kDdnsHeadingY - 4, kDdnsButtonSize, QStringLiteral("DDNS"));
  ddns_->setObjectName(QString::number(kDdns));

  Heading(QStringLiteral("Port Setup"), {kHeadingX, kPortHeadingY});
  // Each port row pairs a check with a field that accepts only digits, or nothing, up to
  // kPortTextMax of them.
  auto portRow = [&](const char* label, int checkId, int fieldId, int y, MCheckBox** check, MEdit** field) {
    *check = MCheckBox::Drawn(QString::fromLatin1(label), this, checkId,
                              QRect(kChoiceX, y + 1, kPortCheckWidth, kChoiceHeight), background);
    (*check)->setObjectName(QString::number(checkId));
    *field = Field(fieldId, QRect(kPortFieldX, y, kPortFieldWidth, kRowHeight), kPortTextMax);
    (*field)->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), *field));
  };
  portRow("Http", kHttp, kHttpPort, kHttpY, &http_, &httpPort_);
  portRow("Control", kControl, kControlPort, kControlY, &control_, &controlPort_);

  // The groups are filled and connected only after every box exists. The two port checks join no
  // group, so each one toggles on its own.
  for (MCheckBox* box : {pppoe_, dhcp_, static_}) {
    address_->Add(box);
    connect(box, &MCheckBox::commanded, this, [this](int id) { OnAddressChoice(id); });
  }
  for (MCheckBox* box : {autoDns_, manualDns_}) {
    dns_->Add(box);
    connect(box, &MCheckBox::commanded, this, [this](int id) { OnDnsChoice(id); });
  }
  for (MCheckBox* box : {http_, control_}) {
    connect(box, &MCheckBox::commanded, this, [this](int id) { OnPortCheck(id); });
  }
  connect(ddns_, &MButton::commanded, this, [this] { OpenDdns(); });
}

void MFormSetupNetwork::SelectAddress(AddressMode mode) {
  const bool pppoe = mode == AddressMode::kPppoe;
  const bool fixed = mode == AddressMode::kStatic;
  // Any mode other than PPPoE or a fixed address selects DHCP.
  address_->Select(pppoe ? kPppoe : fixed ? kStatic : kDhcp);
  id_->setEnabled(pppoe);
  pw_->setEnabled(pppoe);
  for (MEdit* edit : {ip_, mask_, gateway_}) edit->setEnabled(fixed);
  // A fixed address needs DNS servers typed by hand.
  autoDns_->setEnabled(!fixed);
  // Leaving the fixed mode enables the automatic DNS choice again but leaves the DNS selection as
  // it was.
  if (fixed) SelectDns(true);
}

void MFormSetupNetwork::SelectDns(bool manual) {
  dns_->Select(manual ? kManualDns : kAutoDns);
  dns1_->setEnabled(manual);
  dns2_->setEnabled(manual);
}

void MFormSetupNetwork::SetPortChecked(MCheckBox* check, MEdit* field, bool on, int resetPort) {
  check->SetCheck(on);
  field->setEnabled(on);
  // Only an unchecked port gets its default back. A checked field keeps its text, which is why the
  // caller that checks one passes 0.
  if (!on) field->setText(QString::number(resetPort));
}

AddressMode MFormSetupNetwork::Address() const {
  // No selection, or any other id, reads as DHCP.
  switch (address_->Selected()) {
    case kPppoe: return AddressMode::kPppoe;
    case kStatic: return AddressMode::kStatic;
    default: return AddressMode::kDhcp;
  }
}

bool MFormSetupNetwork::ManualDns() const { return dns_->Selected() == kManualDns; }

void MFormSetupNetwork::OnAddressChoice(int id) {
  switch (id) {
    // PPPoE and DHCP offer the DDNS popup each time they are chosen, before the selection changes.
    // The fixed address asks nothing.
    case kPppoe:
      OfferDdns();
      SelectAddress(AddressMode::kPppoe);
      break;
    case kDhcp:
      OfferDdns();
      SelectAddress(AddressMode::kDhcp);
      break;
    case kStatic: SelectAddress(AddressMode::kStatic); break;
    default: break;
  }
}

// Any id other than the manual choice selects automatic DNS.
void MFormSetupNetwork::OnDnsChoice(int id) { SelectDns(id == kManualDns); }

void MFormSetupNetwork::OnPortCheck(int id) {
  const bool http = id == kHttp;
  MCheckBox* check = http ? http_ : control_;
  MEdit* field = http ? httpPort_ : controlPort_;
  // A checked port is unchecked at once, with no question, and its default is restored.
  if (check->Check()) {
    SetPortChecked(check, field, false, http ? kDefaultHttpPort : kDefaultControlPort);
    return;
  }
  // Changing a port cuts the camera off behind a router until the router
  // follows: asked first.
  if (AskWarning(http ? 20065 : 20066) != kIdYes) return;
  // The box is checked and the field enabled. The field keeps its current text, the default set
  // when it was unchecked, for editing.
  SetPortChecked(check, field, true, 0);
}

void MFormSetupNetwork::OfferDdns() {
  // An address that may change needs the camera's name registered.
  if (AskWarning(20064) == kIdYes) OpenDdns();
}

void MFormSetupNetwork::OpenDdns() {
  // Run is modal and returns when the popup closes. Only the Save result marks a restart, and only
  // when the window is an MPopupSetup.
  MPopupSetupDdns popup(this, link(), slot());
  if (popup.Run() != MPopupSetupDdns::kSave) return;
  // The camera restarts with its new registration when the window closes.
  if (auto* w = qobject_cast<MPopupSetup*>(window())) w->SetRestartPending();
}

void MFormSetupNetwork::OnReply(const char* var) {
  const NetworkReply reply = ReadNetworkReply(var);
  // Each reply text is cut to its field's limit before it is shown.
  auto text = [](const std::string& value, int count) { return QString::fromStdString(value).left(count); };
  switch (reply.address) {
    case AddressMode::kPppoe:
      // The DNS choice stays as it is.
      address_->Select(kPppoe);
      // These are set by hand rather than through SelectAddress, which would also change the DNS
      // controls. The automatic DNS choice keeps its enabled state.
      id_->setEnabled(true);
      pw_->setEnabled(true);
      for (MEdit* edit : {ip_, mask_, gateway_}) edit->setEnabled(false);
      id_->setText(text(reply.id, kPppoeTextMax));
      pw_->setText(text(reply.pw, kPppoeTextMax));
      break;
    case AddressMode::kDhcp:
      SelectAddress(AddressMode::kDhcp);
      SelectDns(!reply.autoDns);
      // The DNS texts are filled only when the camera uses manual DNS. Otherwise the disabled
      // fields keep what they show.
      if (!reply.autoDns) {
        dns1_->setText(text(reply.dns1, kAddressTextMax));
        dns2_->setText(text(reply.dns2, kAddressTextMax));
      }
      break;
    case AddressMode::kStatic:
      // SelectAddress forces manual DNS here, so both DNS texts are filled as well.
      SelectAddress(AddressMode::kStatic);
      ip_->setText(text(reply.ip, kAddressTextMax));
      mask_->setText(text(reply.mask, kAddressTextMax));
      gateway_->setText(text(reply.gateway, kAddressTextMax));
      dns1_->setText(text(reply.dns1, kAddressTextMax));
      dns2_->setText(text(reply.dns2, kAddressTextMax));
      break;
  }
  // An unchanged port shows its default, and a changed one with port 0 keeps the field's current
  // text. For example, httpChanged with 8080 checks the box, enables the field and shows 8080.
  SetPortChecked(http_, httpPort_, reply.httpChanged, kDefaultHttpPort);
  if (reply.httpChanged && reply.httpPort != 0) httpPort_->setText(QString::number(reply.httpPort));
  SetPortChecked(control_, controlPort_, reply.controlChanged, kDefaultControlPort);
  if (reply.controlChanged && reply.controlPort != 0) controlPort_->setText(QString::number(reply.controlPort));
}

NetworkControls MFormSetupNetwork::Shown() const {
  NetworkControls shown;
  shown.address = Address();
  shown.manualDns = ManualDns();
  // Every field is read, whether it is enabled or not.
  shown.id = Typed(id_, kPppoeTextMax);
  shown.pw = Typed(pw_, kPppoeTextMax);
  shown.ip = Typed(ip_, kAddressTextMax);
  shown.mask = Typed(mask_, kAddressTextMax);
  shown.gateway = Typed(gateway_, kAddressTextMax);
  shown.dns1 = Typed(dns1_, kAddressTextMax);
  shown.dns2 = Typed(dns2_, kAddressTextMax);
  shown.httpChanged = http_->Check();
  shown.httpPort = Typed(httpPort_, kPortTextMax);
  shown.controlChanged = control_->Check();
  shown.controlPort = Typed(controlPort_, kPortTextMax);
  return shown;
}

QWidget* MFormSetupNetwork::FocusTarget(NetworkField field) const {
  switch (field) {
    case NetworkField::kId: return id_;
    case NetworkField::kPw: return pw_;
    case NetworkField::kIp: return ip_;
    case NetworkField::kMask: return mask_;
    case NetworkField::kGateway: return gateway_;
    case NetworkField::kDns1: return dns1_;
    case NetworkField::kDns2: return dns2_;
    case NetworkField::kHttpPort: return httpPort_;
    case NetworkField::kCtlPort: return controlPort_;
    // kNone gives nullptr, so Save focuses nothing.
    case NetworkField::kNone: break;
  }
  return nullptr;
}

void MFormSetupNetwork::Load(int slot) {
  (void)slot;  // the page belongs to one pane's window
  SendRequest("NETWORK", "GET");
}

int MFormSetupNetwork::Save(int slot) {
  (void)slot;
  const NetworkControls shown = Shown();
  const NetworkCheck check = CheckNetwork(shown);
  // CheckNetwork runs before the typed-text checks, which apply only to the PPPoE id and password.
  if (check.error != 0) {
    ShowError(check.error);
    if (QWidget* field = FocusTarget(check.focus)) field->setFocus(Qt::OtherFocusReason);
    return 0;
  }
  if (shown.address == AddressMode::kPppoe) {
    if (!CheckTypedText(id_->text().left(kPppoeTextMax), id_)) return 0;
    if (!CheckTypedText(pw_->text().left(kPppoeTextMax), pw_)) return 0;
  }
  const SetupPairs pairs = NetworkSetPairs(shown);
  // The window closes either way: the person chose not to save.
  if (AskWarning(20070) != kIdYes) return 1;
  // A failed send returns 0 without telling the window, so no restart is noted.
  if (!SendSet("NETWORK", pairs)) return 0;
  // The camera restarts on the acknowledgement, once.
  if (auto* w = qobject_cast<MPopupSetup*>(window())) w->NoteNetworkSetSent();
  return 1;
}

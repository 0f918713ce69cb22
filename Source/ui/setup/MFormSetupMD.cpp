/*
 * Builds the Motion Detect page's controls from the kRows and kActions tables and moves a
 * MotionForm between them and the camera. Load sends MDALARM GET, and the routed reply reaches
 * OnReply, which merges it into the form read back by Shown and shows it again. Each action or
 * authentication command, and each Show, ends in ApplyEnabling, which asks MotionFields which
 * fields and whether the check are usable for the form now shown. Save checks that form, then each
 * field's text, before sending MDALARM SET.
 */
#include "setup/MFormSetupMD.h"

#include "controls/MEdit.h"
#include "controls/MTrackBar.h"
#include "controls/MessageBoxes.h"
#include "link/LinkMessages.h"
#include "setup/SetupChecks.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// The typed fields: where each stands and what it is called.
struct FieldRow {
  MotionText text;
  int id;
  const char* label;
  int y;
  int width;
  bool masked;
};

constexpr int kStep = md_layout::kRowStep;
constexpr int kFtpY = md_layout::kFtpServerY;
constexpr int kSmtpY = md_layout::kSmtpServerY;
constexpr int kWide = md_layout::kWideField;
constexpr int kShort = md_layout::kShortField;

// Must stay in MotionText order, because FieldId indexes this table by the enum's value. The FTP
// rows sit at y 136, 162, 188 and 214. The SMTP server is at 248, the check at 274, then Id at
// 300, Pw at 326 and the two addresses at 352 and 378.
constexpr FieldRow kRows[kMotionTextCount] = {
    {MotionText::kFtpServer, MFormSetupMD::kFtpServer, "FTP Server", kFtpY, kWide, false},
    {MotionText::kFtpDir, MFormSetupMD::kFtpDir, "FTP Directory", kFtpY + kStep, kShort, false},
    {MotionText::kFtpId, MFormSetupMD::kFtpId, "Id", kFtpY + 2 * kStep, kShort, false},
    {MotionText::kFtpPw, MFormSetupMD::kFtpPw, "Pw", kFtpY + 3 * kStep, kShort, true},
    {MotionText::kSmtpServer, MFormSetupMD::kSmtpServer, "SMTP Server", kSmtpY, kWide, false},
    // the authentication check takes the row below the SMTP server
    {MotionText::kSmtpId, MFormSetupMD::kSmtpId, "Id", kSmtpY + 2 * kStep, kShort, false},
    {MotionText::kSmtpPw, MFormSetupMD::kSmtpPw, "Pw", kSmtpY + 3 * kStep, kShort, true},
    {MotionText::kSendMail, MFormSetupMD::kSendMail, "Send E-mail", kSmtpY + 4 * kStep, kWide, false},
    {MotionText::kRecvMail, MFormSetupMD::kRecvMail, "Receive E-mail", kSmtpY + 5 * kStep, kWide, false},
};

struct ActionBox {
  MotionAction action;
  int id;
  const char* label;
};
// Shown and Show map between a selected box id and a MotionAction through this table.
constexpr ActionBox kActions[3] = {
    {MotionAction::kNone, MFormSetupMD::kDisable, "Disable"},
    {MotionAction::kFtp, MFormSetupMD::kSendFtp, "Send FTP"},
    {MotionAction::kSmtp, MFormSetupMD::kSendEmail, "Send E-mail"},
};

}  // namespace

MFormSetupMD::MFormSetupMD(QWidget* parent, SetupLink& link, int slot)
    : MFormBase(parent, link, slot, SetupPage::kMdalarm) {
  CreateControls();
  // CreateControls must run first, because Show writes every control and reads them back through
  // ApplyEnabling.
  Show(MotionForm());  // Disable, authentication on, the bar at its start
  router().Register(WM_SETUP_MDALARM_GET, [this](WindowMessageEvent& m) {
    OnReply(reinterpret_cast<const char*>(m.lParam));
  });
}

int MFormSetupMD::FieldId(MotionText t) { return kRows[static_cast<std::size_t>(t)].id; }

// Keeps each painted heading and label with its position, so PaintedTexts can report all of them
// for the layout checks.
void MFormSetupMD::Heading(const QString& text, QPoint at) {
  AddHeading(text, at);
  texts_.push_back({text, at, true});
}

void MFormSetupMD::Label(const QString& text, QPoint at) {
  AddLabel(text, at);
  texts_.push_back({text, at, false});
}

void MFormSetupMD::CreateControls() {
  using namespace md_layout;
  const QColor background = setup_look::kBackground;

  // Created top down: the keyboard goes through them in this order.
  Heading(QStringLiteral("Motion Detect Setup"), {kHeadingX, kMotionHeadingY});
  Label(QStringLiteral("Sensitivity : "), {kLabelX, kSensitivityY + 2});
  sensitivity_ = MTrackBar::Drawn(this, kSensitivity, kControlX, kSensitivityY, kBarSize);
  // The second argument is the bar's width inside its two track margins, divided by
  // kSensitivityMax.
  sensitivity_->SetRange(kSensitivityMax, (kBarSize.width() - 2 * kTrackMargin) / kSensitivityMax);
  sensitivity_->setObjectName(QString::number(kSensitivity));

  Heading(QStringLiteral("Alarm Setup"), {kHeadingX, kAlarmHeadingY});
  for (int i = 0; i < 3; ++i) {
    MCheckBox* box = MCheckBox::Drawn(QString::fromLatin1(kActions[i].label), this, kActions[i].id,
                                      QRect(kActionX[i], kActionY, kActionWidth[i], kCheckHeight), background);
    box->setObjectName(QString::number(box->id()));
    actions_.Add(box);
    connect(box, &MCheckBox::commanded, this, [this](int id) { OnCommand(id); });
  }

  for (const FieldRow& row : kRows) {
    // The authentication check is created just before the SMTP Id row, so in creation order it
    // falls between the SMTP server and its Id.
    if (row.text == MotionText::kSmtpId) {
      auth_ = MCheckBox::Drawn(QStringLiteral("Enable Authentication"), this, kSmtpAuth,
                               QRect(kLabelX, kAuthY, kControlX + kShortField - kLabelX, kCheckHeight),
                               background);
      auth_->setObjectName(QString::number(kSmtpAuth));
      connect(auth_, &MCheckBox::commanded, this, [this](int id) { OnCommand(id); });
    }
    Label(QString::fromLatin1(row.label), {kLabelX, row.y + 2});
    const QRect frame(kControlX, row.y, row.width, kFieldHeight);
    AddFrame(frame);
    // The edit sits one pixel inside its drawn frame. A wide row at (150, 136), 250 by 21, gives
    // an edit at (151, 137), 248 by 19.
    auto* edit = new MEdit(this, row.id, frame.adjusted(1, 1, -1, -1), kWhite, kBlack);
    edit->setObjectName(QString::number(row.id));
    edit->setFrame(false);
    edit->setMaxLength(kMotionTextMax[static_cast<std::size_t>(row.text)]);
    if (row.masked) edit->setEchoMode(QLineEdit::Password);
    edits_[static_cast<std::size_t>(row.text)] = edit;
  }
}

MotionForm MFormSetupMD::Shown() const {
  MotionForm form;
  form.sensitivity = sensitivity_->Pos();
  form.action = MotionAction::kNone;
  // When no box is selected, or the selection matches no table entry, the action stays kNone.
  const int selected = actions_.Selected();
  for (const ActionBox& a : kActions) {
    if (a.id == selected) form.action = a.action;
  }
  form.auth = auth_->Check();
  for (const FieldRow& row : kRows) form[row.text] = CameraText(Edit(row.text)->text());
  return form;
}

void MFormSetupMD::Show(const MotionForm& form) {
  sensitivity_->SetPos(form.sensitivity);
  for (const ActionBox& a : kActions) {
    if (a.action == form.action) actions_.Select(a.id);
  }
  auth_->SetCheck(form.auth);
  for (const FieldRow& row : kRows) {
    MEdit* edit = Edit(row.text);
    const QString text = QString::fromUtf8(form[row.text].c_str());
    // Only a changed text is set, so a field already showing the value keeps its cursor and undo
    // history.
    if (edit->text() != text) edit->setText(text);
  }
  // This comes last because ApplyEnabling reads the controls back through Shown.
  ApplyEnabling();
}

void MFormSetupMD::ApplyEnabling() {
  const MotionForm form = Shown();
  for (const FieldRow& row : kRows) Edit(row.text)->setEnabled(MotionFields::Enabled(form, row.text));
  auth_->setEnabled(MotionFields::SmtpEnabled(form));
}

void MFormSetupMD::OnCommand(int id) {
  if (id == kSmtpAuth) {
    // The page flips the authentication box itself. Any other id is an action box, which the group
    // makes its single selection.
    auth_->SetCheck(!auth_->Check());
  } else {
    actions_.Select(id);
  }
  ApplyEnabling();
}

void MFormSetupMD::OnReply(const char* var) {
  MotionForm form = Shown();  // fields the camera leaves unset keep their text
  MotionFields::ReadReply(var, &form);
  Show(form);
}

void MFormSetupMD::Load(int slot) {
  (void)slot;  // the page belongs to one pane's window
  SendRequest("MDALARM", "GET");
}

int MFormSetupMD::Save(int slot) {
  (void)slot;
  const MotionForm form = Shown();
  const MotionCheck check = MotionFields::Check(form);
  // MotionFields' check runs first and names the field to focus. Only then is each row's text
  // checked, enabled or not, and Save stops at the first refusal.
  if (check.errorId != 0) {
    ShowError(check.errorId);
    Edit(check.field)->setFocus(Qt::OtherFocusReason);
    return 0;
  }
  for (const FieldRow& row : kRows) {
    if (!CheckTypedText(Edit(row.text)->text(), Edit(row.text))) return 0;
  }
  return SendSet("MDALARM", MotionFields::SetPairs(form)) ? 1 : 0;
}

/*
 * Edits the camera's accounts and its viewer limit. The constructor builds the list, the three
 * buttons and the two-digit limit field, and routes the camera's messages to the handlers. The
 * USER reply fills the limit and only then asks PASSWD, whose reply fills the list. Each account
 * change is recorded in fields_ once it has gone out. An acknowledgement redraws the list from
 * fields_, or reads it again when fields_ does not accept it. A refused change is dropped from
 * fields_ and the list is read again. Save writes only the limit.
 */
#include "setup/MFormSetupUser.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpressionValidator>

#include "StringTable.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MEdit.h"
#include "controls/MListViewCtrl.h"
#include "controls/MessageBoxes.h"
#include "link/LinkMessages.h"
#include "setup/MPopupSetupUser.h"
#include "setup/SetupChecks.h"

namespace {

// Any other answer from AskQuestion ends the command with nothing sent.
constexpr int kAnswerYes = 6;
// The section number a WM_SETUP_REFUSED message carries in wParam for PASSWD; only refusals in
// this section touch the account list.
constexpr std::uintptr_t kSectionPasswd = 4;
// The field takes at most two digits, and a longer limit read from the camera is cut the same way:
// 123 shows as 12.
constexpr int kLimitDigits = 2;

using Kind = UserFields::Change::Kind;

}  // namespace

MFormSetupUser::MFormSetupUser(QWidget* parent, SetupLink& link, int slot)
    : MFormBase(parent, link, slot, SetupPage::kUser) {
  using namespace user_layout;
  const QString heading = QStringLiteral("User Setup");
  const QString limitLabel = QStringLiteral("Maximum number of simultaneous users");
  AddHeading(heading, kHeadingAt);
  texts_.push_back({heading, kHeadingAt, true});
  AddLabel(limitLabel, kLimitLabelAt);
  texts_.push_back({limitLabel, kLimitLabelAt, false});
  AddFrame(kListRect.adjusted(-1, -1, 1, 1));
  AddFrame(kLimitRect.adjusted(-1, -1, 1, 1));

  // The list's selection decides which of Modify and Delete is shown (OnSelection).
  list_ = new MListViewCtrl(this, MFormSetupUser::kList, kListRect);
  list_->setObjectName(QString::number(MFormSetupUser::kList));
  list_->InsertColumn(0, QStringLiteral("ID"), kIdColumnWidth);
  list_->InsertColumn(1, QStringLiteral("Group"), kGroupColumnWidth);
  // The group column gives way to the scroll bar of a long list.
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { OnSelection(); });

  auto button = [this](int id, QPoint at, const char* label) {
    MButton* b = MButton::Labelled(this, id, at.x(), at.y(), kButtonSize, QString::fromLatin1(label));
    b->setObjectName(QString::number(id));
    connect(b, &MButton::commanded, this, [this](int pressed) { Command(pressed); });
    return b;
  };
  add_ = button(kAdd, kAddAt, "Add");
  delete_ = button(kDelete, kDeleteAt, "Delete");
  // Modify sits where Delete is and starts hidden; selecting an administrators' row swaps the two.
  modify_ = button(kModify, kDeleteAt, "Modify");
  modify_->hide();

  limit_ = new MEdit(this, MFormSetupUser::kLimit, user_layout::kLimitRect, Qt::white, Qt::black);
  limit_->setObjectName(QString::number(MFormSetupUser::kLimit));
  limit_->setFrame(false);
  limit_->setTextMargins(2, 0, 2, 0);
  limit_->setMaxLength(kLimitDigits);
  // The validator allows empty text, so Save may read an empty field; LimitToSend decides what
  // that means.
  limit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), limit_));

  router().Register(WM_SETUP_USER_GET, [this](WindowMessageEvent& m) {
    OnUserReply(reinterpret_cast<const char*>(m.lParam));
  });
  router().Register(WM_SETUP_PASSWD_GET, [this](WindowMessageEvent& m) {
    OnPasswdReply(reinterpret_cast<const char*>(m.lParam));
  });
  // Acknowledgements carry no text; the kind alone tells fields_ which awaited change the camera
  // confirmed.
  router().Register(WM_SETUP_PASSWD_ADD, [this](WindowMessageEvent&) { OnAcknowledged(Kind::kAdd); });
  router().Register(WM_SETUP_PASSWD_MOD, [this](WindowMessageEvent&) { OnAcknowledged(Kind::kModify); });
  router().Register(WM_SETUP_PASSWD_DEL, [this](WindowMessageEvent&) { OnAcknowledged(Kind::kDelete); });
  router().Register(WM_SETUP_REFUSED, [this](WindowMessageEvent& m) { OnRefused(m.wParam, m.lParam); });
}

void MFormSetupUser::Load(int slot) {
  (void)slot;  // the page belongs to one pane's window
  SendRequest("USER", "GET");
}

int MFormSetupUser::Save(int slot) {
  (void)slot;
  const int limit = fields_.LimitToSend(limit_->text());
  // A limit of 0 or below is never sent.
  if (limit <= 0) {
    // No viewer limit typed and none read: there is nothing to write.
    LogMessage("%s:%d (no limit)\r\n", LOGPOS);
    return 1;
  }
  // A request that did not go out makes Save return 0.
  return SendSet("USER", UserFields::LimitPairs(limit)) ? 1 : 0;
}

void MFormSetupUser::Command(int id) {
  switch (id) {
    case kAdd: AddAccount(); break;
    case kModify: ModifyAdministrator(); break;
    case kDelete: DeleteAccount(); break;
    default: break;
  }
}

void MFormSetupUser::OnUserReply(const char* var) {
  fields_.ReadUserReply(var);
  limit_->setText(QString::number(fields_.cameraLimit()).left(kLimitDigits));
  SendRequest("PASSWD", "GET");
}

void MFormSetupUser::OnPasswdReply(const char* var) {
  // When fields_ does not take the reply, the list keeps what it showed.
  if (fields_.ReadPasswdReply(var)) ShowList();
}

void MFormSetupUser::OnAcknowledged(Kind kind) {
  if (fields_.Acknowledged(kind)) {
    ShowList();
  } else {
    ReloadList();
  }
}

void MFormSetupUser::OnRefused(std::uintptr_t section, std::intptr_t change) {
  if (change != 1) return;  // a refused reading leaves the page as it was
  if (section == kSectionPasswd) {
    // The refused change is the oldest one sent; the list is read again
    // before the box waits for its OK, so the answers keep their order.
    fields_.Refused();
    ReloadList();
  }
  constexpr std::uintptr_t kSections = sizeof kSetupSectionNames / sizeof kSetupSectionNames[0];
  const char* name = section < kSections ? kSetupSectionNames[section] : "";
  // A section number outside the names table shows an empty name rather than reading past the
  // table.
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupRefused)).arg(QLatin1String(name)));
}

void MFormSetupUser::ReloadList() { SendRequest("PASSWD", "GET"); }

void MFormSetupUser::ShowList() {
  // The selected ID is kept before the rows are cleared, so the same account is selected again
  // after the redraw. If that ID is gone, nothing is selected.
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  const QString selectedId = rows.isEmpty() ? QString() : list_->ItemText(rows.front().row(), 0);
  list_->DeleteAllItems();
  int again = -1;
  // Rows follow the order of fields_.accounts().
  for (const UserAccount& account : fields_.accounts()) {
    const QString id = QString::fromStdString(account.id);
    const int row = list_->InsertItem(list_->rowCount(), id);
    list_->SetItemText(row, 1, QString::fromLatin1(UserFields::GroupText(account.group)));
    if (!selectedId.isEmpty() && id == selectedId) again = row;
  }
  if (again >= 0) list_->selectRow(again);
}

void MFormSetupUser::OnSelection() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // An emptied selection leaves both buttons as they were.
  if (rows.isEmpty()) return;
  // A row counts as an administrator by the group text shown in column 1.
  const bool admin = list_->ItemText(rows.front().row(), 1) == QLatin1String(UserFields::GroupText(kGroupAdmins));
  modify_->setVisible(admin);
  delete_->setVisible(!admin);
}

bool MFormSetupUser::SendChange(const char* method, const std::string& var, UserFields::Change change) {
  // The change is recorded only after the request has gone out, so a failed send leaves nothing
  // waiting for an acknowledgement.
  if (!SendRequest("PASSWD", method, var.c_str())) return false;
  fields_.Sent(std::move(change));
  return true;
}

void MFormSetupUser::AddAccount() {
  MPopupAddUser popup(this);
  if (RunUserPopup(popup) != MPopupAddUser::kSave) return;
  const std::string id = CameraText(popup.Id());
  const int group = popup.Group();
  // A non-zero result is the message shown, and nothing goes to the camera.
  if (const int refused = fields_.CheckAdd(id); refused != 0) {
    ShowError(refused);
    return;
  }
  SendChange("ADD", UserFields::AddText(id, group, CameraText(popup.Password())), {Kind::kAdd, id, {}, group});
}

void MFormSetupUser::ModifyAdministrator() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // The account modified is always fields_.accounts().front(), so only row 0 may be selected for
  // it.
  if (rows.isEmpty() || rows.front().row() != 0 || fields_.accounts().empty()) return;
  if (AskQuestion(20095) != kAnswerYes) return;
  const std::string oldId = fields_.accounts().front().id;
  MPopupModifyUser popup(this, QString::fromStdString(oldId));
  if (RunUserPopup(popup) != MPopupModifyUser::kSave) return;
  const std::string newId = CameraText(popup.Id());
  if (const int refused = fields_.CheckModify(oldId, newId); refused != 0) {
    ShowError(refused);
    return;
  }
  // The recorded change keeps both the old and the new ID in the administrators' group, for
  // fields_ to match against the acknowledgement.
  SendChange("MOD", UserFields::ModifyText(oldId, newId, CameraText(popup.Password())),
             {Kind::kModify, oldId, newId, kGroupAdmins});
}

void MFormSetupUser::DeleteAccount() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    ShowError(20077);
    return;
  }
  // The ID comes from the shown row, so the question names the account as the list shows it.
  const QString shown = list_->ItemText(rows.front().row(), 0);
  if (AskQuestion(20097, shown) != kAnswerYes) return;
  const std::string id = CameraText(shown);
  // A second Delete of the same ID before the camera answers sends nothing more.
  if (fields_.DeletePending(id)) return;  // already asked, its answer is awaited
  SendChange("DEL", UserFields::DeleteText(id), {Kind::kDelete, id, {}, kGroupUsers});
}

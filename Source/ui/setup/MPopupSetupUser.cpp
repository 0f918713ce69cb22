/*
 * Implements the user page's modal popups. MPopupUserBase builds the shared ID, password and
 * confirmation rows, the buttons and the painted labels and frames; each subclass adds its group
 * choices and picks the initial group. Every button press goes through Command, where Save ends
 * the popup only when Checked passes, and Escape also ends it with kCancel. RunUserPopup runs a
 * popup modally, or hands it to the hook installed with SetUserPopupHook.
 */
#include "setup/MPopupSetupUser.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "StringTable.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "setup/SetupChecks.h"
#include "setup/UserFields.h"

namespace {

constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};
constexpr int kTitleBand = 25;  // the band that drags the popup
constexpr int kFieldX = 147;    // edits and group choices
constexpr int kFieldRight = 269;
constexpr int kLabelRight = 143;  // labels end here, right-aligned
constexpr int kRowHeight = 18;
// Rows (top of the edit or choice).
constexpr int kIdY = 49;
constexpr int kPasswordY = 128;
constexpr int kConfirmY = 150;
const QColor kLabelColour(0x31, 0x31, 0x31);
const QColor kFrameColour(0x56, 0x8C, 0x00);
const QColor kBackground(244, 244, 240);  // the popup's face below its band

// One hook shared by every popup; it is empty until SetUserPopupHook sets it.
UserPopupHook& Hook() {
  static UserPopupHook hook;
  return hook;
}

}  // namespace

MPopupUserBase::MPopupUserBase(QWidget* parent, const QString& title, int saveId, QPoint saveAt, QPoint cancelAt)
    : MDialog(parent, kTitleBand),
      title_(title),
      titleRect_(5, 5, kSize.width() - 5 - 24 - 5, 20),
      titleFont_(fit::FittingFont(skin::BoldFont(), title, titleRect_.width())),
      saveId_(saveId) {
  setFixedSize(kSize);
  setModal(true);
  setWindowTitle(title_);

  AddLabel(QStringLiteral("ID"), kIdY);
  id_ = AddEdit(kIdEdit, kIdY, false);
  AddLabel(QStringLiteral("Password"), kPasswordY);
  password_ = AddEdit(kPasswordEdit, kPasswordY, true);
  AddLabel(QStringLiteral("Confirm Password"), kConfirmY);
  confirm_ = AddEdit(kConfirmEdit, kConfirmY, true);

  auto button = [this](int id, QPoint at, QSize size, const QString& label) {
    MButton* b = MButton::Labelled(this, id, at.x(), at.y(), size, label);
    b->setObjectName(QString::number(id));
    // Every button routes through Command, so tests calling Command see the same behaviour as
    // presses.
    connect(b, &MButton::commanded, this, [this](int pressed) { Command(pressed); });
  };
  button(kClose, {kSize.width() - 24, 5}, kCloseSize, QStringLiteral("×"));
  button(saveId, saveAt, kButtonSize, QStringLiteral("Save"));
  button(kCancel, cancelAt, kButtonSize, QString::fromUtf8(UiString(UiText::kCancel)));
}

void MPopupUserBase::AddLabel(const QString& text, int y) {
  QFont font = skin::PlainFont();
  font = fit::FittingFont(font, text, kLabelRight - 4);
  const int width = fit::TextWidth(font, text);
  // The label is right-aligned so it ends at x 143; its box starts at 143 minus the fitted text
  // width, at most 139 px.
  labels_.push_back({text, QRect(kLabelRight - width, y, width, kRowHeight)});
}

void MPopupUserBase::AddGroupLabel(int y) { AddLabel(QStringLiteral("Group"), y); }

MEdit* MPopupUserBase::AddEdit(int id, int y, bool hidden) {
  // Each edit is 269 - 147 = 122 px wide and 18 px high; the stored frame lies 1 px outside it on
  // every side.
  auto* edit = new MEdit(this, id, QRect(kFieldX, y, kFieldRight - kFieldX, kRowHeight), Qt::white, Qt::black);
  edit->setObjectName(QString::number(id));
  edit->setMaxLength(kAccountTextMax);
  edit->setFrame(false);
  edit->setTextMargins(2, 0, 2, 0);
  if (hidden) edit->setEchoMode(QLineEdit::Password);
  frames_.push_back(edit->geometry().adjusted(-1, -1, 1, 1));
  return edit;
}

MCheckBox* MPopupUserBase::AddGroupChoice(int id, const QString& label, const QRect& rect, int group) {
  MCheckBox* box = MCheckBox::Drawn(label, this, id, rect, kBackground);
  box->setObjectName(QString::number(id));
  groups_.Add(box);
  choiceGroups_.push_back({id, group});
  connect(box, &MCheckBox::commanded, this, [this](int chosen) { SelectGroup(chosen); });
  return box;
}

void MPopupUserBase::SelectGroup(int id) {
  // An id that belongs to no choice matches nothing here, so the selection and group_ stay as they
  // were.
  for (const auto& [choice, group] : choiceGroups_) {
    if (choice != id) continue;
    groups_.Select(id);
    group_ = group;
  }
}

QString MPopupUserBase::Id() const { return id_->text(); }
QString MPopupUserBase::Password() const { return password_->text(); }

bool MPopupUserBase::Checked() {
  const AccountCheck check = UserFields::CheckAccount(id_->text(), password_->text(), confirm_->text());
  if (!check.ok()) {
    ShowError(check.messageId);
    if (check.clearId) id_->clear();
    if (check.clearPasswords) {
      password_->clear();
      confirm_->clear();
    }
    (check.clearId || check.messageId == 20072 ? id_ : password_)->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // The confirmation equals the password, so it needs no check of its own.
  return CheckTypedText(id_->text(), id_) && CheckTypedText(password_->text(), password_);
}

void MPopupUserBase::Command(int id) {
  if (id == saveId_) {
    // A failed check leaves the popup open, with the box already shown by Checked.
    if (Checked()) done(saveId_);
  } else if (id == kCancel || id == kClose) {
    done(id);
  }
}

// Escape ends the popup with kCancel rather than the dialog default of 0.
void MPopupUserBase::reject() { done(kCancel); }  // Escape is Cancel

void MPopupUserBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::BoxBackground(size()));
  p.setFont(titleFont_);
  p.setPen(Qt::white);
  p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  p.setPen(kLabelColour);
  for (const PaintedLabel& label : labels_) {
    // The font is fitted the same way as in AddLabel, so the text fills the rectangle measured
    // there.
    p.setFont(fit::FittingFont(skin::PlainFont(), label.text, kLabelRight - 4));
    p.drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
  }
  p.setPen(kFrameColour);
  for (const QRect& frame : frames_) p.drawRect(frame.adjusted(0, 0, -1, -1));
}



void MPopupUserBase::showEvent(QShowEvent* e) {
  MDialog::showEvent(e);
  // Runs after the base handler, so the ID edit takes focus each time the popup is shown.
  id_->setFocus(Qt::OtherFocusReason);
}

MPopupAddUser::MPopupAddUser(QWidget* parent)
    : MPopupUserBase(parent, StringText(20096), kSave, {69, 180}, {147, 180}) {
  AddGroupLabel(79);
  AddGroupChoice(kUser, QStringLiteral("User"), QRect(kFieldX, 79, 50, kRowHeight), kGroupUsers);
  AddGroupChoice(kPowerUser, QStringLiteral("Power User"), QRect(kFieldX, 99, kFieldRight - kFieldX, kRowHeight), kGroupPowers);
  // Starts on the plain user choice, setting group_ to 2.
  SelectGroup(kUser);
}

MPopupModifyUser::MPopupModifyUser(QWidget* parent, const QString& currentId)
    : MPopupUserBase(parent, StringText(20095), kSave, {71, 197}, {148, 197}) {
  AddGroupLabel(99);
  AddGroupChoice(kAdministrator, QStringLiteral("Administrator"), QRect(kFieldX, 99, kFieldRight - kFieldX, kRowHeight),
                 kGroupAdmins);
  SelectGroup(kAdministrator);
  // Set after the base constructor has built id_; the check on Save still applies to this text.
  id_->setText(currentId);
}

int RunUserPopup(MPopupUserBase& popup) {
  // With a hook installed, the popup is never executed; the hook's return value stands in for
  // exec's.
  if (Hook()) return Hook()(popup);
  return popup.exec();
}

UserPopupHook SetUserPopupHook(UserPopupHook hook) {
  // The previous hook is returned so a caller can restore it afterwards.
  UserPopupHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

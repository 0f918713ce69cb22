// The camera setup window's user page on the fake setup link: the account
// list a camera's PASSWD answer shows, the checks of the add and
// administrator popups, the requests of add, modify and delete and what
// their answers (acknowledged or refused) do to the list, the viewer limit
// Save writes, and the layout of the page and its popups in both languages.
#include <QtTest>

#include <functional>
#include <memory>

#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MEdit.h"
#include "controls/MListViewCtrl.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormSetupUser.h"
#include "setup/MPopupSetupUser.h"

namespace {

constexpr int kSlot = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kRefusedCharacterBox = 0;  // the separator box has no message id of its own
const std::string kTwoAccounts = "admin=0=4;bob=2=4;";

using Page = MFormSetupUser;
using Rows = QList<QStringList>;

MEdit* Edit(QWidget* w, int id) {
  auto* edit = w->findChild<MEdit*>(QString::number(id));
  if (edit == nullptr) qFatal("no edit %d", id);
  return edit;
}

// What a popup is given and which button is pressed: the group choice
// (0: leave it), then Save; a popup that stays open is cancelled.
struct Typed {
  QString id, password, confirm;
  int choice = 0;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class SetupUserTest : public QObject {
  Q_OBJECT
  RecordingPresenter boxes_;
  FakeSetupLink link_;
  std::unique_ptr<Page> page_;
  std::vector<Typed> typed_;  // answers of the popups the page opens, in order
  int popupsRun_ = 0;

  void Make() {
    page_.reset();
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    boxes_.details.clear();
    boxes_.answer = kYes;
    typed_.clear();
    popupsRun_ = 0;
    page_ = std::make_unique<Page>(nullptr, link_, kSlot);
    page_->show();
  }
  // A page showing |accounts|, requests cleared.
  void MakeWith(const std::string& accounts) {
    Make();
    QVERIFY(link_.Reply(kSlot, SetupPage::kUser, WM_SETUP_PASSWD_GET, accounts));
    link_.requests.clear();
  }
  MListViewCtrl* List() const { return page_->findChild<MListViewCtrl*>(QString::number(Page::kList)); }
  Rows Shown() const {
    Rows rows;
    for (int r = 0; r < List()->rowCount(); ++r) rows.append({List()->ItemText(r, 0), List()->ItemText(r, 1)});
    return rows;
  }
  void Select(int row) { List()->selectRow(row); }
  void Answer(unsigned message, const std::string& var = "") {
    QVERIFY(link_.Reply(kSlot, SetupPage::kUser, message, var));
  }
  // The refusal the link posts: the section code in wParam, 1 for a change.
  void Refused(std::uintptr_t section, std::intptr_t change) {
    WindowTarget* target = link_.Target(kSlot, SetupPage::kUser);
    QVERIFY(target != nullptr);
    target->Send(WM_SETUP_REFUSED, section, change);
  }
  // Fills a popup as the person would, presses Save, and cancels it when
  // it stayed open.
  static int Fill(MPopupUserBase& popup, const Typed& t) {
    if (!t.id.isNull()) Edit(&popup, MPopupUserBase::kIdEdit)->setText(t.id);
    Edit(&popup, MPopupUserBase::kPasswordEdit)->setText(t.password);
    Edit(&popup, MPopupUserBase::kConfirmEdit)->setText(t.confirm);
    if (t.choice != 0) popup.findChild<MCheckBox*>(QString::number(t.choice))->commanded(t.choice);
    popup.Command(popup.inherits("MPopupAddUser") ? int(MPopupAddUser::kSave) : int(MPopupModifyUser::kSave));
    if (popup.result() == 0) popup.Command(MPopupUserBase::kCancel);
    return popup.result();
  }
  void Add(const QString& id, const QString& password = QStringLiteral("secret"), int choice = 0) {
    typed_.push_back({id, password, password, choice});
    page_->Command(Page::kAdd);
  }
  std::vector<std::string> Lines() const { return link_.Lines(); }

 private slots:
  void initTestCase() {
    SetBoxPresenter(&boxes_);
    SetUserPopupHook([this](MPopupUserBase& popup) {
      if (popupsRun_ >= static_cast<int>(typed_.size())) return int(MPopupUserBase::kCancel);
      return Fill(popup, typed_[popupsRun_++]);
    });
  }
  void cleanup() {
    page_.reset();
    SetLanguage(Language::kKorean);
  }
  void cleanupTestCase() {
    SetUserPopupHook(nullptr);
    SetBoxPresenter(nullptr);
  }

  // Opening the tab asks USER, its answer fills the limit and asks PASSWD.
  void loadAsksUserThenAccounts() {
    Make();
    page_->Load(kSlot);
    QCOMPARE(Lines(), std::vector<std::string>{"USER GET"});
    Answer(WM_SETUP_USER_GET, "ALLOW_MAX=7;");
    QCOMPARE(Edit(page_.get(), Page::kLimit)->text(), QStringLiteral("7"));
    QCOMPARE(Lines(), (std::vector<std::string>{"USER GET", "PASSWD GET"}));
    Answer(WM_SETUP_PASSWD_GET, kTwoAccounts);
    QCOMPARE(Shown(), (Rows{{"admin", "Admins"}, {"bob", "Users"}}));
    QVERIFY(boxes_.shown.isEmpty());
  }

  // Records of three tokens at '=', ';' or LF; the third never shows. An
  // answer without a whole record leaves the list as it was.
  void accountList_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("rows");
    const Rows before{{"admin", "Admins"}, {"bob", "Users"}};
    QTest::newRow("admin and user") << "root=0=4;ann=2=1;" << Rows{{"root", "Admins"}, {"ann", "Users"}};
    QTest::newRow("power user, line ends")
        << "root=0=4\npete=1=4\n" << Rows{{"root", "Admins"}, {"pete", "Powers"}};
    QTest::newRow("unknown group empty, later records read")
        << "root=0=4;odd=7=1;ann=2=1;" << Rows{{"root", "Admins"}, {"odd", ""}, {"ann", "Users"}};
    QTest::newRow("empty tokens skipped") << "root==0;;4;ann=2=1" << Rows{{"root", "Admins"}, {"ann", "Users"}};
    QTest::newRow("last record without its group") << "root=0=4;ann" << Rows{{"root", "Admins"}};
    QTest::newRow("last record without its third token")
        << "root=0=4;ann=1" << Rows{{"root", "Admins"}, {"ann", "Powers"}};
    QTest::newRow("answer without VAR keeps the list") << "0" << before;
    QTest::newRow("empty answer keeps the list") << "" << before;
  }
  void accountList() {
    QFETCH(QString, reply);
    QFETCH(Rows, rows);
    MakeWith(kTwoAccounts);
    Answer(WM_SETUP_PASSWD_GET, reply.toStdString());
    QCOMPARE(Shown(), rows);
  }

  // The popups' checks in their order; lengths count characters.
  void accountChecks_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("message");
    const QString p31(31, 'p'), p32(32, 'p');
    QTest::newRow("ID empty first") << "" << "" << "" << 20072;
    QTest::newRow("password empty before the ID's length") << "ab" << "" << "" << 20073;
    QTest::newRow("ID of 3") << "abc" << "pass" << "pass" << 20074;
    QTest::newRow("ID of 32") << QString(32, 'i') << "pass" << "pass" << 20074;
    QTest::newRow("password of 3") << "abcd" << "pas" << "pas" << 20075;
    QTest::newRow("password of 32") << "abcd" << p32 << p32 << 20075;
    QTest::newRow("confirmation differs") << "abcd" << "pass" << "Pass" << 20076;
    QTest::newRow("4 and 4 accepted") << "abcd" << "pass" << "pass" << 0;
    QTest::newRow("31 and 31 accepted") << QString(31, 'i') << p31 << p31 << 0;
    QTest::newRow("Hangul ID of 4 characters") << QString::fromUtf8("\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC")
                                               << "pass" << "pass" << 0;
  }
  void accountChecks() {
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, message);
    QCOMPARE(UserFields::CheckAccount(id, password, confirm).messageId, message);
  }

  // A failed check shows its box, clears its fields and keeps the popup
  // open; text with a separator is refused the same way.
  void popupKeepsOpenOnFailure_data() {
    QTest::addColumn<bool>("modify");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("idAfter");
    QTest::addColumn<QString>("passwordAfter");
    QTest::newRow("short ID cleared") << false << "abc" << "pass" << "pass" << 20074 << "" << "pass";
    QTest::newRow("short password cleared") << false << "abcd" << "pas" << "pas" << 20075 << "abcd" << "";
    QTest::newRow("mismatch clears both") << false << "abcd" << "pass" << "word" << 20076 << "abcd" << "";
    QTest::newRow("separator in ID") << false << "ab=cd" << "pass" << "pass" << kRefusedCharacterBox << "ab=cd"
                                     << "pass";
    QTest::newRow("separator in password") << false << "abcd" << "pa;ss" << "pa;ss" << kRefusedCharacterBox
                                           << "abcd" << "pa;ss";
    QTest::newRow("modify: empty ID") << true << "" << "pass" << "pass" << 20072 << "" << "pass";
    QTest::newRow("modify: hash in ID") << true << "bo#ss" << "pass" << "pass" << kRefusedCharacterBox << "bo#ss"
                                        << "pass";
  }
  void popupKeepsOpenOnFailure() {
    QFETCH(bool, modify);
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, box);
    QFETCH(QString, idAfter);
    QFETCH(QString, passwordAfter);
    boxes_.shown.clear();
    std::unique_ptr<MPopupUserBase> popup;
    if (modify) popup = std::make_unique<MPopupModifyUser>(nullptr, QStringLiteral("admin"));
    else popup = std::make_unique<MPopupAddUser>(nullptr);
    Edit(popup.get(), MPopupUserBase::kIdEdit)->setText(id);
    Edit(popup.get(), MPopupUserBase::kPasswordEdit)->setText(password);
    Edit(popup.get(), MPopupUserBase::kConfirmEdit)->setText(confirm);
    popup->Command(modify ? int(MPopupModifyUser::kSave) : int(MPopupAddUser::kSave));
    QCOMPARE(boxes_.shown, QList<int>{box});
    QCOMPARE(popup->result(), 0);  // still open
    QCOMPARE(popup->Id(), idAfter);
    QCOMPARE(popup->Password(), passwordAfter);
    QCOMPARE(Edit(popup.get(), MPopupUserBase::kConfirmEdit)->text().isEmpty(), passwordAfter.isEmpty());
  }

  // The group choices: the add popup starts on User and may choose Power
  // User; the administrator popup starts with the current ID, group 0.
  void popupGroups() {
    MPopupAddUser add(nullptr);
    QCOMPARE(add.Group(), kGroupUsers);
    add.findChild<MCheckBox*>(QString::number(MPopupAddUser::kPowerUser))->commanded(MPopupAddUser::kPowerUser);
    QCOMPARE(add.Group(), kGroupPowers);
    QVERIFY(add.findChild<MCheckBox*>(QString::number(MPopupAddUser::kPowerUser))->Check());
    QVERIFY(!add.findChild<MCheckBox*>(QString::number(MPopupAddUser::kUser))->Check());
    add.Command(MPopupUserBase::kClose);
    QCOMPARE(add.result(), int(MPopupUserBase::kClose));

    MPopupModifyUser modify(nullptr, QStringLiteral("admin"));
    QCOMPARE(modify.Id(), QStringLiteral("admin"));
    QCOMPARE(modify.Group(), kGroupAdmins);
    QVERIFY(modify.Password().isEmpty());
    QCOMPARE(modify.Title(), StringText(20095));
  }

  // Adds: the request the camera reads; the row appears on the camera's
  // acknowledgement with the group it was added with.
  void addRequests_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("group");
    QTest::newRow("user") << "carol" << 0 << "PASSWD ADD carol=2=secret" << "Users";
    QTest::newRow("power user") << "pete" << int(MPopupAddUser::kPowerUser) << "PASSWD ADD pete=1=secret"
                                << "Powers";
    QTest::newRow("differs only in case") << "BOB1" << 0 << "PASSWD ADD BOB1=2=secret" << "Users";
  }
  void addRequests() {
    QFETCH(QString, id);
    QFETCH(int, choice);
    QFETCH(QString, sent);
    QFETCH(QString, group);
    MakeWith("admin=0=4;bob1=2=4;");
    Add(id, QStringLiteral("secret"), choice);
    QCOMPARE(Lines(), std::vector<std::string>{sent.toStdString()});
    QCOMPARE(List()->rowCount(), 2);  // not before the camera says so
    Answer(WM_SETUP_PASSWD_ADD, "admin=0=4;");
    QCOMPARE(Shown().back(), (QStringList{id, group}));
    QVERIFY(boxes_.shown.isEmpty());
  }

  // An add the page refuses itself: an ID listed or already being added,
  // or a full camera (the administrator counts, and so do adds awaited).
  void addRefusedByThePage_data() {
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QStringList>("ids");  // added one after the other
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QList<int>>("shown");
    QString nine = "admin=0=4;";
    for (int i = 1; i <= 8; ++i) nine += QStringLiteral("user%1=2=4;").arg(i);
    QTest::newRow("listed ID") << "admin=0=4;bob1=2=4;" << QStringList{"bob1"} << QStringList{} << QList<int>{20078};
    QTest::newRow("ID awaiting its answer") << "admin=0=4;" << QStringList{"carl", "carl"}
                                            << QStringList{"PASSWD ADD carl=2=secret"} << QList<int>{20078};
    QTest::newRow("ten rows") << nine + "user9=2=4;" << QStringList{"more"} << QStringList{} << QList<int>{20079};
    QTest::newRow("nine rows and an add awaited")
        << nine << QStringList{"tenth", "more"} << QStringList{"PASSWD ADD tenth=2=secret"} << QList<int>{20079};
  }
  void addRefusedByThePage() {
    QFETCH(QString, accounts);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, sent);
    QFETCH(QList<int>, shown);
    MakeWith(accounts.toStdString());
    for (const QString& id : ids) Add(id);
    QStringList lines;
    for (const std::string& line : Lines()) lines.append(QString::fromStdString(line));
    QCOMPARE(lines, sent);
    QCOMPARE(boxes_.shown, shown);
  }

  // Two adds before their answers: each acknowledgement adds its own
  // account, in the order sent; a refusal of the first drops only it and
  // reads the list again.
  void addsAwaitedInOrder() {
    MakeWith("admin=0=4;");
    Add(QStringLiteral("first"));
    Add(QStringLiteral("second"), QStringLiteral("other"), MPopupAddUser::kPowerUser);
    QCOMPARE(Lines(), (std::vector<std::string>{"PASSWD ADD first=2=secret", "PASSWD ADD second=1=other"}));
    Answer(WM_SETUP_PASSWD_ADD);
    Answer(WM_SETUP_PASSWD_ADD);
    QCOMPARE(Shown(), (Rows{{"admin", "Admins"}, {"first", "Users"}, {"second", "Powers"}}));

    MakeWith("admin=0=4;");
    Add(QStringLiteral("first"));
    Add(QStringLiteral("second"));
    Refused(4, 1);
    QCOMPARE(Lines().back(), "PASSWD GET");
    Answer(WM_SETUP_PASSWD_ADD);
    QCOMPARE(Shown(), (Rows{{"admin", "Admins"}, {"second", "Users"}}));
    QCOMPARE(boxes_.shown, QList<int>{0});  // the refusal is told, naming the section
    QVERIFY(boxes_.details.front().contains(QStringLiteral("PASSWD")));
  }

  // Delete: asked with the ID; the row goes on the camera's
  // acknowledgement, stays after a refusal, which reads the list again.
  void deleteAnswered_data() {
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::newRow("acknowledged") << true << Rows{{"admin", "Admins"}}
                                  << std::vector<std::string>{"PASSWD DEL bob"};
    QTest::newRow("refused") << false << Rows{{"admin", "Admins"}, {"bob", "Users"}}
                             << std::vector<std::string>{"PASSWD DEL bob", "PASSWD GET"};
  }
  void deleteAnswered() {
    QFETCH(bool, acknowledged);
    QFETCH(Rows, rows);
    QFETCH(std::vector<std::string>, lines);
    MakeWith(kTwoAccounts);
    Select(1);
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.details, QStringList{"bob"});  // the question names the account
    QCOMPARE(List()->rowCount(), 2);
    // A second press before the answer asks the camera nothing more.
    page_->Command(Page::kDelete);
    if (acknowledged) Answer(WM_SETUP_PASSWD_DEL, kTwoAccounts);
    else Refused(4, 1);
    QCOMPARE(Shown(), rows);
    QCOMPARE(Lines(), lines);
  }

  void deleteNeedsSelectionAndYes() {
    MakeWith(kTwoAccounts);
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.shown, QList<int>{20077});
    Select(1);
    boxes_.answer = kNo;
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.shown, (QList<int>{20077, 20097}));
    QVERIFY(Lines().empty());
  }

  // The administrator change: only from the first row, after the question;
  // the request the camera reads; the row changes on the acknowledgement.
  void modifyAdministrator() {
    MakeWith("admin=0=4;bobby=2=4;");
    typed_.push_back({QStringLiteral("boss"), QStringLiteral("newpass"), QStringLiteral("newpass")});
    Select(1);
    page_->Command(Page::kModify);  // not the administrator's row: nothing
    QVERIFY(boxes_.shown.isEmpty());
    Select(0);
    page_->Command(Page::kModify);
    QCOMPARE(boxes_.shown, QList<int>{20095});
    QCOMPARE(Lines(), std::vector<std::string>{"PASSWD MOD admin=boss=0=newpass"});
    QCOMPARE(Shown().front(), (QStringList{"admin", "Admins"}));
    Answer(WM_SETUP_PASSWD_MOD);
    QCOMPARE(Shown(), (Rows{{"boss", "Admins"}, {"bobby", "Users"}}));

    // A refused change keeps the row and reads the list again.
    typed_.push_back({QString(), QStringLiteral("again1"), QStringLiteral("again1")});  // the ID as it starts
    Select(0);
    page_->Command(Page::kModify);
    QCOMPARE(Lines().back(), "PASSWD MOD boss=boss=0=again1");
    Refused(4, 1);
    QCOMPARE(Lines().back(), "PASSWD GET");
    QCOMPARE(Shown().front(), (QStringList{"boss", "Admins"}));

    // Renaming onto another account is refused here.
    typed_.push_back({QStringLiteral("bobby"), QStringLiteral("pass"), QStringLiteral("pass")});
    const std::size_t before = link_.requests.size();
    boxes_.shown.clear();
    page_->Command(Page::kModify);
    QCOMPARE(boxes_.shown, (QList<int>{20095, 20078}));
    QCOMPARE(link_.requests.size(), before);
  }

  // Modify shows for the administrator's row, Delete for the others.
  void buttonsFollowTheSelection() {
    MakeWith(kTwoAccounts);
    auto* modify = page_->findChild<MButton*>(QString::number(Page::kModify));
    auto* remove = page_->findChild<MButton*>(QString::number(Page::kDelete));
    QVERIFY(remove->isVisible() && !modify->isVisible());
    Select(0);
    QVERIFY(modify->isVisible() && !remove->isVisible());
    Select(1);
    QVERIFY(remove->isVisible() && !modify->isVisible());
  }

  // An acknowledgement nothing waits for: the list is read again.
  void unexpectedAnswerReloads() {
    MakeWith(kTwoAccounts);
    Answer(WM_SETUP_PASSWD_DEL);
    QCOMPARE(Lines(), std::vector<std::string>{"PASSWD GET"});
    QCOMPARE(List()->rowCount(), 2);
  }

  // Save writes the limit; an empty or zero field (no one could sign in)
  // keeps the camera's value.
  void limitSaved_data() {
    QTest::addColumn<QString>("camera");  // the USER GET answer
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::newRow("typed") << "ALLOW_MAX=5;" << "7" << std::vector<std::string>{"USER SET ALLOW_MAX=7;"};
    QTest::newRow("two digits") << "ALLOW_MAX=5;" << "12" << std::vector<std::string>{"USER SET ALLOW_MAX=12;"};
    QTest::newRow("empty keeps the camera's") << "ALLOW_MAX=5;" << "" << std::vector<std::string>{"USER SET ALLOW_MAX=5;"};
    QTest::newRow("zero keeps the camera's") << "ALLOW_MAX=5;" << "00" << std::vector<std::string>{"USER SET ALLOW_MAX=5;"};
    QTest::newRow("nothing to keep") << "" << "0" << std::vector<std::string>{};
  }
  void limitSaved() {
    QFETCH(QString, camera);
    QFETCH(QString, typed);
    QFETCH(std::vector<std::string>, lines);
    Make();
    Answer(WM_SETUP_USER_GET, camera.toStdString());
    link_.requests.clear();
    Edit(page_.get(), Page::kLimit)->setText(typed);
    QCOMPARE(page_->Save(kSlot), 1);
    QCOMPARE(Lines(), lines);
    QVERIFY(boxes_.shown.isEmpty());
  }

  void limitFieldTakesTwoDigits() {
    Make();
    MEdit* limit = Edit(page_.get(), Page::kLimit);
    limit->setFocus();
    QTest::keyClicks(limit, QStringLiteral("a1-23"));
    QCOMPARE(limit->text(), QStringLiteral("12"));
  }

  void failedSendsSayNotSent() {
    Make();
    Answer(WM_SETUP_USER_GET, "ALLOW_MAX=5;");
    link_.result = -1;
    QCOMPARE(page_->Save(kSlot), 0);
    QCOMPARE(boxes_.shown, QList<int>{0});
    // An add that did not go out waits for nothing.
    MakeWith("admin=0=4;");
    link_.result = -1;
    Add(QStringLiteral("carl"));
    QVERIFY(page_->fields().pending().empty());
    link_.result = 1;
    Add(QStringLiteral("carl"));
    QCOMPARE(Lines().back(), "PASSWD ADD carl=2=secret");
  }

  // A refused limit is told; a refused reading is not.
  void refusalsOfTheUserSection() {
    MakeWith(kTwoAccounts);
    Refused(3, 0);
    Refused(4, 0);
    QVERIFY(boxes_.shown.isEmpty());
    QVERIFY(Lines().empty());
    Refused(3, 1);
    QCOMPARE(boxes_.shown, QList<int>{0});
    QVERIFY(Lines().empty());
    QCOMPARE(List()->rowCount(), 2);
  }

  // Every control and text inside the page and the popups, none over
  // another, captions whole, in both languages.
  void layoutFits_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("ko") << int(Language::kKorean);
    QTest::newRow("en") << int(Language::kEnglish);
  }
  void layoutFits() {
    QFETCH(int, language);
    SetLanguage(static_cast<Language>(language));
    MakeWith(kTwoAccounts);
    struct Item {
      QString name;
      QRect rect;
    };
    auto check = [](const std::vector<Item>& items, const QRect& area) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        QVERIFY2(area.contains(items[i].rect), qPrintable(items[i].name));
        for (std::size_t j = i + 1; j < items.size(); ++j) {
          QVERIFY2(!items[i].rect.intersects(items[j].rect), qPrintable(items[i].name + " over " + items[j].name));
        }
      }
    };
    std::vector<Item> items;
    for (QWidget* w : page_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (w->isVisible()) items.push_back({w->objectName(), w->geometry().adjusted(-1, -1, 1, 1)});
    }
    for (const auto& t : page_->PaintedTexts()) {
      const QFont font = t.heading ? skin::BoldFont() : skin::PlainFont();
      items.push_back({t.text, QRect(t.at, QSize(fit::TextWidth(font, t.text), QFontMetrics(font).height()))});
    }
    check(items, QRect(QPoint(0, 0), kSetupPageSize));
    QVERIFY(QFontMetrics(skin::PlainFont()).height() <= user_layout::kLimitRect.height());
    // Ten rows show without a horizontal scroll bar; the group column stays readable.
    Answer(WM_SETUP_PASSWD_GET, "a=0=1;b=2=1;c=2=1;d=2=1;e=2=1;f=2=1;g=2=1;h=2=1;i=1=1;j=2=1;");
    QVERIFY(List()->columnWidth(1) >= fit::TextWidth(skin::PlainFont(), QStringLiteral("Powers")) + 4);

    MPopupAddUser add(page_.get());
    MPopupModifyUser modify(page_.get(), QStringLiteral("admin"));
    for (MPopupUserBase* popup : {static_cast<MPopupUserBase*>(&add), static_cast<MPopupUserBase*>(&modify)}) {
      popup->show();
      QVERIFY(QFontMetrics(skin::PlainFont()).height() <= Edit(popup, MPopupUserBase::kIdEdit)->height());
      QVERIFY2(fit::TextWidth(popup->TitleFont(), popup->Title()) <= popup->TitleRect().width(),
               qPrintable(popup->Title()));
      QVERIFY(popup->TitleFont().pixelSize() >= fit::kMinPixelSize);
      std::vector<Item> parts{{"title", popup->TitleRect()}};
      for (QWidget* w : popup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        if (w->objectName() == QString::number(MPopupUserBase::kClose)) continue;  // in the title band
        parts.push_back({w->objectName(), w->geometry().adjusted(-1, -1, 1, 1)});
        if (auto* box = qobject_cast<MCheckBox*>(w)) {
          QVERIFY2(fit::TextWidth(skin::PlainFont(), box->Label()) <= box->width() - 15, qPrintable(box->Label()));
        }
      }
      for (const auto& label : popup->Labels()) parts.push_back({label.text, label.rect});
      check(parts, QRect(QPoint(0, 0), MPopupUserBase::kSize));
      popup->hide();
    }
  }

  void unregistersWhenDestroyed() {
    Make();
    QVERIFY(link_.Target(kSlot, SetupPage::kUser) != nullptr);
    page_.reset();
    QVERIFY(link_.Target(kSlot, SetupPage::kUser) == nullptr);
  }
};

QTEST_MAIN(SetupUserTest)
#include "SetupUserTest.moc"

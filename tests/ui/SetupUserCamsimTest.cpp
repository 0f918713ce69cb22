// The camera setup window's user page against the camera simulator, through
// the real link and an administrator's pane signed in over the real session:
// an account added from the page signs in from another pane, a deleted one
// is refused, and a changed administrator signs in with the new password
// only.
#include <QtTest>

#include <memory>

#include "CamsimProcess.h"
#include "RecordingPresenter.h"
#include "controls/MEdit.h"
#include "controls/MListViewCtrl.h"
#include "link/LinkEngine.h"
#include "pane/ViewerSession.h"
#include "setup/MFormSetupUser.h"
#include "setup/MPopupSetupUser.h"
#include "setup/SetupLink.h"
#include "video/Convert.h"
#include "video/VideoSurface.h"

namespace {

constexpr int kAdminSlot = 0;
constexpr int kOtherSlot = 1;
constexpr int kWaitMs = 20000;

struct Typed {
  QString id, password;
};

}  // namespace

class SetupUserCamsimTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  CamsimProcess camsim_;
  RecordingPresenter boxes_;
  BufferSurface adminSurface_{kKindRGB32};
  std::unique_ptr<ViewerSession> admin_;
  std::unique_ptr<MFormSetupUser> page_;
  Typed typed_;  // what the next popup is given

  SignInFields Fields(const QString& id, const QString& password) const {
    SignInFields f;
    f.url = QStringLiteral("127.0.0.1");
    f.port = QString::number(camsim_.Port());
    f.id = id;
    f.password = password;
    return f;
  }
  // Signs a pane in and waits until it is live or back to idle; true when
  // it went live.
  bool SignIn(ViewerSession& s, const QString& id, const QString& password) {
    if (s.SignIn(Fields(id, password)) != 1) return false;
    (void)QTest::qWaitFor([&] { return s.State() >= kPaneLive || (s.State() == kPaneIdle && !boxes_.shown.isEmpty()); },
                    kWaitMs);
    return s.State() >= kPaneLive;
  }
  MListViewCtrl* List() const { return page_->findChild<MListViewCtrl*>(QString::number(MFormSetupUser::kList)); }
  int RowOf(const QString& id) const {
    for (int r = 0; r < List()->rowCount(); ++r) {
      if (List()->ItemText(r, 0) == id) return r;
    }
    return -1;
  }
  // Waits until every change the page sent is answered.
  bool Answered() {
    return QTest::qWaitFor([&] { return page_->fields().pending().empty(); }, kWaitMs);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    QVERIFY2(camsim_.Start(dir_.path(), 1), "camsim did not start");
    QCOMPARE(StartLinkEngine(), 1);
    SetBoxPresenter(&boxes_);
    boxes_.answer = 6;  // yes to the page's questions
    SetUserPopupHook([this](MPopupUserBase& popup) {
      popup.findChild<MEdit*>(QString::number(MPopupUserBase::kIdEdit))->setText(typed_.id);
      popup.findChild<MEdit*>(QString::number(MPopupUserBase::kPasswordEdit))->setText(typed_.password);
      popup.findChild<MEdit*>(QString::number(MPopupUserBase::kConfirmEdit))->setText(typed_.password);
      popup.Command(popup.inherits("MPopupAddUser") ? int(MPopupAddUser::kSave) : int(MPopupModifyUser::kSave));
      return popup.result();
    });

    admin_ = std::make_unique<ViewerSession>(kAdminSlot, kAdminSlot, &adminSurface_, nullptr);
    QVERIFY(SignIn(*admin_, QStringLiteral("admin"), QStringLiteral("admin")));
    QCOMPARE(admin_->Group(), 0);
    page_ = std::make_unique<MFormSetupUser>(nullptr, LiveSetupLink(), kAdminSlot);
    page_->Load(kAdminSlot);
    QVERIFY(QTest::qWaitFor([&] { return RowOf(QStringLiteral("user")) >= 0; }, kWaitMs));
    QCOMPARE(List()->ItemText(0, 0), QStringLiteral("admin"));
    QCOMPARE(List()->ItemText(0, 1), QStringLiteral("Admins"));
    QCOMPARE(page_->findChild<MEdit*>(QString::number(MFormSetupUser::kLimit))->text(), QStringLiteral("10"));
  }

  void cleanupTestCase() {
    page_.reset();
    if (admin_) admin_->LogOut();
    admin_.reset();
    SetUserPopupHook(nullptr);
    SetBoxPresenter(nullptr);
    StopLinkEngine();
    camsim_.Stop();
  }

  void init() { boxes_.shown.clear(); }

  void addedAccountSignsInAndDeletedOneIsRefused() {
    typed_ = {QStringLiteral("carol1"), QStringLiteral("carol-pw")};
    page_->Command(MFormSetupUser::kAdd);
    QVERIFY(Answered());
    QVERIFY(RowOf(QStringLiteral("carol1")) >= 0);
    QCOMPARE(List()->ItemText(RowOf(QStringLiteral("carol1")), 1), QStringLiteral("Users"));

    BufferSurface surface(kKindRGB32);
    ViewerSession other(kOtherSlot, kOtherSlot, &surface, nullptr);
    QVERIFY(SignIn(other, QStringLiteral("carol1"), QStringLiteral("carol-pw")));
    QCOMPARE(other.Group(), 2);
    other.LogOut();
    QVERIFY(boxes_.shown.isEmpty());

    List()->selectRow(RowOf(QStringLiteral("carol1")));
    page_->Command(MFormSetupUser::kDelete);
    QVERIFY(Answered());
    QCOMPARE(RowOf(QStringLiteral("carol1")), -1);
    QCOMPARE(boxes_.shown, QList<int>{20097});  // the question only
    boxes_.shown.clear();
    QVERIFY(!SignIn(other, QStringLiteral("carol1"), QStringLiteral("carol-pw")));
    QCOMPARE(boxes_.shown, QList<int>{20039});  // unknown ID
  }

  void changedAdministratorSignsInWithTheNewPassword() {
    typed_ = {QStringLiteral("chief1"), QStringLiteral("chief-pw")};
    List()->selectRow(0);
    page_->Command(MFormSetupUser::kModify);
    QVERIFY(Answered());
    QCOMPARE(List()->ItemText(0, 0), QStringLiteral("chief1"));
    QCOMPARE(List()->ItemText(0, 1), QStringLiteral("Admins"));
    QCOMPARE(boxes_.shown, QList<int>{20095});

    // One administrator at a time: the first pane signs out first.
    page_.reset();
    admin_->LogOut();
    boxes_.shown.clear();
    QVERIFY(!SignIn(*admin_, QStringLiteral("chief1"), QStringLiteral("admin")));
    QCOMPARE(boxes_.shown, QList<int>{20040});  // wrong password
    boxes_.shown.clear();
    QVERIFY(SignIn(*admin_, QStringLiteral("chief1"), QStringLiteral("chief-pw")));
    QCOMPARE(admin_->Group(), 0);
    QVERIFY(boxes_.shown.isEmpty());
  }
};

QTEST_MAIN(SetupUserCamsimTest)
#include "SetupUserCamsimTest.moc"

// The maintenance page on the fake setup link: what a GET reply shows, which
// address an update starts with, the update's codes as the camera sends
// them (notices, questions and the answers sent), the failure boxes, the
// stored update server address, and a page destroyed while a notice or a
// question is open.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "FakeSetupLink.h"
#include "StringTable.h"
#include "WindowMessage.h"
#include "base/MRegistry.h"
#include "controls/MButton.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MStatic.h"
#include "controls/MessageBoxes.h"
#include "link/LinkMessages.h"
#include "setup/MFormSetupMaintenance.h"
#include "setup/UpdateFlow.h"
#include "setup/UpdateServer.h"

namespace {

constexpr int kSlot = 3;

// Records every modal box and answers questions from a list (then with
// |answer|); |during| runs inside the box, as if while it is open.
class BoxLog : public BoxPresenter {
 public:
  int Present(const BoxRequest& r, QWidget*) override {
    boxes.append(r);
    if (during) {
      auto run = std::move(during);
      during = nullptr;
      run();
    }
    if (r.type != BoxRequest::Type::Question) return kIdOk;
    if (!answers.isEmpty()) return answers.takeFirst();
    return answer;
  }
  QList<int> Ids() const {
    QList<int> ids;
    for (const BoxRequest& r : boxes) ids.append(r.messageId);
    return ids;
  }
  QList<BoxRequest> boxes;
  QList<int> answers;
  int answer = kIdYes;
  std::function<void()> during;
};

template <class T>
T* Control(QWidget* page, int id) {
  for (T* c : page->findChildren<T*>()) {
    if (c->id() == id) return c;
  }
  return nullptr;
}

MButton* Button(QWidget* box, int id) { return Control<MButton>(box, id); }

QString Stored() {
  SettingsKey global;
  if (OpenSettingsKey(QString::fromUtf8(settings::kGlobalKey), &global) != 1) return QStringLiteral("<no store>");
  QString text;
  if (ReadSettingString(global, settings::kUpdateUrl, 260, &text) != 1) return QStringLiteral("<missing>");
  return text;
}

void Store(const QString& text) {
  SettingsKey global;
  QCOMPARE(OpenSettingsKey(QString::fromUtf8(settings::kGlobalKey), &global), 1);
  QCOMPARE(WriteSettingString(global, settings::kUpdateUrl, text), 1);
}

}  // namespace

class SetupMaintenanceTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  BoxLog boxes_;
  std::unique_ptr<FakeSetupLink> link_;
  std::unique_ptr<QWidget> form_;  // the window the setup was opened over
  QPointer<QWidget> window_;
  QPointer<MFormSetupMaintenance> page_;

  // A new setup window over the form holding the page, the address read
  // afresh from the settings as at the program's start.
  void Open() {
    delete window_.data();
    update_server::Forget();
    if (!form_) form_ = std::make_unique<QWidget>();
    window_ = new QWidget(form_.get(), Qt::Window);
    window_->resize(472, 587);
    page_ = new MFormSetupMaintenance(window_, *link_, kSlot);
    window_->show();
  }
  void Post(unsigned message, int code) {
    QVERIFY(link_->Post(kSlot, SetupPage::kMaintenance, message, code));
  }
  // Posts a code and waits until the page has handled it (the posted
  // message is in the queue behind nothing else the test waits for).
  void Deliver(unsigned message, int code) {
    Post(message, code);
    QCoreApplication::sendPostedEvents(page_.data());
  }
  QStringList Methods(std::size_t from = 0) const {
    QStringList methods;
    for (std::size_t i = from; i < link_->requests.size(); ++i) {
      methods.append(QString::fromStdString(link_->requests[i].method));
    }
    return methods;
  }
  MEdit* Field() { return Control<MEdit>(page_, kIdMaintServer); }
  void TypeAddress(const QString& text) {
    QTest::keyClick(page_, Qt::Key_F3, Qt::ControlModifier);
    QVERIFY(!Field()->isHidden());
    Field()->clear();
    QTest::keyClicks(Field(), text);
  }
  void PressUpdate() { Control<MButton>(page_, kIdMaintUpdate)->click(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  void cleanupTestCase() {
    delete window_.data();
    form_.reset();
    SetBoxPresenter(nullptr);
  }
  void init() {
    SetLanguage(Language::kEnglish);
    Store(QString());
    link_ = std::make_unique<FakeSetupLink>();
    boxes_ = BoxLog();
    Open();
  }
  void cleanup() {
    delete window_.data();
    form_.reset();  // with the notices left open over it
    link_.reset();
    SetLanguage(Language::kKorean);
  }

  void loadAsksAndTheReplyFillsTheTexts_data() {
    QTest::addColumn<QString>("var");
    QTest::addColumn<QStringList>("shown");  // IP, MAC, users, version, product
    QTest::newRow("every key") << "IP=192.168.0.7;MAC=00:1A:2B:3C:4D:5E;USERS=3;OLD=V2.10 (2026-03-01);MODEL=TS-200;"
                               << QStringList{"192.168.0.7", "00:1A:2B:3C:4D:5E", "3", "V2.10 (2026-03-01)",
                                              "TESSORA (TS-200)"};
    QTest::newRow("missing keys read 0") << "IP=10.0.0.2;OLD=1.0;"
                                         << QStringList{"10.0.0.2", "0", "0", "1.0", "TESSORA (0)"};
    QTest::newRow("values cut to their fields") << "IP=1234567890123456789;USERS=123456789;MODEL=X;"
                                                << QStringList{"123456789012345", "0", "1234567", "0", "TESSORA (X)"};
  }
  void loadAsksAndTheReplyFillsTheTexts() {
    QFETCH(QString, var);
    QFETCH(QStringList, shown);
    page_->Load(kSlot);
    QCOMPARE(link_->Lines(), std::vector<std::string>{"MAINTENANCE GET"});
    QCOMPARE(link_->lastSlot, kSlot);
    QVERIFY(link_->Reply(kSlot, SetupPage::kMaintenance, WM_SETUP_MAINTENANCE_GET, var.toStdString()));
    const int ids[] = {kIdMaintIp, kIdMaintMac, kIdMaintUsers, kIdMaintVersion, kIdMaintProduct};
    for (int i = 0; i < 5; ++i) QCOMPARE(Control<MStatic>(page_, ids[i])->text(), shown[i]);
  }

  // The page as designed: its controls where they were drawn, the field
  // hidden, the maker's texts in blue.
  void controlsAndTexts() {
    struct Place {
      int id;
      QRect rect;
    };
    const Place statics[] = {{kIdMaintIp, QRect(QPoint(90, 50), QPoint(219, 69))},
                             {kIdMaintMac, QRect(QPoint(90, 75), QPoint(219, 94))},
                             {kIdMaintUsers, QRect(QPoint(140, 135), QPoint(169, 154))},
                             {kIdMaintVersion, QRect(QPoint(140, 165), QPoint(339, 184))},
                             {kIdMaintProduct, QRect(QPoint(45, 315), QPoint(214, 334))}};
    for (const Place& p : statics) QCOMPARE(Control<MStatic>(page_, p.id)->geometry(), p.rect);
    QCOMPARE(Control<MButton>(page_, kIdMaintUpdate)->pos(), QPoint(340, 160));
    QCOMPARE(Field()->geometry(), QRect(QPoint(50, 400), QPoint(379, 419)));
    QVERIFY(Field()->isHidden());
    QCOMPARE(page_->geometry(), QRect(QPoint(16, 58), QSize(440, 472)));
    for (int id : {20018, 20015}) {
      auto* label = page_->findChild<QLabel*>(QStringLiteral("string%1").arg(id));
      QVERIFY(label);
      QCOMPARE(label->text(), StringText(id));
      QVERIFY(label->text().contains('\n'));
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    // F3 alone leaves the field hidden; with Control it shows.
    QTest::keyClick(page_, Qt::Key_F3);
    QVERIFY(Field()->isHidden());
    QTest::keyClick(page_, Qt::Key_F3, Qt::ControlModifier);
    QVERIFY(!Field()->isHidden());
  }

  void updateSendsTheAddress_data() {
    QTest::addColumn<QString>("storedAtStart");
    QTest::addColumn<QString>("typed");  // "-": the field is not touched
    QTest::addColumn<QString>("sent");
    const QString builtIn = QString::fromUtf8(settings::kDefaultUpdateUrl);
    QTest::newRow("nothing stored, field hidden") << "" << "-" << builtIn;
    QTest::newRow("typed before Save") << "" << "ftp://10.1.2.3/pub/update" << "ftp://10.1.2.3/pub/update";
    QTest::newRow("stored address shown and used") << "ftp://mirror.lan/pub/update" << "-"
                                                   << "ftp://mirror.lan/pub/update";
    QTest::newRow("stored built-in leaves the field empty") << builtIn << "-" << builtIn;
    QTest::newRow("field emptied before Save") << "ftp://mirror.lan/pub/update" << "" << builtIn;
  }
  void updateSendsTheAddress() {
    QFETCH(QString, storedAtStart);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Store(storedAtStart);
    Open();
    const bool differs = !storedAtStart.isEmpty() && storedAtStart != update_server::BuiltIn();
    QCOMPARE(Field()->text(), differs ? storedAtStart : QString());
    if (typed != "-") TypeAddress(typed);
    PressUpdate();
    QCOMPARE(link_->Lines(), std::vector<std::string>{"MAINTENANCE UPDATE_START UPDATE_SERVER#" + sent.toStdString()});
    QCOMPARE(link_->lastSlot, kSlot);
    QVERIFY(boxes_.boxes.isEmpty());
  }

  // A separator in the address would break the message: refused with a
  // box, nothing sent.
  void updateRefusesSeparators_data() {
    QTest::addColumn<QString>("typed");
    for (const char* t : {"ftp://a=b/pub", "ftp://a;b/pub", "ftp://a#b/pub"}) QTest::newRow(t) << QString::fromLatin1(t);
  }
  void updateRefusesSeparators() {
    QFETCH(QString, typed);
    TypeAddress(typed);
    PressUpdate();
    QVERIFY(link_->requests.empty());
    QCOMPARE(boxes_.boxes.size(), 1);
    QCOMPARE(boxes_.boxes[0].titleId, kTitleError);
  }

  void anUpdateNotSentSaysSo() {
    link_->result = 0;
    PressUpdate();
    QCOMPARE(link_->updateStarts, 1);
    QCOMPARE(boxes_.boxes.size(), 1);
    QCOMPARE(boxes_.boxes[0].iconId, kIconError);
  }

  // The whole update answered yes: the camera's questions are answered with
  // DOWNLOAD, EXECUTE and RESTART, each notice replaces the one before.
  void wholeUpdateAnsweredYes() {
    PressUpdate();
    struct Step {
      int code;
      int notice;      // the progress notice then open (0: none)
      bool cancel;     // whether it has a Cancel button
      int question;    // the question asked (0: none)
      const char* sent;
    };
    const Step steps[] = {
        {405, 20121, true, 0, nullptr},    {406, 0, false, 20122, "UPDATE_DOWNLOAD"},
        {407, 20123, true, 0, nullptr},    {408, 0, false, 20124, "UPDATE_EXECUTE"},
        {409, 20125, false, 0, nullptr},   {410, 0, false, 20126, "UPDATE_RESTART"},
    };
    for (const Step& s : steps) {
      const std::size_t before = link_->requests.size();
      const int asked = boxes_.boxes.size();
      Deliver(WM_UPDATE_PROGRESS, s.code);
      QCOMPARE(page_->findChildren<MInfoBox3*>().size(), s.notice != 0 ? 1 : 0);
      if (s.notice != 0) {
        MInfoBox3* notice = page_->ProgressNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->message(), StringText(s.notice));
        QCOMPARE(notice->title(), StringText(kTitleNotice));
        QCOMPARE(Button(notice, kIdOk) != nullptr, s.cancel);
      }
      QCOMPARE(boxes_.boxes.size(), asked + (s.question != 0 ? 1 : 0));
      if (s.question != 0) {
        QCOMPARE(boxes_.boxes.last().type, BoxRequest::Type::Question);
        QCOMPARE(boxes_.boxes.last().messageId, s.question);
      }
      QCOMPARE(Methods(before), s.sent ? QStringList{s.sent} : QStringList{});
    }
    Deliver(WM_UPDATE_PROGRESS, 411);
    QVERIFY(!page_->ProgressNotice());
    MInfoBox* restart = page_->RestartNotice();
    QVERIFY(restart);
    QVERIFY(restart->isVisible());
    QCOMPARE(restart->message(), StringText(20127));
    QCOMPARE(restart->iconId(), kIconNotice);
    QCOMPARE(Methods(), (QStringList{"UPDATE_START", "UPDATE_DOWNLOAD", "UPDATE_EXECUTE", "UPDATE_RESTART"}));
  }

  void questionNotAnsweredYesCancels_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");
    for (int code : {406, 408, 410}) {
      QTest::addRow("%d no", code) << code << kIdNo;
      QTest::addRow("%d closed", code) << code << kIdClose;
    }
  }
  void questionNotAnsweredYesCancels() {
    QFETCH(int, code);
    QFETCH(int, answer);
    boxes_.answer = answer;
    Deliver(WM_UPDATE_PROGRESS, code);
    QCOMPARE(link_->Lines(), std::vector<std::string>{"MAINTENANCE UPDATE_CANCEL"});
    // The camera then says it was cancelled.
    Deliver(WM_UPDATE_FAILED, 520);
    QCOMPARE(boxes_.Ids(), (QList<int>{UpdateFlow::OnProgress(code).messageId, 20135}));
  }

  // Every progress code closes the notices open before it; a code the page
  // does not know closes them too and shows nothing.
  void aProgressCodeReplacesTheOpenNotices_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("then");
    QTest::addColumn<int>("notice");  // the progress notice left open
    QTest::newRow("405 then 407") << 405 << 407 << 20123;
    QTest::newRow("407 then 409") << 407 << 409 << 20125;
    QTest::newRow("409 then 405") << 409 << 405 << 20121;
    QTest::newRow("411 then 405") << 411 << 405 << 20121;
    QTest::newRow("405 then 411") << 405 << 411 << 0;
    QTest::newRow("407 then question 408") << 407 << 408 << 0;
    QTest::newRow("405 then unknown 404") << 405 << 404 << 0;
  }
  void aProgressCodeReplacesTheOpenNotices() {
    QFETCH(int, first);
    QFETCH(int, then);
    QFETCH(int, notice);
    boxes_.answer = kIdNo;
    Deliver(WM_UPDATE_PROGRESS, first);
    QVERIFY(page_->ProgressNotice() || page_->RestartNotice());
    Deliver(WM_UPDATE_PROGRESS, then);
    const QList<MInfoBox3*> open = page_->findChildren<MInfoBox3*>();
    QCOMPARE(open.size(), notice != 0 ? 1 : 0);
    if (notice != 0) QCOMPARE(open[0]->message(), StringText(notice));
    QCOMPARE(page_->RestartNotice() != nullptr, then == 411);
    if (MInfoBox* restart = page_->RestartNotice()) restart->close();
  }

  // Cancel in the checking or downloading notice cancels the update; the
  // installing notice has no Cancel, and a cancel told for it (or for any
  // other code) sends nothing.
  void cancelFromANotice_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("405") << 405 << true;
    QTest::newRow("407") << 407 << true;
    QTest::newRow("409") << 409 << false;
    QTest::newRow("411") << 411 << false;
    QTest::newRow("0") << 0 << false;
  }
  void cancelFromANotice() {
    QFETCH(int, code);
    QFETCH(bool, cancels);
    QCOMPARE(UpdateFlow::CancelsFromNotice(code), cancels);
    Deliver(WM_UPDATE_PROGRESS, code);
    MInfoBox3* notice = page_->ProgressNotice();
    MButton* cancel = notice ? Button(notice, kIdOk) : nullptr;
    QCOMPARE(cancel != nullptr, cancels);
    if (cancel != nullptr) {
      QPointer<MInfoBox3> watched(notice);
      cancel->click();
      QTRY_VERIFY_WITH_TIMEOUT(!link_->requests.empty(), 10000);
      QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 10000);  // the notice closed itself
    } else {
      QVERIFY(PostWindowMessage(page_, WM_INFOBOX_CANCEL, static_cast<std::uintptr_t>(code), 0));
      QCoreApplication::sendPostedEvents(page_.data());
    }
    QCOMPARE(Methods(), cancels ? QStringList{"UPDATE_CANCEL"} : QStringList{});
  }

  void failureBoxes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");  // 0: no box
    QTest::addColumn<int>("title");
    QTest::addColumn<int>("icon");
    const int e = kTitleError, n = kTitleNotice;
    QTest::newRow("511") << 511 << 20128 << e << kIconError;
    QTest::newRow("512") << 512 << 20129 << e << kIconError;
    QTest::newRow("513") << 513 << 20130 << e << kIconError;
    QTest::newRow("514 latest installed") << 514 << 20131 << n << kIconNotice;
    QTest::newRow("515") << 515 << 20132 << e << kIconError;
    QTest::newRow("516") << 516 << 20132 << e << kIconError;
    QTest::newRow("517") << 517 << 20132 << e << kIconError;
    QTest::newRow("518") << 518 << 20133 << e << kIconError;
    QTest::newRow("519 no answer in time") << 519 << 20134 << n << kIconError;
    QTest::newRow("520 cancelled") << 520 << 20135 << n << kIconNotice;
    QTest::newRow("510 unknown") << 510 << 0 << 0 << 0;
    QTest::newRow("521 unknown") << 521 << 0 << 0 << 0;
    QTest::newRow("405 not a failure") << 405 << 0 << 0 << 0;
  }
  // Each failure code's box; the failure closes the progress notice, the
  // restart notice stays.
  void failureBoxes() {
    QFETCH(int, code);
    QFETCH(int, message);
    QFETCH(int, title);
    QFETCH(int, icon);
    Deliver(WM_UPDATE_PROGRESS, 411);
    QPointer<MInfoBox> restart = page_->RestartNotice();
    // A progress code would close the restart notice: open the progress
    // notice the failure closes the way the camera does, after it.
    Deliver(WM_UPDATE_PROGRESS, 407);
    QVERIFY(page_->ProgressNotice());
    Deliver(WM_UPDATE_FAILED, code);
    QVERIFY(!page_->ProgressNotice());
    QCOMPARE(page_->findChildren<MInfoBox3*>().size(), 0);
    QCOMPARE(boxes_.boxes.size(), message != 0 ? 1 : 0);
    if (message != 0) {
      const BoxRequest& box = boxes_.boxes[0];
      QCOMPARE(box.type, BoxRequest::Type::Info);
      QCOMPARE(box.messageId, message);
      QCOMPARE(box.titleId, title);
      QCOMPARE(box.iconId, icon);
    }
    QVERIFY(link_->requests.empty());
    QVERIFY(restart.isNull());  // closed by the 407 before
    // With only the restart notice open, a failure leaves it.
    Deliver(WM_UPDATE_PROGRESS, 411);
    Deliver(WM_UPDATE_FAILED, code);
    QVERIFY(page_->RestartNotice());
    QVERIFY(page_->RestartNotice()->isVisible());
  }

  // A question answered after the camera went on (it gave up waiting and
  // cancelled) is not sent.
  void anAnswerAfterALaterCodeIsNotSent() {
    boxes_.during = [this] { Deliver(WM_UPDATE_FAILED, 519); };
    Deliver(WM_UPDATE_PROGRESS, 406);
    QCOMPARE(boxes_.Ids(), (QList<int>{20122, 20134}));
    QVERIFY(link_->requests.empty());
  }

  // The connection ended while the question was open (the window closes
  // its boxes): the answer is not sent and no box says it was not.
  void anAnswerWithoutConnectionIsNotSent() {
    boxes_.during = [this] { link_->connected = false; };
    boxes_.answer = kIdNo;
    Deliver(WM_UPDATE_PROGRESS, 408);
    QCOMPARE(boxes_.Ids(), QList<int>{20124});
    QVERIFY(link_->requests.empty());
  }

  // Save stores the field's text and the program uses it at once; an
  // emptied field stores "" and brings back the built-in address.
  void saveStoresTheAddress() {
    const QString mirror = QStringLiteral("ftp://mirror.lan/pub/update");
    TypeAddress(mirror);
    QCOMPARE(page_->Save(kSlot), 1);
    QCOMPARE(Stored(), mirror);
    QCOMPARE(update_server::Current(), mirror);
    QVERIFY(link_->requests.empty());  // nothing goes to the camera

    // The next window shows it, and Update uses it.
    Open();
    QCOMPARE(Field()->text(), mirror);
    PressUpdate();
    QCOMPARE(link_->updateUrl, mirror.toStdString());

    TypeAddress(QString());
    QCOMPARE(page_->Save(kSlot), 1);
    QCOMPARE(Stored(), QString());
    QCOMPARE(update_server::Current(), update_server::BuiltIn());
    Open();
    QCOMPARE(Field()->text(), QString());
    PressUpdate();
    QCOMPARE(link_->updateUrl, std::string(settings::kDefaultUpdateUrl));
    QVERIFY(boxes_.boxes.isEmpty());
  }

  // A settings file that cannot be written: Save says so and keeps the
  // window open; the address typed is still the one used.
  void saveThatCannotWriteSaysSo() {
    QSettings probe(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
    const QString file = probe.fileName();
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));  // a directory where the file should be
    const QString mirror = QStringLiteral("ftp://mirror.lan/pub/update");
    TypeAddress(mirror);
    const int saved = page_->Save(kSlot);
    QVERIFY(QDir(file).removeRecursively());
    QCOMPARE(saved, 0);
    QCOMPARE(boxes_.boxes.size(), 1);
    QCOMPARE(boxes_.boxes[0].titleId, kTitleError);
    QCOMPARE(boxes_.boxes[0].detail, QString::fromUtf8(UiString(UiText::kUpdateServerNotSaved)));
    QCOMPARE(update_server::Current(), mirror);
  }

  // The window closing with a progress notice open takes the notice with
  // it; the restart notice (the camera restarts, the pane signs out and the
  // window closes) stays on screen until it is read.
  void destroyedWithNoticesOpen_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("stays");
    QTest::newRow("progress 405") << 405 << false;
    QTest::newRow("progress 409") << 409 << false;
    QTest::newRow("restart 411") << 411 << true;
  }
  void destroyedWithNoticesOpen() {
    QFETCH(int, code);
    QFETCH(bool, stays);
    Deliver(WM_UPDATE_PROGRESS, code);
    QPointer<QWidget> notice = page_->ProgressNotice();
    if (!notice) notice = page_->RestartNotice();
    QVERIFY(notice);
    delete window_.data();
    QCOMPARE(!notice.isNull(), stays);
    if (stays) {
      QVERIFY(notice->isVisible());
      notice->close();  // deletes itself
      QTRY_VERIFY(notice.isNull());
    }
    QVERIFY(!link_->Target(kSlot, SetupPage::kMaintenance));
  }

  // The window destroyed while a question is open (the camera's connection
  // ended): the answer goes nowhere and nothing breaks.
  void destroyedWhileAsking() {
    boxes_.during = [this] { delete window_.data(); };
    Deliver(WM_UPDATE_PROGRESS, 406);
    QVERIFY(page_.isNull());
    QVERIFY(link_->requests.empty());
    QVERIFY(!link_->Target(kSlot, SetupPage::kMaintenance));
  }

  // The same with the real question box, modal over the setup window: the
  // box is closed and survives the window it was shown over.
  void destroyedWhileTheRealQuestionIsOpen() {
    SetBoxPresenter(nullptr);
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    bool sawQuestion = false;
    bool overTheWindow = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<MQuestionBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      sawQuestion = true;
      overTheWindow = box->parentWidget() == window_.data();
      watch.stop();
      delete window_.data();
    });
    watch.start(10);
    Post(WM_UPDATE_PROGRESS, 408);
    QTRY_VERIFY_WITH_TIMEOUT(page_.isNull(), 20000);
    SetBoxPresenter(&boxes_);
    QVERIFY(sawQuestion);
    QVERIFY(overTheWindow);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(link_->requests.empty());
  }
};

QTEST_MAIN(SetupMaintenanceTest)
#include "SetupMaintenanceTest.moc"

// The camera setup window: who is offered it, its tabs and buttons, which
// requests a tab sends, the close path, and a window that closes with its
// pane's connection and never touches another pane's registrations.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "FakePaneLink.h"
#include "StringTable.h"
#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "controls/MButton.h"
#include "link/LinkMessages.h"
#include "pane/MViewer.h"
#include "pane/PaneConstants.h"
#include "setup/MFormBase.h"
#include "setup/MPopupSetup.h"
#include "setup/MSelectSetupBox.h"
#include "setup/SetupGate.h"

namespace {

using Lines = std::vector<std::string>;

SessionOptions WithLink(PaneLink* link) {
  SessionOptions o;
  o.link = link;
  return o;
}

}  // namespace

class SetupWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  RecordingPresenter boxes_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  void cleanupTestCase() { SetBoxPresenter(nullptr); }
  void init() { boxes_.shown.clear(); }

  void gate_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("choice");
    QTest::newRow("idle administrator") << kPaneIdle << 0 << false;
    QTest::newRow("reconnecting administrator") << kPaneReconnecting << 0 << false;
    QTest::newRow("sign-in sent") << kPaneSignInSent << 0 << false;
    QTest::newRow("control open, administrator") << kPaneControlOpen << 0 << true;
    QTest::newRow("live administrator") << kPaneLive << 0 << true;
    QTest::newRow("live with sound, administrator") << kPaneLiveAudio << 0 << true;
    QTest::newRow("live power user") << kPaneLive << 1 << false;
    QTest::newRow("live user") << kPaneLive << 2 << false;
  }
  void gate() {
    QFETCH(int, state);
    QFETCH(int, group);
    QFETCH(bool, choice);
    QCOMPARE(SetupOfferFor(state, group) == SetupOffer::kChoice, choice);
  }

  // The designed places: the window, its buttons and the five tabs.
  void layout() {
    FakeSetupLink link;
    MPopupSetup window(nullptr, link, 2, 0);
    QCOMPARE(window.size(), QSize(472, 587));
    const struct {
      int id;
      QPoint at;
    } places[] = {{kIdSetupClose, {447, 5}},     {kIdSetupSave, {168, 541}},   {kIdSetupCancel, {245, 541}},
                  {kIdTabNetwork, {16, 34}},     {kIdTabUser, {96, 34}},       {kIdTabVideo, {156, 34}},
                  {kIdTabMotion, {226, 34}},     {kIdTabMaintenance, {346, 34}}};
    QRect tabsUnion;
    for (const auto& p : places) {
      QWidget* w = window.Control(p.id);
      QVERIFY2(w != nullptr, qPrintable(QString::number(p.id)));
      QCOMPARE(w->pos(), p.at);
      QVERIFY(window.rect().contains(w->geometry()));
      if (p.at.y() == 34) {
        QVERIFY2(!tabsUnion.intersects(w->geometry()), "tabs overlap");
        tabsUnion |= w->geometry();
      }
    }
    for (int tab : {kIdTabNetwork, kIdTabUser, kIdTabVideo, kIdTabMotion, kIdTabMaintenance}) {
      MFormBase* page = window.Page(tab);
      QVERIFY(page != nullptr);
      QCOMPARE(page->geometry(), QRect(16, 58, 440, 472));
    }
  }

  // Opening asks for the network page's section; a tab asks for its own
  // when it is chosen, not again when it is clicked while shown.
  void tabsSendTheirRequests() {
    FakeSetupLink link;
    MPopupSetup window(nullptr, link, 4, 0);
    QCOMPARE(link.Lines(), (Lines{"NETWORK GET"}));
    QCOMPARE(link.lastSlot, 4);
    QCOMPARE(window.CurrentTab(), kIdTabNetwork);
    QVERIFY(!window.Page(kIdTabVideo)->isVisibleTo(&window));
    link.requests.clear();
    window.OnTab(kIdTabVideo);
    const Lines video = link.Lines();
    QVERIFY(!video.empty());
    QCOMPARE(video.front(), std::string("VIDEO GET"));
    QVERIFY(window.Page(kIdTabVideo)->isVisibleTo(&window));
    QVERIFY(!window.Page(kIdTabNetwork)->isVisibleTo(&window));
    window.OnTab(kIdTabVideo);
    QCOMPARE(link.Lines(), video);
    const struct {
      int tab;
      const char* request;
    } rows[] = {{kIdTabUser, "USER GET"}, {kIdTabMotion, "MDALARM GET"}, {kIdTabMaintenance, "MAINTENANCE GET"}};
    for (const auto& r : rows) {
      link.requests.clear();
      window.OnTab(r.tab);
      QVERIFY(!link.requests.empty());
      QCOMPARE(link.Lines().front(), std::string(r.request));
      QCOMPARE(window.CurrentTab(), r.tab);
    }
    link.requests.clear();
    window.OnTab(kIdTabVideo);  // back again: asked afresh
    QCOMPARE(link.Lines().front(), std::string("VIDEO GET"));
  }

  // Cancel runs the close path: the restart a saved dynamic DNS change
  // needs is announced and sent once; otherwise nothing is sent.
  void closePath() {
    // After a NETWORK SET the pane restarts the camera on its acknowledgement:
    // the close path does not restart it again, whichever came first.
    for (bool setFirst : {false, true}) {
      FakeSetupLink link;
      MPopupSetup window(nullptr, link, 1, 0);
      link.requests.clear();
      if (setFirst) window.NoteNetworkSetSent();
      window.SetRestartPending();
      if (!setFirst) window.NoteNetworkSetSent();
      window.OnCancel();
      QVERIFY(link.requests.empty());
    }
    for (bool pending : {false, true}) {
      FakeSetupLink link;
      MPopupSetup window(nullptr, link, 1, 0);
      window.show();
      link.requests.clear();
      boxes_.shown.clear();
      if (pending) window.SetRestartPending();
      window.OnCancel();
      QVERIFY(!window.isVisible());
      QCOMPARE(link.Lines(), pending ? Lines{"NETWORK RESTART"} : Lines{});
      QCOMPARE(boxes_.shown, pending ? QList<int>{20069} : QList<int>{});
      window.OnCancel();  // closed already: nothing more
      QCOMPARE(link.requests.size(), pending ? 1u : 0u);
    }
  }

  // Two cameras' windows: closing one leaves the other's registrations, and
  // a page registers for its own slot only.
  void windowsKeepToTheirSlot() {
    FakeSetupLink link;
    auto* first = new MPopupSetup(nullptr, link, 0, 0);
    MPopupSetup second(nullptr, link, 1, 0);
    QVERIFY(link.Target(0, SetupPage::kVideoAudio) != nullptr);
    QVERIFY(link.Target(1, SetupPage::kVideoAudio) != nullptr);
    QVERIFY(link.Target(0, SetupPage::kVideoAudio) != link.Target(1, SetupPage::kVideoAudio));
    QCOMPARE(OpenSetupWindow(0), first);
    delete first;
    QCOMPARE(OpenSetupWindow(0), nullptr);
    QCOMPARE(OpenSetupWindow(1), &second);
    for (int page = 0; page < kSetupPageCount; ++page) {
      if (page == static_cast<int>(SetupPage::kDdns) || page == static_cast<int>(SetupPage::kAdvance)) continue;
      QVERIFY(link.Target(0, static_cast<SetupPage>(page)) == nullptr);
      QVERIFY(link.Target(1, static_cast<SetupPage>(page)) != nullptr);
    }
  }

  // With TESSORA_SETUP_SHOTS=DIR, each tab of the window (with a camera's
  // values) and the choice box are saved as PNG files in DIR, in the
  // current language (--lang is not read here: set Language in the test's
  // settings or run with TESSORA_SETUP_SHOTS_LANG=en).
  void screenshots() {
    const QString dir = qEnvironmentVariable("TESSORA_SETUP_SHOTS");
    if (dir.isEmpty()) QSKIP("TESSORA_SETUP_SHOTS not set");
    const bool english = qEnvironmentVariable("TESSORA_SETUP_SHOTS_LANG") == QLatin1String("en");
    SetLanguage(english ? Language::kEnglish : Language::kKorean);
    const QString suffix = english ? QStringLiteral("-en") : QStringLiteral("-ko");
    FakeSetupLink link;
    MPopupSetup window(nullptr, link, 0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const struct {
      int tab;
      SetupPage page;
      unsigned message;
      const char* var;
      const char* name;
    } tabs[] = {
        {kIdTabNetwork, SetupPage::kNetwork, WM_SETUP_NETWORK_GET,
         "IP_TYPE=static;IP_ADDR=192.168.0.20;SUBNET_MASK=255.255.255.0;GATEWAY=192.168.0.1;DNS_TYPE=auto;"
         "HTTP_CHG=0;HTTP_PORT=80;CTL_CHG=0;CTL_PORT=6001;", "network"},
        {kIdTabUser, SetupPage::kUser, WM_SETUP_USER_GET, "ALLOW_MAX=10;", "user"},
        {kIdTabVideo, SetupPage::kVideoAudio, WM_SETUP_VIDEO_GET,
         "RES=2;VCODEC=1;QUALITY=6;BRIGHT=3;CONTRAST=6;NIGHT_MODE=0;WIDTH=640;HEIGHT=480;DISPLAY_OSD_TIME=1;"
         "TIMEZONE=21;DISPLAY_OSD_NAME=1;OSD_NAME=Front door;OSD_COLOR=0;", "video"},
        {kIdTabMotion, SetupPage::kMdalarm, WM_SETUP_MDALARM_GET,
         "SENSIBILITY=5;MOTION_TYPE=ftp;FTP_SERVER=ftp.example.com;FTP_DIR=cam;FTP_PORT=2121;FTP_ID=cam;FTP_PW=x;",
         "motion"},
        {kIdTabMaintenance, SetupPage::kMaintenance, WM_SETUP_MAINTENANCE_GET,
         "IP=192.168.0.20;MAC=00:11:22:33:44:55;USERS=2;OLD=5.00.12;MODEL=67108864;", "maintenance"},
    };
    for (const auto& t : tabs) {
      window.OnTab(t.tab);
      link.Reply(0, t.page, t.message, t.var);
      QCoreApplication::processEvents();
      QVERIFY(window.grab().save(QDir(dir).filePath(QStringLiteral("setup-%1%2.png").arg(t.name, suffix))));
    }
    MSelectSetupBox choice;
    choice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&choice));
    QVERIFY(choice.grab().save(QDir(dir).filePath(QStringLiteral("setup-choice%1.png").arg(suffix))));
    // The longest of the pages' questions (the box grows to hold it).
    MQuestionBox question(kTitleWarning, 20065, kIconWarning);
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    QVERIFY(question.grab().save(QDir(dir).filePath(QStringLiteral("setup-question%1.png").arg(suffix))));
    SetLanguage(Language::kKorean);
  }

  // From the setup command: an administrator's live pane gets the choice,
  // then its camera's window; the pane's connection ending closes it.
  void commandOpensTheWindowAndTheConnectionEndClosesIt() {
    FakePaneLink paneLink;
    FakeSetupLink link;
    MViewer pane(nullptr, nullptr, 3, 0, QRect(0, 0, 320, 240), WithLink(&paneLink));
    LoginInfo info{};
    info.model = 1 << 26;
    QCOMPARE(DriveSession(pane.Session(), paneLink, kPaneLive, 0, info), kPaneLive);
    int choices = 0;
    const auto previous = SetSetupChoiceHook([&] {
      ++choices;
      return kIdSetupCamera;
    });
    bool sawWindow = false;
    QTimer::singleShot(0, [&] {
      MPopupSetup* open = OpenSetupWindow(3);
      sawWindow = open != nullptr && open->isVisible() && open->slot() == 3;
      pane.Session().LogOut();  // the connection ends: the window closes itself
    });
    RunSetupCommand(&pane, nullptr, link);
    QCOMPARE(choices, 1);
    QVERIFY(sawWindow);
    QCOMPARE(OpenSetupWindow(3), nullptr);
    QCOMPARE(link.Lines(), (Lines{"NETWORK GET"}));  // nothing written on the way out
    QVERIFY(link.targets.empty());

    // A power user's pane: no choice, no camera window.
    QCOMPARE(DriveSession(pane.Session(), paneLink, kPaneLive, 1, info), kPaneLive);
    RunSetupCommand(&pane, nullptr, link);
    QCOMPARE(choices, 1);
    // The choice's close button opens nothing.
    QCOMPARE(DriveSession(pane.Session(), paneLink, kPaneLive, 0, info), kPaneLive);
    SetSetupChoiceHook([&] {
      ++choices;
      return kIdInfoClose;
    });
    link.requests.clear();
    RunSetupCommand(&pane, nullptr, link);
    QCOMPARE(choices, 2);
    QVERIFY(link.requests.empty());
    SetSetupChoiceHook(previous);
    pane.Session().LogOut();
  }
};

QTEST_MAIN(SetupWindowTest)
#include "SetupWindowTest.moc"

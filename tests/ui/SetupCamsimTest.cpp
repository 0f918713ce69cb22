// The camera setup window through the real link against the camera
// simulator: two panes on two cameras, the window open for the first. The
// second pane's link drops and it plays again while the window shows only
// its own camera's values; Save writes the first camera's VIDEO section in
// the designed order while its pane keeps playing; the firmware update runs
// through every code, and a camera that drops the link mid-update closes
// the window and its boxes.
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

#include "CamsimProcess.h"
#include "RecordingPresenter.h"
#include "controls/MCheckBox.h"
#include "controls/MInfoBox.h"
#include "controls/MTrackBar.h"
#include "link/ControlChannel.h"
#include "link/LinkEngine.h"
#include "pane/PaneConstants.h"
#include "pane/ViewerSession.h"
#include "setup/MFormSetupAV.h"
#include "setup/MFormSetupMaintenance.h"
#include "setup/MPopupSetup.h"
#include "video/Convert.h"
#include "video/VideoSurface.h"

namespace {

// Sessions whose reconnect thread steps faster than the designed second.
SessionOptions Fast() {
  SessionOptions o;
  o.reconnectStep = std::chrono::milliseconds(50);
  return o;
}

class QuietHost : public ViewerHost {
 public:
  void PostToParent(unsigned, std::uintptr_t, std::intptr_t) override {}
  void ShowSignInPanel(bool) override {}
};

// Answers every question yes (after |during|, when set); records every box.
class YesPresenter : public RecordingPresenter {
 public:
  YesPresenter() { answer = kIdYes; }
  int Present(const BoxRequest& r, QWidget* parent) override {
    const int result = RecordingPresenter::Present(r, parent);
    if (r.type == BoxRequest::Type::Question && during) during();
    return result;
  }
  std::function<void()> during;
};

// Counts the pictures the pane's render shows.
class CountingSurface : public BufferSurface {
 public:
  CountingSurface() : BufferSurface(kKindRGB32) {}
  void PresentFrame(const std::uint8_t* picture, int width, int height, PictureRange range, bool mirror) override {
    BufferSurface::PresentFrame(picture, width, height, range, mirror);
    shown.fetch_add(1);
  }
  std::atomic<int> shown{0};
};

struct Pane {
  CountingSurface surface;
  QuietHost host;
  std::unique_ptr<ViewerSession> session;
  Pane(int slot) : session(std::make_unique<ViewerSession>(slot, slot, &surface, &host, nullptr, Fast())) {}
};

}  // namespace

class SetupCamsimTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  CamsimProcess camsim_;
  YesPresenter presenter_;
  BoxPresenter* previous_ = nullptr;

  bool GoLive(ViewerSession& s, int camera) {
    SignInFields f;
    f.url = QStringLiteral("127.0.0.1");
    f.port = QString::number(camsim_.Port() + camera);
    f.id = QStringLiteral("admin");
    f.password = QStringLiteral("admin");
    if (s.SignIn(f) != 1) return false;
    return QTest::qWaitFor([&] { return s.State() >= kPaneLive; }, 20000);
  }
  template <class T>
  static T* Control(QWidget* page, int id) {
    return page->findChild<T*>(QString::number(id));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    QFile config(dir_.filePath("camsim.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[global]\nupdate_step_ms = 100\n");
    config.close();
    testsupport::CamsimOptions options;
    options.cameras = 2;
    options.config = dir_.filePath("camsim.ini").toStdString();
    QVERIFY2(camsim_.testsupport::Camsim::Start(dir_.path().toStdString(), options), "camsim did not start");
    QCOMPARE(StartLinkEngine(), 1);
    previous_ = SetBoxPresenter(&presenter_);
  }
  void cleanupTestCase() {
    SetBoxPresenter(previous_);
    StopLinkEngine();
    camsim_.Stop();
  }

  void secondPaneReconnectsAndSaveWritesOnlyTheFirstCamera() {
    Pane a(0), b(1);
    QVERIFY(GoLive(*a.session, 0));
    QVERIFY(GoLive(*b.session, 1));
    auto window = std::make_unique<MPopupSetup>(nullptr, LiveSetupLink(), 0, a.session->Status().model);
    window->show();
    window->OnTab(kIdTabVideo);
    auto* page = qobject_cast<MFormSetupAV*>(window->Page(kIdTabVideo));
    QVERIFY(page != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(page->fields().values().osdName, std::string("CAM0"), 5000);

    // The second camera drops every connection: its pane reconnects, asks
    // for its own VIDEO section and plays again; the page keeps camera 0's.
    const int framesBefore = b.surface.shown.load();
    QVERIFY(camsim_.Admin("drop 1"));
    QVERIFY(QTest::qWaitFor([&] { return b.session->State() < kPaneLive; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return b.session->State() >= kPaneLive; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return b.surface.shown.load() > framesBefore + 10; }, 10000));
    QCOMPARE(page->fields().values().osdName, std::string("CAM0"));
    QVERIFY(OpenSetupWindow(0) == window.get());
    QVERIFY(GetSetupReplyTargets(0).videoAudio.Peek() == page->Target());
    QVERIFY(GetSetupReplyTargets(1).videoAudio.Peek() == nullptr);

    // Save: the designed pairs in order, into camera 0 only; its pane plays on.
    Control<MTrackBar>(page, MFormSetupAV::kBright)->SetPos(6);
    auto* night = Control<MCheckBox>(page, MFormSetupAV::kNight);
    night->SetCheck(true);
    const int sets = camsim_.CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\""});
    window->OnSave();
    QVERIFY(!window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(camsim_.CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\""}),
                              sets + 1, 5000);
    QCOMPARE(camsim_.CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\"",
                                  "RES=2;VCODEC=2;QUALITY=6;BRIGHT=6;CONTRAST=6;NIGHT_MODE=1;WIDTH=640;HEIGHT=480;"
                                  "DISPLAY_OSD_TIME=0;TIMEZONE=12;DISPLAY_OSD_NAME=0;OSD_NAME=CAM0;OSD_COLOR=0;"},
                                 0),
             1);
    QCOMPARE(camsim_.CountEvents({"\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\""}, 1), 0);
    window.reset();
    for (int page = 0; page < kSetupPageCount; ++page) {
      QVERIFY(GetSetupReplyTargets(0).Entry(static_cast<SetupPage>(page)).Peek() == nullptr);
    }
    const int shown = a.surface.shown.load();
    QVERIFY(QTest::qWaitFor([&] { return a.surface.shown.load() > shown + 10; }, 10000));
    QVERIFY(a.session->State() >= kPaneLive);
    a.session->LogOut();
    b.session->LogOut();
  }

  // The update through every code: the questions are answered yes, the
  // camera restarts at the end and the pane signs out, which closes the
  // window; the notice that the camera restarted stays.
  void firmwareUpdateThroughEveryCode() {
    Pane a(0);
    QVERIFY(GoLive(*a.session, 0));
    presenter_.shown.clear();
    QWidget form;  // the window the setup is opened over
    auto window = std::make_unique<MPopupSetup>(&form, LiveSetupLink(), 0, a.session->Status().model);
    QPointer<MPopupSetup> alive(window.get());
    QObject::connect(a.session.get(), &ViewerSession::stateChanged, window.get(), [alive](int state) {
      if (state < kPaneControlOpen && alive) alive->CloseForLostLink();
    });
    window->show();
    window->OnTab(kIdTabMaintenance);
    auto* page = qobject_cast<MFormSetupMaintenance*>(window->Page(kIdTabMaintenance));
    QVERIFY(page != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(Control<QWidget>(page, 2360) != nullptr, 1000);
    QMetaObject::invokeMethod(Control<QAbstractButton>(page, 2359), "click");
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    QCOMPARE(presenter_.shown, (QList<int>{20122, 20124, 20126}));
    QCOMPARE(camsim_.CountEvents({"\"dir\":\"in\"", "UPDATE_SERVER"}, 0), 1);
    for (const char* method : {"UPDATE_DOWNLOAD", "UPDATE_EXECUTE", "UPDATE_RESTART"}) {
      QCOMPARE(camsim_.CountEvents({"\"dir\":\"in\"", method}, 0), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(a.session->State() == kPaneIdle, 10000);
    window.reset();
    // The notice that the camera restarted outlives the setup window: it
    // stays over the form.
    MInfoBox* restarted = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<MInfoBox*>(w);
      if (box != nullptr && box->isVisible() && box->message() == StringText(20127)) restarted = box;
    }
    QVERIFY(restarted != nullptr);
    restarted->close();
    // Camera 0 comes back after its restart.
    QVERIFY(QTest::qWaitFor([&] { return GoLive(*a.session, 0); }, 20000));
    a.session->LogOut();
  }

  // The camera drops the link while the update's first question is open:
  // the question closes, the window closes, nothing is sent afterwards, and
  // the pane reconnects and plays again.
  void droppedLinkMidUpdateClosesTheWindowAndItsBoxes() {
    Pane a(0);
    QVERIFY(GoLive(*a.session, 0));
    auto window = std::make_unique<MPopupSetup>(nullptr, LiveSetupLink(), 0, a.session->Status().model);
    QPointer<MPopupSetup> alive(window.get());
    QObject::connect(a.session.get(), &ViewerSession::stateChanged, window.get(), [alive](int state) {
      if (state < kPaneControlOpen && alive) alive->CloseForLostLink();
    });
    window->show();
    window->OnTab(kIdTabMaintenance);
    auto* page = window->Page(kIdTabMaintenance);
    const int downloads = camsim_.CountEvents({"\"dir\":\"in\"", "UPDATE_DOWNLOAD"}, 0);
    const int cancels = camsim_.CountEvents({"\"dir\":\"in\"", "UPDATE_CANCEL"}, 0);
    presenter_.during = [&] {
      // Inside the question (20122): the camera goes away.
      QVERIFY(camsim_.Admin("drop 0"));
      const bool closed = QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 15000);
      QVERIFY(closed);
    };
    QMetaObject::invokeMethod(Control<QAbstractButton>(page, 2359), "click");
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    presenter_.during = nullptr;
    QCOMPARE(camsim_.CountEvents({"\"dir\":\"in\"", "UPDATE_DOWNLOAD"}, 0), downloads);
    QCOMPARE(camsim_.CountEvents({"\"dir\":\"in\"", "UPDATE_CANCEL"}, 0), cancels);
    window.reset();
    QVERIFY(QTest::qWaitFor([&] { return a.session->State() >= kPaneLive; }, 20000));
    QVERIFY(!a.session->Maintenance().UpdateInProgress());
    a.session->LogOut();
  }
};

QTEST_MAIN(SetupCamsimTest)
#include "SetupCamsimTest.moc"

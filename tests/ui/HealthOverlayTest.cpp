// The panes' health overlay: its menu items after the designed ones, F2 and
// the menu item switching it for every pane (with the form's one timer only
// while it is on), and on a pane signed in to the camera simulator the
// frames per second received against the simulator's 25, and the stalled
// mark while the simulator holds the picture back.
// TESSORA_HEALTH_SHOTS=DIR saves the main window with the overlay (live and
// stalled, both languages) as PNG files.
#include <QtTest>

#include "CamsimProcess.h"
#include "FakeAudioDevices.h"
#include "FakePaneLink.h"
#include "MainWindow.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "controls/MessageBoxes.h"
#include "form/MFormView.h"
#include "pane/MViewer.h"
#include "pane/PaneMenu.h"

namespace {

FakePaneLink& Fake() {
  static FakePaneLink link;
  return link;
}

constexpr double kCamsimFps = 25.0;

QString Shots() { return qEnvironmentVariable("TESSORA_HEALTH_SHOTS"); }

void Shot(QWidget* w, const QString& name) {
  if (Shots().isEmpty()) return;
  QDir().mkpath(Shots());
  QVERIFY(w->grab().save(QDir(Shots()).filePath(name + QStringLiteral(".png"))));
}

std::vector<int> Ids(const std::vector<PaneMenuItem>& items) {
  std::vector<int> ids;
  for (const PaneMenuItem& i : items) ids.push_back(i.id);
  return ids;
}

}  // namespace

class HealthOverlayTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  CamsimProcess camsim_;
  RecordingPresenter boxes_;
  FakeAudioFactory audio_;

  FormOptions Options(bool fakeLink) {
    FormOptions o;
    o.audio = &audio_;
    o.autoSignInStep = std::chrono::milliseconds(1);
    o.workArea = QSize(1920, 1080);
    if (fakeLink) o.pane.link = &Fake();
    return o;
  }

  SignInFields Fields(int camera) const {
    SignInFields f;
    f.url = QStringLiteral("127.0.0.1");
    f.port = QString::number(camsim_.Port() + camera);
    f.id = QStringLiteral("admin");
    f.password = QStringLiteral("admin");
    f.alias = QStringLiteral("cam%1").arg(camera);
    return f;
  }

  bool AllPanes(MFormView* form, bool on) const {
    for (int i = 0; i < form->PaneCount(); ++i) {
      if (form->Pane(i)->HealthOverlayOn() != on) return false;
    }
    return true;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  void cleanupTestCase() {
    SetBoxPresenter(nullptr);
    camsim_.Stop();
  }
  void cleanup() { SetLanguage(Language::kKorean); }

  // Our items come after the designed ones, in both popups, and the
  // overlay's carries the check mark while it is on.
  void menuItemsFollowTheDesignedOnes_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("on");
    QTest::newRow("administrator, off") << 0 << false;
    QTest::newRow("administrator, on") << 0 << true;
    QTest::newRow("user, on") << 2 << true;
  }
  void menuItemsFollowTheDesignedOnes() {
    QFETCH(int, group);
    QFETCH(bool, on);
    PaneMenuInputs in;
    in.state = kPaneLive;
    in.group = group;
    in.healthOverlay = on;
    const PaneMenuModel m = BuildPaneMenu(in);
    const std::vector<int> ids = Ids(m.items);
    QVERIFY(ids.size() > 4);
    const std::vector<int> tail(ids.end() - 4, ids.end());
    QCOMPARE(tail, (std::vector<int>{kMenuLogOut, 0, kMenuHealthOverlay, kMenuRecordings}));
    QVERIFY(m.items[ids.size() - 3].IsSeparator());
    QCOMPARE(m.items[ids.size() - 2].checked, on);
    QCOMPARE(m.items.back().checked, false);
    // Both go to the main form; the recordings leave full screen first.
    using A = PaneMenuAction;
    QCOMPARE(PaneMenuActions(kMenuHealthOverlay, false), (std::vector<A>{{A::Forward, kMenuHealthOverlay}}));
    QCOMPARE(PaneMenuActions(kMenuRecordings, false), (std::vector<A>{{A::Forward, kMenuRecordings}}));
    QCOMPARE(PaneMenuActions(kMenuRecordings, true),
             (std::vector<A>{{A::PostToForm, static_cast<int>(WM_PANE_FULLSCREEN)}, {A::Forward, kMenuRecordings}}));
  }

  // F2 on the main window and the pane menu's item switch every pane; the
  // form's timer runs only while the overlay is on.
  void f2AndTheMenuItemSwitchEveryPane() {
    MainWindow w(0, GlobalSettings{}, Options(true));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MFormView* form = w.Form();
    QVERIFY(form->PaneCount() > 1);
    MViewer* pane = form->Pane(1);
    LoginInfo info{};
    QCOMPARE(DriveSession(pane->Session(), Fake(), kPaneLive, 0, info), kPaneLive);
    QVERIFY(AllPanes(form, false));
    QVERIFY(!form->Health().TimerRunning());

    QTest::keyClick(&w, Qt::Key_F2);
    QVERIFY(AllPanes(form, true));
    QVERIFY(form->Health().TimerRunning());
    QVERIFY(pane->MenuModel().items[pane->MenuModel().items.size() - 2].checked);
    QTest::keyClick(&w, Qt::Key_F2);
    QVERIFY(AllPanes(form, false));
    QVERIFY(!form->Health().TimerRunning());

    pane->RunMenuCommand(kMenuHealthOverlay);
    QTRY_VERIFY(AllPanes(form, true));
    QVERIFY(form->Health().TimerRunning());
    pane->RunMenuCommand(kMenuHealthOverlay);
    QTRY_VERIFY(AllPanes(form, false));
    QVERIFY(!form->Health().TimerRunning());
    QVERIFY(pane->Overlay()->isHidden());
    pane->Session().LogOut();
  }

  // A pane on the simulator: frames per second received near its 25 over a
  // few seconds, the overlay in the picture's corner, and the stalled mark
  // while the simulator sends nothing (well before the watchdog's 10 s).
  void figuresOfALivePaneAndItsStall() {
    QVERIFY2(camsim_.Start(dir_.path()), "camsim did not start");
    for (const Language language : {Language::kKorean, Language::kEnglish}) {
      SetLanguage(language);
      const QString lang = language == Language::kEnglish ? QStringLiteral("en") : QStringLiteral("ko");
      MainWindow w(0, GlobalSettings{}, Options(false));
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      MFormView* form = w.Form();
      MViewer* pane = form->Pane(0);
      QCOMPARE(pane->Session().SignIn(Fields(0)), 1);
      QTRY_VERIFY_WITH_TIMEOUT(pane->Session().State() >= kPaneLive, 20000);
      QTRY_VERIFY_WITH_TIMEOUT(pane->Session().Health().framesShown > 0, 10000);
      form->Health().SetOn(true);

      // The rate over a window of 5 s; a loaded machine may hold the
      // frames back for a moment, so a few windows are allowed.
      double fps = 0;
      for (int attempt = 0; attempt < 4; ++attempt) {
        const PaneHealth a = pane->Session().Health();
        QTest::qWait(5000);
        const PaneHealth b = pane->Session().Health();
        HealthRates rates;
        rates.Add(a);
        rates.Add(b);
        const HealthFigures f = rates.Figures();
        QVERIFY(f.ratesKnown);
        QVERIFY(f.kbitPerSecond > 0);
        QVERIFY(b.framesShown > a.framesShown);
        fps = f.fpsReceived;
        qInfo("figure: fps received %.2f, shown %.2f, %.0f kbit/s", f.fpsReceived, f.fpsShown, f.kbitPerSecond);
        if (std::abs(fps - kCamsimFps) <= 0.05 * kCamsimFps) break;
      }
      QVERIFY2(std::abs(fps - kCamsimFps) <= 0.05 * kCamsimFps, qPrintable(QString::number(fps)));

      // The overlay shows over the picture's top left corner, small.
      QTRY_VERIFY(pane->Overlay()->isVisible());
      const QRect box = pane->Overlay()->geometry();
      QCOMPARE(box.topLeft(), QPoint(HealthOverlay::kMargin, HealthOverlay::kMargin));
      QVERIFY(box.width() * box.height() * 3 < pane->View()->width() * pane->View()->height());
      QVERIFY(!pane->Overlay()->Stalled());
      QVERIFY(pane->Overlay()->Lines().first().contains(QStringLiteral("fps")));
      Shot(&w, QStringLiteral("live-") + lang);

      // The simulator holds the picture back: the mark comes after 3 s.
      QVERIFY(camsim_.Admin("stall 0 7"));
      QTRY_VERIFY_WITH_TIMEOUT(pane->Overlay()->Stalled(), 7000);
      QCOMPARE(pane->Overlay()->Lines().first(), QString::fromUtf8(UiString(UiText::kHealthStalled)));
      QVERIFY(pane->Session().State() >= kPaneLive);
      Shot(&w, QStringLiteral("stalled-") + lang);
      // Pictures again: the mark goes.
      QTRY_VERIFY_WITH_TIMEOUT(!pane->Overlay()->Stalled(), 15000);
      form->Health().SetOn(false);
      QVERIFY(pane->Overlay()->isHidden());
      pane->Session().LogOut();
    }
  }
};

QTEST_MAIN(HealthOverlayTest)
#include "HealthOverlayTest.moc"

// The viewer setup window and its General page: what the page shows from
// the store and writes back (read again by a second reader of the file), the
// lists' rules for stored values they do not hold, the capacity field, the
// motion section of a signed-in administrator only, the directory and path
// checks, the tabs, Save and Cancel, and the setup command opening the
// window over the main form.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "FakeAudioDevices.h"
#include "FakePaneLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "base/MRegistry.h"
#include "base/SettingsIndex.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/Skin.h"
#include "form/MFormView.h"
#include "form/SidePanel.h"
#include "pane/MViewer.h"
#include "pane/PaneConstants.h"
#include "prefs/MFormSetupHandler.h"
#include "prefs/MPopupSetupViewer.h"
#include "prefs/ViewerSetupOpener.h"

namespace {

using Page = MFormSetupHandler;

// A directory path of exactly |length| characters under |root|, made of
// folders short enough for the file system.
QString PathOfLength(const QString& root, int length) {
  QString path = root;
  while (path.size() < length) {
    const int left = length - static_cast<int>(path.size()) - 1;  // after the slash
    path += QLatin1Char('/') + QString(left > 100 ? 90 : left, QLatin1Char('d'));
  }
  return path;
}

SessionOptions WithLink(PaneLink* link) {
  SessionOptions o;
  o.link = link;
  return o;
}

}  // namespace

class PrefsGeneralTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  RecordingPresenter boxes_;
  SettingsKey viewer_;
  QStringList asked_;  // the titles of the folder browsers opened
  QString chosen_;     // what the dialogs answer (empty: cancelled)
  QStringList unwritable_;

  QString ConfigFile() const { return dir_.filePath("config/Halvik/Tessora.conf"); }

  // The stored value as another reader of the settings file sees it.
  QString Stored(const QString& path) const {
    QSettings file(ConfigFile(), QSettings::IniFormat);
    return file.value(path, QStringLiteral("<none>")).toString();
  }
  QStringList StoredKeys() const {
    QSettings file(ConfigFile(), QSettings::IniFormat);
    return file.allKeys();
  }
  static void Put(const QString& path, const QVariant& value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
    s.setValue(path, value);
    s.sync();
  }

  PrefsContext Context(int group) const {
    PrefsContext c;
    c.viewer = viewer_;
    c.group = group;
    return c;
  }

  static MComboBox* Combo(Page& page, int id) { return qobject_cast<MComboBox*>(page.Control(id)); }
  static MEdit* Edit(Page& page, int id) { return qobject_cast<MEdit*>(page.Control(id)); }
  static void Choose(Page& page, int id, int index) { emit Combo(page, id)->chosen(id, index); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
    QCOMPARE(OpenSettingsKey(QStringLiteral("Viewer00"), &viewer_), 1);
    GeneralPageHooks hooks;
    hooks.soundFile = [this](QWidget*, const QString&) { return chosen_; };
    hooks.directory = [this](QWidget*, const QString& title, const QString&) {
      asked_ << title;
      return chosen_;
    };
    hooks.writable = [this](const QString& dir) { return !unwritable_.contains(dir); };
    SetGeneralPageHooks(hooks);
  }
  void cleanupTestCase() {
    SetGeneralPageHooks({});
    SetBoxPresenter(nullptr);
  }
  void init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora").clear();
    boxes_.shown.clear();
    boxes_.details.clear();
    asked_.clear();
    chosen_.clear();
    unwritable_.clear();
  }

  // The window's frame and the page's controls where they were designed,
  // none over another and none over a painted text.
  void layout() {
    MPopupSetupViewer window(nullptr, Context(0));
    QCOMPARE(window.size(), QSize(472, 587));
    const struct {
      int id;
      QPoint at;
    } frame[] = {{2100, {447, 5}}, {2316, {168, 541}}, {2317, {245, 541}},
                 {kIdTabGeneral, {16, 34}}, {kIdTabCameraList, {87, 34}}, {kIdTabReservation, {181, 34}}};
    QRect tabs;
    for (const auto& f : frame) {
      QWidget* w = window.Control(f.id);
      QVERIFY2(w != nullptr, qPrintable(QString::number(f.id)));
      QCOMPARE(w->pos(), f.at);
      if (f.at.y() == 34) {
        QVERIFY2(!tabs.intersects(w->geometry()), "tabs overlap");
        tabs |= w->geometry();
      }
    }
    for (int tab : {kIdTabGeneral, kIdTabCameraList, kIdTabReservation}) {
      QCOMPARE(window.Page(tab)->geometry(), QRect(16, 58, 440, 472));
    }
    auto* page = qobject_cast<Page*>(window.Page(kIdTabGeneral));
    QVERIFY(page != nullptr);
    const struct {
      int id;
      QRect rect;  // width 0: only the place is designed
    } controls[] = {
        {Page::kBuildText, {160, 60, 220, 16}},  {Page::kActivateViewer, {50, 140, 150, 16}},
        {Page::kPlaySound, {50, 160, 150, 16}},    {Page::kSoundFile, {210, 180, 170, 16}},
        {Page::kSoundBrowse, {390, 180, 0, 0}},   {Page::kDuration, {210, 208, 0, 0}},
        {Page::kCaptureDir, {210, 300, 170, 16}}, {Page::kCaptureBrowse, {390, 300, 0, 0}},
        {Page::kRecordDir, {210, 320, 170, 16}},  {Page::kRecordBrowse, {390, 320, 0, 0}},
        {Page::kPeriod, {210, 340, 0, 0}},        {Page::kCapacity, {210, 365, 30, 16}},
        {Page::kUseAllFreeSpace, {280, 365, 150, 16}}, {Page::kSplit, {210, 392, 0, 0}},
        {Page::kKeepAspect, {210, 424, 200, 16}},
    };
    std::vector<QRect> placed;
    for (const auto& c : controls) {
      QWidget* w = page->Control(c.id);
      QVERIFY2(w != nullptr, qPrintable(QString::number(c.id)));
      if (c.rect.width() == 0) {
        QCOMPARE(w->pos(), c.rect.topLeft());
      } else {
        QCOMPARE(w->geometry(), c.rect);
      }
      QVERIFY2(page->rect().contains(w->geometry()), qPrintable(QString::number(c.id)));
      for (const QRect& other : placed) QVERIFY2(!other.intersects(w->geometry()), qPrintable(QString::number(c.id)));
      placed.push_back(w->geometry());
    }
    // Every open list stays inside the page and shows all its rows.
    for (int id : {Page::kDuration, Page::kPeriod, Page::kSplit}) {
      MComboBox* box = Combo(*page, id);
      box->Open();
      QVERIFY2(page->rect().contains(box->geometry()), qPrintable(QString::number(id)));
      QVERIFY2(box->List()->ScrollRange().LastTop() == 0, qPrintable(QString::number(id)));
      box->Close();
    }
    // The check boxes' labels fit at the page's font.
    for (MCheckBox* box : page->findChildren<MCheckBox*>()) {
      QVERIFY2(box->font().pixelSize() == skin::PlainFont().pixelSize(), qPrintable(box->Label()));
    }
    for (const Page::PaintedText& t : page->PaintedTexts()) {
      const QFont font = t.heading ? skin::BoldFont() : skin::PlainFont();
      const QRect text(t.at, QSize(QFontMetrics(font).horizontalAdvance(t.text), 16));
      QVERIFY2(page->rect().contains(text), qPrintable(t.text));
      for (const QRect& control : placed) QVERIFY2(!control.intersects(text), qPrintable(t.text));
    }
  }

  // Stored values the lists do not hold select their nearest rule's item,
  // and Save writes the item shown.
  void listsShowStoredValues_data() {
    QTest::addColumn<QString>("path");  // under the pane's key
    QTest::addColumn<QVariant>("stored");  // invalid: not stored
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("shown");
    QTest::newRow("duration 25") << "MD/Duration" << QVariant(25) << int(Page::kDuration) << "60";
    QTest::newRow("duration 40") << "MD/Duration" << QVariant(40) << int(Page::kDuration) << "40";
    QTest::newRow("duration 70") << "MD/Duration" << QVariant(70) << int(Page::kDuration) << "60";
    QTest::newRow("duration not stored") << "MD/Duration" << QVariant() << int(Page::kDuration) << "10";
    QTest::newRow("period 7") << "Record/Period" << QVariant(7) << int(Page::kPeriod) << "10";
    QTest::newRow("period 100") << "Record/Period" << QVariant(100) << int(Page::kPeriod) << "60";
    QTest::newRow("period 30") << "Record/Period" << QVariant(30) << int(Page::kPeriod) << "30";
    QTest::newRow("period 0") << "Record/Period" << QVariant(0) << int(Page::kPeriod) << "1";
    QTest::newRow("period not stored") << "Record/Period" << QVariant() << int(Page::kPeriod) << "1";
  }
  void listsShowStoredValues() {
    QFETCH(QString, path);
    QFETCH(QVariant, stored);
    QFETCH(int, list);
    QFETCH(QString, shown);
    if (stored.isValid()) Put(QStringLiteral("Viewer00/") + path, stored);
    Page page(nullptr, Context(0));
    page.Load();
    QCOMPARE(Combo(page, list)->Text(), shown);
    QCOMPARE(page.Save(), 1);
    QCOMPARE(Stored(QStringLiteral("Viewer00/") + path), shown);
  }

  // The split list shows the form's panes now and writes the layout for the
  // next start; the proportions box shows the form's switch and turns it at
  // Save.
  void splitAndProportions_data() {
    QTest::addColumn<int>("panes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("side");
    QTest::newRow("4 panes, 16 chosen") << 4 << "4 split" << 2 << 4;
    QTest::newRow("9 panes kept") << 9 << "9 split" << -1 << 3;
    QTest::newRow("16 panes, 4 chosen") << 16 << "16 split" << 0 << 2;
    QTest::newRow("another count shows 4") << 6 << "4 split" << 1 << 3;
  }
  void splitAndProportions() {
    QFETCH(int, panes);
    QFETCH(QString, shown);
    QFETCH(int, choice);
    QFETCH(int, side);
    for (bool keep : {false, true}) {
      PrefsContext c = Context(2);
      c.paneCount = panes;
      c.keepAspect = keep;
      QList<bool> switched;
      c.setKeepAspect = [&](bool on) { switched << on; };
      Page page(nullptr, c);
      page.Load();
      QCOMPARE(Combo(page, Page::kSplit)->Text(), shown);
      QCOMPARE(page.Shown().keepAspect, keep);
      if (choice >= 0) Choose(page, Page::kSplit, choice);
      page.OnCommand(Page::kKeepAspect);
      QCOMPARE(page.Save(), 1);
      QCOMPARE(Stored("Global/Layout/X"), QString::number(side));
      QCOMPARE(Stored("Global/Layout/Y"), QString::number(side));
      QCOMPARE(Stored("Global/View/KeepAspect"), keep ? QStringLiteral("0") : QStringLiteral("1"));
      QCOMPARE(switched, QList<bool>{!keep});
    }
  }

  // An administrator's signed-in pane: every value of the page is written
  // exactly, in one rewrite of the file; read back, the page shows them.
  void saveWritesThePage() {
    const QString capture = dir_.filePath("shots");
    const QString record = dir_.filePath("clips");
    QVERIFY(QDir().mkpath(capture) && QDir().mkpath(record));
    Page page(nullptr, Context(0));
    page.Load();
    QVERIFY(page.MotionSection());
    QCOMPARE(Edit(page, Page::kCaptureDir)->text(), QStringLiteral("Unknown Directory"));
    QCOMPARE(Edit(page, Page::kCapacity)->text(), QStringLiteral("10"));
    QVERIFY(!page.Control(Page::kSoundBrowse)->isEnabled());  // Play Sound is off
    page.OnCommand(Page::kActivateViewer);
    page.OnCommand(Page::kPlaySound);
    QVERIFY(page.Control(Page::kSoundBrowse)->isEnabled());
    chosen_ = QStringLiteral("/usr/share/sounds/bell.wav");
    page.OnCommand(Page::kSoundBrowse);
    Choose(page, Page::kDuration, 2);
    chosen_ = capture;
    page.OnCommand(Page::kCaptureBrowse);
    chosen_ = record;
    page.OnCommand(Page::kRecordBrowse);
    QCOMPARE(asked_, (QStringList{"Capture Path:", "Record Path:"}));
    Choose(page, Page::kPeriod, 3);
    Edit(page, Page::kCapacity)->setText(QStringLiteral("250"));
    page.OnCommand(Page::kUseAllFreeSpace);
    QVERIFY(!page.Control(Page::kCapacity)->isEnabled());
    Put("Global/Log/Enable", 0);  // a value the page leaves alone
    QCOMPARE(page.Save(), 1);
    QVERIFY(boxes_.shown.isEmpty());
    const struct {
      const char* path;
      QString value;
    } written[] = {
        {"Viewer00/MD/Activate Viewer", "1"},  {"Viewer00/MD/Play Sound", "1"},
        {"Viewer00/MD/Sound File", "/usr/share/sounds/bell.wav"},
        {"Viewer00/MD/Duration", "30"},         {"Viewer00/Capture/Dir", capture},
        {"Viewer00/Record/Dir", record},        {"Viewer00/Record/Period", "20"},
        {"Viewer00/Record/Use All Free Space", "1"}, {"Viewer00/Record/Capacity", "250"},
        {"Global/Layout/X", "2"},               {"Global/Layout/Y", "2"},
        {"Global/View/KeepAspect", "0"},
    };
    for (const auto& w : written) QCOMPARE(Stored(QString::fromUtf8(w.path)), w.value);
    QCOMPARE(StoredKeys().size(), static_cast<qsizetype>(std::size(written)) + 1);
    QCOMPARE(Stored("Global/Log/Enable"), QStringLiteral("0"));

    Page again(nullptr, Context(0));
    again.Load();
    const GeneralForm f = again.Shown();
    QVERIFY(f.activateViewer && f.playSound && f.useAllFreeSpace);
    QCOMPARE(f.soundFile, QStringLiteral("/usr/share/sounds/bell.wav"));
    QCOMPARE(f.duration, 30);
    QCOMPARE(f.captureDir, capture);
    QCOMPARE(f.period, 20);
    QVERIFY(!again.Control(Page::kCapacity)->isEnabled());

    // No sound file stores "0", which shows as none.
    again.OnCommand(Page::kPlaySound);
    Edit(again, Page::kSoundFile)->setText(QString());
    QCOMPARE(again.Save(), 1);
    QCOMPARE(Stored("Viewer00/MD/Sound File"), QStringLiteral("0"));
    Page third(nullptr, Context(0));
    third.Load();
    QCOMPARE(Edit(third, Page::kSoundFile)->text(), QString());
    QVERIFY(!third.Control(Page::kSoundFile)->isEnabled());
  }

  // Digits only, three at most; empty or 0 stores 2; "Use All Free Space"
  // disables the field and enables it again.
  void capacity_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "" << "" << "2";
    QTest::newRow("zero") << "0" << "0" << "2";
    QTest::newRow("leading zeros") << "007" << "007" << "7";
    QTest::newRow("three digits") << "999" << "999" << "999";
    QTest::newRow("a fourth digit") << "1234" << "123" << "123";
    QTest::newRow("letters and signs") << "1a-2 " << "12" << "12";
  }
  void capacity() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    Page page(nullptr, Context(2));
    page.Load();
    MEdit* field = Edit(page, Page::kCapacity);
    QCOMPARE(field->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
    page.OnCommand(Page::kUseAllFreeSpace);
    QVERIFY(!field->isEnabled());
    page.OnCommand(Page::kUseAllFreeSpace);
    QVERIFY(field->isEnabled());
    QCOMPARE(page.Save(), 1);
    QCOMPARE(Stored("Viewer00/Record/Capacity"), stored);
    QCOMPARE(Stored("Viewer00/Record/Use All Free Space"), QStringLiteral("0"));
  }

  // A power user, a user, or a pane that is not signed in (group 2) see no
  // motion section, and Save leaves the MD values as they were.
  void motionSectionForAdministratorsOnly_data() {
    QTest::addColumn<int>("group");
    QTest::newRow("power user") << 1;
    QTest::newRow("user or not signed in") << 2;
  }
  void motionSectionForAdministratorsOnly() {
    QFETCH(int, group);
    Put("Viewer00/MD/Activate Viewer", 1);
    Put("Viewer00/MD/Sound File", QStringLiteral("/x.wav"));
    Put("Viewer00/MD/Duration", 25);
    Page page(nullptr, Context(group));
    page.Load();
    QVERIFY(!page.MotionSection());
    for (int id : {Page::kActivateViewer, Page::kPlaySound, Page::kSoundFile, Page::kSoundBrowse, Page::kDuration}) {
      QVERIFY2(page.Control(id) == nullptr, qPrintable(QString::number(id)));
    }
    QVERIFY(!page.PaintedTexts().empty());
    for (const Page::PaintedText& t : page.PaintedTexts()) QVERIFY(t.text != QLatin1String("Motion Detect Setup"));
    page.OnCommand(Page::kActivateViewer);  // no such control: nothing
    QCOMPARE(page.Save(), 1);
    QCOMPARE(Stored("Viewer00/MD/Activate Viewer"), QStringLiteral("1"));
    QCOMPARE(Stored("Viewer00/MD/Sound File"), QStringLiteral("/x.wav"));
    QCOMPARE(Stored("Viewer00/MD/Duration"), QStringLiteral("25"));
    QCOMPARE(Stored("Viewer00/MD/Play Sound"), QStringLiteral("<none>"));
    QCOMPARE(Stored("Viewer00/Record/Period"), QStringLiteral("1"));  // the rest is written
  }

  // A directory is stored when it exists and can be written to; anything
  // else that fits is stored as "Unknown Directory". A path of 260
  // characters or more, or a folder that cannot be written to, is refused
  // with a box naming the field, and nothing at all is written.
  void paths_data() {
    QTest::addColumn<int>("browse");
    QTest::addColumn<QString>("path");  // under the test folder unless absolute
    QTest::addColumn<bool>("make");     // made before Save
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::addColumn<int>("message");     // the box's text (UiText)
    const int capture = Page::kCaptureBrowse;
    const int record = Page::kRecordBrowse;
    const int sound = Page::kSoundBrowse;
    const int none = int(UiText::kCount);
    QTest::newRow("existing") << capture << "a" << true << true << "a" << none;
    QTest::newRow("missing (chosen, deleted before Save)") << record << "gone" << false << true
                                                           << "Unknown Directory" << none;
    QTest::newRow("under a file") << capture << "file/sub" << false << true << "Unknown Directory" << none;
    QTest::newRow("a file") << record << "file" << false << true << "Unknown Directory" << none;
    QTest::newRow("relative") << capture << "@relative" << false << true << "Unknown Directory" << none;
    QTest::newRow("not writable") << record << "ro" << true << false << "" << int(UiText::kPrefsDirNotWritable);
    QTest::newRow("259 characters") << capture << "#259" << true << true << "#259" << none;
    QTest::newRow("260 characters") << record << "#260" << true << true << "" << int(UiText::kPrefsPathTooLong);
    QTest::newRow("260 characters, missing") << capture << "#260" << false << true << ""
                                             << int(UiText::kPrefsPathTooLong);
    QTest::newRow("sound file of 260 characters") << sound << "#260" << false << true << ""
                                                  << int(UiText::kPrefsPathTooLong);
  }
  void paths() {
    QFETCH(int, browse);
    QFETCH(QString, path);
    QFETCH(bool, make);
    QFETCH(bool, writable);
    QFETCH(QString, stored);
    QFETCH(int, message);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QFile file(root.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto resolve = [&](const QString& p) {
      if (p.startsWith(QLatin1Char('#'))) return PathOfLength(root.path(), p.mid(1).toInt());
      if (p == QLatin1String("@relative")) return QStringLiteral("relative/folder");
      return root.filePath(p);
    };
    const QString full = resolve(path);
    if (make) QVERIFY(QDir().mkpath(full));
    if (!writable) unwritable_ << full;
    Put("Global/Log/Enable", 0);
    const QStringList keysBefore = StoredKeys();

    MPopupSetupViewer window(nullptr, Context(0));
    auto* page = qobject_cast<Page*>(window.Page(kIdTabGeneral));
    window.show();
    page->OnCommand(Page::kPlaySound);
    chosen_ = full;
    page->OnCommand(browse);
    window.OnSave();
    const QString field = browse == Page::kSoundBrowse    ? "Sound File"
                          : browse == Page::kCaptureBrowse ? "Capture Directory"
                                                           : "Record Directory";
    const QString dirValue = QStringLiteral("Viewer00/%1/Dir").arg(browse == Page::kCaptureBrowse ? "Capture" : "Record");
    if (stored.isEmpty()) {
      QVERIFY(window.isVisible());
      QCOMPARE(boxes_.shown, QList<int>{0});
      QCOMPARE(boxes_.details, QStringList{QString::fromUtf8(UiString(static_cast<UiText>(message))).arg(field)});
      QCOMPARE(StoredKeys(), keysBefore);
      QCOMPARE(window.focusWidget(), page->Control(browse));
    } else {
      QVERIFY(!window.isVisible());
      QVERIFY(boxes_.shown.isEmpty());
      QCOMPARE(Stored(dirValue), stored == QLatin1String("Unknown Directory") ? stored : resolve(stored));
    }
  }

  // A tab shows its page loaded afresh: edits not saved are dropped; Save
  // writes the page shown only; Cancel and the close button write nothing.
  void tabsSaveAndCancel() {
    Put("Viewer00/Record/Period", 5);
    {
      MPopupSetupViewer window(nullptr, Context(2));
      window.show();
      QCOMPARE(window.CurrentTab(), kIdTabGeneral);
      QVERIFY(!window.Page(kIdTabCameraList)->isVisibleTo(&window));
      QVERIFY(!window.Page(kIdTabReservation)->isVisibleTo(&window));
      auto* page = qobject_cast<Page*>(window.Page(kIdTabGeneral));
      Choose(*page, Page::kPeriod, 5);
      window.OnTab(kIdTabGeneral);  // the tab shown: nothing happens
      QCOMPARE(Combo(*page, Page::kPeriod)->Text(), QStringLiteral("60"));
      for (int tab : {kIdTabCameraList, kIdTabReservation}) {
        window.OnTab(tab);
        QCOMPARE(window.CurrentTab(), tab);
        QVERIFY(window.Page(tab)->isVisibleTo(&window));
        QVERIFY(!page->isVisibleTo(&window));
      }
      window.OnTab(kIdTabGeneral);
      QCOMPARE(Combo(*page, Page::kPeriod)->Text(), QStringLiteral("5"));
      // Saved from another tab, the General page's edits are not written.
      Choose(*page, Page::kPeriod, 5);
      window.OnTab(kIdTabCameraList);
      window.OnSave();
      QCOMPARE(Stored("Viewer00/Record/Period"), QStringLiteral("5"));
    }
    for (int closer : {2317, 2100}) {
      MPopupSetupViewer window(nullptr, Context(2));
      window.show();
      auto* page = qobject_cast<Page*>(window.Page(kIdTabGeneral));
      Choose(*page, Page::kPeriod, 5);
      static_cast<MButton*>(window.Control(closer))->click();
      QVERIFY(!window.isVisible());
      QCOMPARE(Stored("Viewer00/Record/Period"), QStringLiteral("5"));
    }
    MPopupSetupViewer window(nullptr, Context(2));
    window.show();
    Choose(*qobject_cast<Page*>(window.Page(kIdTabGeneral)), Page::kPeriod, 5);
    static_cast<MButton*>(window.Control(2316))->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(Stored("Viewer00/Record/Period"), QStringLiteral("60"));
  }

  // The pages' context from a pane: its key, its group only while its
  // control connection is open.
  void contextFromThePane() {
    FakePaneLink link;
    MViewer pane(nullptr, nullptr, 2, 5, QRect(0, 0, 320, 240), WithLink(&link));
    PrefsContext idle = ViewerPrefsContext(&pane, nullptr);
    QCOMPARE(idle.viewer.name, QStringLiteral("Viewer05"));
    QCOMPARE(idle.group, 2);
    QCOMPARE(idle.pane, static_cast<QObject*>(&pane.Session()));
    for (int group : {0, 1}) {
      QCOMPARE(DriveSession(pane.Session(), link, kPaneLive, group), kPaneLive);
      QCOMPARE(ViewerPrefsContext(&pane, nullptr).group, group);
    }
    pane.Session().LogOut();
    QCOMPARE(ViewerPrefsContext(&pane, nullptr).group, 2);
  }

  // The setup command of a pane that is not signed in opens the viewer
  // setup window over the main form, for the current pane; Save there
  // switches the form's picture proportions at once.
  void setupCommandOpensTheWindow() {
    FakeAudioFactory audio;
    FakePaneLink link;
    FormOptions o;
    o.audio = &audio;
    o.autoSignInStep = std::chrono::milliseconds(1);
    o.workArea = QSize(1920, 1080);
    o.pane.link = &link;
    MFormView form(nullptr, o);
    QVERIFY(form.Created());
    QVERIFY(!form.KeepAspect());
    PrefsContext seen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<MPopupSetupViewer*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      opened = true;
      seen = window->Context();
      qobject_cast<Page*>(window->Page(kIdTabGeneral))->OnCommand(Page::kKeepAspect);
      window->OnSave();
    });
    form.Router().DispatchCommand(kIdSetupButton);
    QVERIFY(opened);
    QCOMPARE(seen.viewer.name, form.CurrentPane()->Session().Settings().name);
    QCOMPARE(seen.group, 2);
    QCOMPARE(seen.paneCount, 4);
    QCOMPARE(seen.form, static_cast<QObject*>(&form));
    QCOMPARE(seen.pane, static_cast<QObject*>(&form.CurrentPane()->Session()));
    QVERIFY(form.KeepAspect());
    QCOMPARE(Stored("Global/View/KeepAspect"), QStringLiteral("1"));
  }

  // With TESSORA_PREFS_SHOTS=DIR, the window with each tab (an
  // administrator's General page, and a user's) and the open split list are
  // saved as PNG files in DIR, in Korean, or in English with
  // TESSORA_PREFS_SHOTS_LANG=en.
  void screenshots() {
    const QString dir = qEnvironmentVariable("TESSORA_PREFS_SHOTS");
    if (dir.isEmpty()) QSKIP("TESSORA_PREFS_SHOTS not set");
    const bool english = qEnvironmentVariable("TESSORA_PREFS_SHOTS_LANG") == QLatin1String("en");
    SetLanguage(english ? Language::kEnglish : Language::kKorean);
    const QString suffix = english ? QStringLiteral("-en") : QStringLiteral("-ko");
    Put("Viewer00/MD/Play Sound", 1);
    Put("Viewer00/MD/Sound File", QStringLiteral("/usr/share/tessora/sounds/door-bell.wav"));
    Put("Viewer00/Capture/Dir", QStringLiteral("/home/viewer/Pictures/Tessora snapshots"));
    Put("Viewer00/Record/Period", 10);
    auto save = [&](QWidget& w, const QString& name) {
      QCoreApplication::processEvents();
      QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("prefs-%1%2.png").arg(name, suffix))));
    };
    for (int group : {0, 2}) {
      PrefsContext c = Context(group);
      c.paneCount = 9;
      MPopupSetupViewer window(nullptr, c);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      save(window, group == 0 ? QStringLiteral("general") : QStringLiteral("general-user"));
      if (group != 0) continue;
      Combo(*qobject_cast<Page*>(window.Page(kIdTabGeneral)), Page::kSplit)->Open();
      save(window, QStringLiteral("general-split"));
      Combo(*qobject_cast<Page*>(window.Page(kIdTabGeneral)), Page::kSplit)->Close();
      window.OnTab(kIdTabCameraList);
      save(window, QStringLiteral("cameralist"));
      window.OnTab(kIdTabReservation);
      save(window, QStringLiteral("reservation"));
    }
    // The refusal boxes, with the real boxes.
    SetBoxPresenter(nullptr);
    for (UiText text : {UiText::kPrefsPathTooLong, UiText::kPrefsDirNotWritable}) {
      MInfoBox box(kTitleError, 0, kIconError, QString::fromUtf8(UiString(text)).arg("Record Directory"));
      box.show();
      QVERIFY(QTest::qWaitForWindowExposed(&box));
      save(box, text == UiText::kPrefsPathTooLong ? QStringLiteral("box-too-long") : QStringLiteral("box-not-writable"));
    }
    SetBoxPresenter(&boxes_);
    SetLanguage(Language::kKorean);
  }
};

QTEST_MAIN(PrefsGeneralTest)
#include "PrefsGeneralTest.moc"

// The advanced setup dialog on the fake setup link: the camera side's reply
// and the corrections Save applies, the viewer side's queue file (shown,
// written, a failed write), the end of the program after the viewer side was
// saved, and Escape or the close box leaving everything as it was.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "base/QueueFile.h"
#include "base/base.h"
#include "controls/MessageBoxes.h"
#include "link/LinkMessages.h"
#include "setup/MPopupAdvanceSetup.h"

namespace {

// The one slot every dialog here is opened on; replies are fed to it and the link's last slot and
// targets are checked against it.
constexpr int kSlot = 1;
using Dialog = MPopupAdvanceSetup;

QString DataDir() { return QString::fromStdString(DefaultDirectory()); }
QString QueuePath() { return QString::fromStdString(QueueFilePath()); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<none>";
  return f.readAll();
}

// QVERIFY here only returns from this helper, but it still marks the calling test as failed if the
// file cannot be opened or is written short.
void WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(data), data.size());
}

}  // namespace

class SetupAdvanceTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Installed as the box presenter in initTestCase; it records each message box and its details,
  // which the tests count and search.
  RecordingPresenter boxes_;
  FakeSetupLink link_;
  std::unique_ptr<Dialog> dialog_;
  // Counts calls of the end-program callback that Open installs; init sets it back to zero.
  int ends_ = 0;

  // Replaces any earlier dialog with a new one. Constructing it already sends "ADVANCE GET" on the
  // link, as setUpAsksTheCamera checks straight after Open.
  void Open() {
    dialog_ = std::make_unique<Dialog>(nullptr, link_, kSlot);
    dialog_->SetEndProgram([this] { ++ends_; });
    dialog_->show();
  }
  // Controls are found by an object name equal to their numeric id. A missing one stops the whole
  // run with qFatal rather than returning null for the caller to dereference.
  template <typename T>
  T* Control(int id) const {
    T* control = dialog_->findChild<T*>(QString::number(id));
    if (control == nullptr) qFatal("no control %d", id);
    return control;
  }
  QLineEdit* Edit(int id) const { return Control<QLineEdit>(id); }
  // Delivers |var| as the camera's answer to the advance page's get message on kSlot; the test
  // fails if the link has no target to hand it to.
  void Reply(const std::string& var) { QVERIFY(link_.Reply(kSlot, SetupPage::kAdvance, WM_SETUP_ADVANCE_GET, var)); }
  QStringList QueueShown() const {
    return {Edit(Dialog::kMax)->text(), Edit(Dialog::kHigh)->text(), Edit(Dialog::kLow)->text()};
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  void init() {
    // removeRecursively does nothing to a plain file, and viewerSaveFailedKeepsRunning leaves the
    // data path as a file, so that file is removed first.
    QFile::remove(DataDir());  // a test may have made it a file
    QDir(DataDir()).removeRecursively();
    QVERIFY(QDir().mkpath(DataDir()));
    // A fresh link clears the sent lines, the targets and any result a test changed, such as the
    // failing result in cameraSaveNotSentStaysOpen.
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    boxes_.details.clear();
    ends_ = 0;
  }
  void cleanup() { dialog_.reset(); }
  void cleanupTestCase() { SetBoxPresenter(nullptr); }

  void setUpAsksTheCamera() {
    Open();
    QCOMPARE(link_.Lines(), std::vector<std::string>{"ADVANCE GET"});
    QCOMPARE(link_.lastSlot, kSlot);
    QVERIFY(link_.Target(kSlot, SetupPage::kAdvance) != nullptr);
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Advance Setup"));
    QCOMPARE(Control<QComboBox>(Dialog::kType)->count(), 2);
    QCOMPARE(Control<QComboBox>(Dialog::kProtocol)->itemText(0), QStringLiteral("Pelco-D"));
    QCOMPARE(Control<QComboBox>(Dialog::kProtocol)->itemText(1), QStringLiteral("VRX-2201"));
  }

  void replyShown_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("edits");  // fps, hsync, vsync, id, speed
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("io");
    QTest::addColumn<int>("marked");  // radio id, 0 for none
    // TYPE=1 selects the second type entry (PAL), PROTOCOL=1 selects VRX-2201 and SENSOR_SETUP=2
    // marks the high sensor radio.
    QTest::newRow("all keys") << "FPS=15;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;"
                              << QStringList{"15", "-3", "4", "7", "9600"} << "PAL" << "VRX-2201" << true
                              << int(Dialog::kSensorHigh);
    // Besides ID=300 falling back to 0, keys absent from the reply show 0. The type and protocol
    // lists then show their first entries, and SENSOR_SETUP=1 marks the low radio.
    QTest::newRow("ID out of range shows 0") << "ID=300;SENSOR_SETUP=1;" << QStringList{"0", "0", "0", "0", "0"}
                                             << "NTSC" << "Pelco-D" << false << int(Dialog::kSensorLow);
    // List indexes outside the lists leave both combo texts empty, and a sensor value of 5 marks
    // no radio at all.
    QTest::newRow("unknown list values and sensor") << "TYPE=4;PROTOCOL=9;SENSOR_SETUP=5;ID=-1;"
                                                    << QStringList{"0", "0", "0", "0", "0"} << "" << "" << false
                                                    << 0;
  }
  void replyShown() {
    QFETCH(QString, reply);
    QFETCH(QStringList, edits);
    QFETCH(QString, type);
    QFETCH(QString, protocol);
    QFETCH(bool, io);
    QFETCH(int, marked);
    Open();
    Reply(reply.toStdString());
    const int ids[] = {Dialog::kFps, Dialog::kHsync, Dialog::kVsync, Dialog::kId, Dialog::kSpeed};
    for (int i = 0; i < 5; ++i) QCOMPARE(Edit(ids[i])->text(), edits[i]);
    QCOMPARE(Control<QComboBox>(Dialog::kType)->currentText(), type);
    QCOMPARE(Control<QComboBox>(Dialog::kProtocol)->currentText(), protocol);
    QCOMPARE(Control<QCheckBox>(Dialog::kIoEnable)->isChecked(), io);
    // Exactly the radio whose id equals |marked| is checked; with |marked| 0 none of the three may
    // be.
    for (int id : {Dialog::kSensorOff, Dialog::kSensorLow, Dialog::kSensorHigh}) {
      QCOMPARE(Control<QRadioButton>(id)->isChecked(), id == marked);
    }
  }

  // Camera-side Save: the corrections, the pairs in their order, the end.
  void cameraSave_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("fps");  // typed over the reply's; null keeps it
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("ioOff");
    QTest::addColumn<QString>("sent");
    const QString all = "FPS=15;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;";
    QTest::newRow("as received") << all << QString() << QString() << false << all;
    // FPS is clamped to 1..30: a typed 45 is sent as 30, and a typed 0 or an empty edit as 1.
    QTest::newRow("FPS 45") << all << "45" << QString() << false
                            << "FPS=30;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;";
    QTest::newRow("FPS 0") << all << "0" << QString() << false
                           << "FPS=1;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;";
    QTest::newRow("FPS empty") << all << "" << QString() << false
                               << "FPS=1;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;";
    // Clearing the I/O box sends IO_ENABLE=0 and also forces SENSOR_SETUP to 0.
    QTest::newRow("I/O off") << all << QString() << QString() << true
                             << "FPS=15;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=1;SPEED=9600;IO_ENABLE=0;SENSOR_SETUP=0;";
    // Protocol text that matches no list entry is sent as index 0.
    QTest::newRow("typed protocol not in the list") << all << QString() << "Other" << false
                             << "FPS=15;TYPE=1;HSYNC=-3;VSYNC=4;ID=7;PROTOCOL=0;SPEED=9600;IO_ENABLE=1;SENSOR_SETUP=2;";
    // A reply of FPS=31 is clamped to 30. The type index 3 is unknown, the ID of 300 is out of
    // range, and every key the reply left out is sent as 0.
    QTest::newRow("ID 300, unknown type") << "FPS=31;TYPE=3;ID=300;" << QString() << QString() << false
                                          << "FPS=30;TYPE=0;HSYNC=0;VSYNC=0;ID=0;PROTOCOL=0;SPEED=0;IO_ENABLE=0;SENSOR_SETUP=0;";
  }
  void cameraSave() {
    QFETCH(QString, reply);
    QFETCH(QString, fps);
    QFETCH(QString, protocol);
    QFETCH(bool, ioOff);
    QFETCH(QString, sent);
    Open();
    Reply(reply.toStdString());
    if (!fps.isNull()) Edit(Dialog::kFps)->setText(fps);
    if (!protocol.isNull()) Control<QComboBox>(Dialog::kProtocol)->setEditText(protocol);
    if (ioOff) QTest::mouseClick(Control<QCheckBox>(Dialog::kIoEnable), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(Dialog::kCameraSave), Qt::LeftButton);
    // The SET line always carries all nine pairs in one fixed order, whatever order or subset the
    // reply had.
    QCOMPARE(link_.Lines(), (std::vector<std::string>{"ADVANCE GET", "ADVANCE SET " + sent.toStdString()}));
    QVERIFY(!dialog_->isVisible());
    QVERIFY(link_.Target(kSlot, SetupPage::kAdvance) == nullptr);
    // A camera-side save writes no queue file and does not end the program.
    QCOMPARE(ReadAll(QueuePath()), QByteArray("<none>"));
    QCOMPARE(ends_, 0);
  }

  void cameraSaveNotSentStaysOpen() {
    Open();
    // A zero result makes the link report the SET as not sent, so one box appears and the dialog
    // stays open.
    link_.result = 0;
    QTest::mouseClick(Control<QPushButton>(Dialog::kCameraSave), Qt::LeftButton);
    QCOMPARE(boxes_.shown.size(), 1);
    QVERIFY(dialog_->isVisible());
  }

  void numberEditsTakeDigitsOnly() {
    Open();
    for (int id : {Dialog::kMax, Dialog::kHigh, Dialog::kLow, Dialog::kFps}) {
      Edit(id)->clear();
      // The minus sign and the letter are rejected key by key, leaving only "12".
      QTest::keyClicks(Edit(id), "1-a2");
      QCOMPARE(Edit(id)->text(), QStringLiteral("12"));
    }
  }

  void queueFileShown_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file
    QTest::addColumn<QStringList>("shown");
    // With no file the defaults 30, 20 and 10 are shown. An empty file shows blanks, and a file
    // lacking a key shows 0 for that key. Text with no keys at all, or binary data, falls back to
    // the defaults.
    QTest::newRow("no file") << QByteArray() << QStringList{"30", "20", "10"};
    QTest::newRow("empty file") << QByteArray("") << QStringList{"", "", ""};
    QTest::newRow("written file") << QByteArray(QueueFileText({45, 25, 5}).c_str()) << QStringList{"45", "25", "5"};
    QTest::newRow("a missing key") << QByteArray("MAX=40\r\n") << QStringList{"40", "0", "0"};
    QTest::newRow("garbage") << QByteArray("hello world") << QStringList{"30", "20", "10"};
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x00\x00", 8) << QStringList{"30", "20", "10"};
  }
  void queueFileShown() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    if (!file.isNull()) WriteAll(QueuePath(), file);
    Open();
    QCOMPARE(QueueShown(), shown);
  }

  void viewerSaveWritesAndEndsTheProgram() {
    Open();
    Edit(Dialog::kMax)->setText("45");
    QTest::mouseClick(Control<QPushButton>(Dialog::kViewerSave), Qt::LeftButton);
    // All seven keys are written with CRLF endings. The edited MAX is saved, HIGH and LOW keep the
    // defaults shown, and the four size keys are 0.
    QCOMPARE(ReadAll(QueuePath()),
             QByteArray("MAX=45\r\nHIGH THRESHOLD=20\r\nLOW THRESHOLD=10\r\nANALOG WIDTH=0\r\nANALOG HEIGHT=0\r\n"
                        "DIGITAL WIDTH=0\r\nDIGITAL HEIGHT=0\r\n"));
    QCOMPARE(ends_, 1);
    QVERIFY(!dialog_->isVisible());
    // A viewer-side save sends nothing to the camera beyond the opening GET.
    QCOMPARE(link_.Lines(), std::vector<std::string>{"ADVANCE GET"});
    QVERIFY(boxes_.shown.isEmpty());
  }

  void viewerSaveFailedKeepsRunning() {
    // The data folder is a file: nothing can be written into it.
    QVERIFY(QDir(DataDir()).removeRecursively());
    // A plain file now sits where the data folder should be, so writing the queue file into it
    // fails.
    WriteAll(DataDir(), "not a folder");
    Open();
    QTest::mouseClick(Control<QPushButton>(Dialog::kViewerSave), Qt::LeftButton);
    QCOMPARE(boxes_.shown.size(), 1);
    QVERIFY(boxes_.details.front().contains(QString::fromUtf8(UiString(UiText::kQueueFileNotSaved))));
    QCOMPARE(ends_, 0);
    QVERIFY(dialog_->isVisible());
    // The failed save leaves that file's bytes exactly as they were.
    QCOMPARE(ReadAll(DataDir()), QByteArray("not a folder"));
  }

  void closingSendsAndWritesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close box") << false;
  }
  void closingSendsAndWritesNothing() {
    QFETCH(bool, escape);
    const QByteArray before("MAX=1\r\nHIGH THRESHOLD=2\r\nLOW THRESHOLD=3\r\n");
    WriteAll(QueuePath(), before);
    Open();
    // The camera side and the viewer side are both edited before the dialog is dismissed without
    // saving, so neither set of edits may reach the link or the file.
    Reply("FPS=45;IO_ENABLE=0;");
    Edit(Dialog::kMax)->setText("99");
    Edit(Dialog::kFps)->setText("3");
    if (escape) {
      QTest::keyClick(Edit(Dialog::kFps), Qt::Key_Escape);
    } else {
      dialog_->close();
    }
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(link_.Lines(), std::vector<std::string>{"ADVANCE GET"});
    QCOMPARE(ReadAll(QueuePath()), before);
    QCOMPARE(ends_, 0);
    // Dismissing the dialog also drops its target on the link for the advance page, as a
    // camera-side save does.
    QVERIFY(link_.Target(kSlot, SetupPage::kAdvance) == nullptr);
  }
};

QTEST_MAIN(SetupAdvanceTest)
#include "SetupAdvanceTest.moc"

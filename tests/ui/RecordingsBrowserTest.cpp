// The recordings browser over a record directory the recorder itself wrote
// (Motion JPEG pictures of known brightness): the tree of panes, days, hours
// and video files with length and alarm mark, the controls on the player
// (step, seek, snapshot of the paused picture named for its recorded
// moment), playing on into the pane's next file, the reasons shown for a
// missing or removed file, and its opening by Control+R and command 33040.
#include <QtTest>

#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeAudioDevices.h"
#include "FakePaneLink.h"
#include "MainWindow.h"
#include "StringTable.h"
#include "base/avxxx.h"
#include "browser/RecordingsBrowser.h"
#include "form/MFormView.h"
#include "pane/PaneMenu.h"
#include "video/JpegSnapshot.h"

namespace {

FakePaneLink& Fake() {
  static FakePaneLink link;
  return link;
}

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kSoundBytesPerPicture = 320;  // 40 ms at 8000 bytes a second

// An output that counts what it is asked to do and the bytes it is given.
struct CountingOutput : AudioOutput {
  int Open() override { ++opens; return 1; }
  void Close() override {}
  int Play() override { ++plays; return 1; }
  void Stop() override { ++stops; }
  void Rewind() override { ++rewinds; }
  int Restore() override { return 1; }
  int Write(const std::uint8_t*, int n) override {
    bytes += n;
    return n;
  }
  int opens = 0, plays = 0, stops = 0, rewinds = 0, bytes = 0;
};

// |frames| pictures 40 ms apart, each with its 40 ms of mu-law sound;
// picture i has luma |shade| + 4 i.
bool Record(const std::string& path, int frames, int shade) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  avxxx recorder;
  if (recorder.Open(kH, kW, path.c_str(), avxxx::kCodecMjpeg, avxxx::BitRateForQuality(6)) != 1) return false;
  std::vector<std::uint8_t> y(static_cast<std::size_t>(kW) * kH);
  std::vector<std::uint8_t> chroma(static_cast<std::size_t>(kW) * kH / 2, 128);
  std::vector<std::uint8_t> jpeg(static_cast<std::size_t>(kW) * kH * 2);
  const std::vector<std::uint8_t> sound(kSoundBytesPerPicture, 0x85);
  for (int i = 0; i < frames; ++i) {
    std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(shade + 4 * i));
    const int n = EncodeJpegSnapshot(jpeg.data(), static_cast<int>(jpeg.size()), kW, kH, y.data(), chroma.data(),
                                     chroma.data(), kW, PictureRange::kFull);
    if (n <= 0 || recorder.WriteVideo(n, jpeg.data(), 1, 40) != 1) return false;
    if (recorder.WriteAudio(sound.data(), static_cast<int>(sound.size())) != 1) return false;
  }
  recorder.Close();
  return true;
}

// The luma of the player's current picture at its centre.
int CentreLuma(const RecordingPlayer& p) { return p.Picture()[(kH / 2) * kW + kW / 2]; }
// The picture of |shade| + 4 |frame| (JPEG may be one or two off).
bool Shows(const RecordingPlayer& p, int shade, int frame) { return std::abs(CentreLuma(p) - (shade + 4 * frame)) <= 2; }

QStringList Texts(const QTreeWidgetItem* item) {
  QStringList t;
  for (int c = 0; c < 3; ++c) t << item->text(c);
  return t;
}

}  // namespace

class RecordingsBrowserTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  FakeAudioFactory audio_;
  std::string record_;
  std::string capture_;
  std::string first_;
  std::string alarm_;
  std::string later_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    record_ = dir_.filePath("record").toStdString();
    capture_ = dir_.filePath("capture").toStdString();
    const std::string day = record_ + "/VIEWER02/2026_12_12";
    first_ = day + "/13/05_00.avi";
    alarm_ = day + "/13/MD_07_30.avi";
    later_ = day + "/14/00_00.avi";
    QVERIFY(Record(first_, 25, 20));
    QVERIFY(Record(alarm_, 25, 60));
    QVERIFY(Record(later_, 25, 100));
    // A slide is no video: not listed.
    std::filesystem::create_directories(day + "/15");
    QFile slide(QString::fromStdString(day + "/15/00_10.jpg"));
    QVERIFY(slide.open(QIODevice::WriteOnly));
    slide.close();
    SetLanguage(Language::kEnglish);
  }
  void cleanupTestCase() { SetLanguage(Language::kKorean); }

  void treeListsPanesDaysHoursAndVideoFiles() {
    RecordingsBrowser b(record_, capture_);
    QTreeWidget* tree = b.Tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* pane = tree->topLevelItem(0);
    QCOMPARE(pane->text(0), QStringLiteral("Pane 3"));
    QCOMPARE(pane->childCount(), 1);
    const QTreeWidgetItem* day = pane->child(0);
    QCOMPARE(day->text(0), QStringLiteral("2026-12-12"));
    QCOMPARE(day->childCount(), 2);  // the hour holding only a slide is left out
    QCOMPARE(day->child(0)->text(0), QStringLiteral("13:00"));
    QCOMPARE(day->child(1)->text(0), QStringLiteral("14:00"));
    const QTreeWidgetItem* hour = day->child(0);
    QCOMPARE(hour->childCount(), 2);
    QCOMPARE(Texts(hour->child(0)), (QStringList{QStringLiteral("13:05:00"), QStringLiteral("0:01"), QString()}));
    QCOMPARE(Texts(hour->child(1)), (QStringList{QStringLiteral("13:07:30"), QStringLiteral("0:01"), QStringLiteral("Alarm")}));
    QCOMPARE(hour->child(1)->data(0, RecordingsBrowser::kPathRole).toString(), QString::fromStdString(alarm_));
  }

  // Step, seek and the snapshot of the paused picture, named for the moment
  // it shows (a second one of the same second gets its own name).
  void stepSeekAndSnapshot() {
    RecordingsBrowser b(record_, capture_);
    QVERIFY(b.OpenFile(first_));
    QVERIFY(!b.Playing());
    QCOMPARE(b.Player().Position(), 0);
    QVERIFY(Shows(b.Player(), 20, 0));
    QCOMPARE(b.Tree()->currentItem()->data(0, RecordingsBrowser::kPathRole).toString(), QString::fromStdString(first_));
    b.StepFrame();
    QVERIFY(b.Player().Position() > 0);
    QVERIFY(Shows(b.Player(), 20, 1));
    b.SeekTo(500000);
    QVERIFY(b.Player().Position() <= 500000);
    // The recorder stores the pictures at 0, 80, 120, ... ms: 480 ms is the 12th.
    QVERIFY2(Shows(b.Player(), 20, 11), qPrintable(QString::number(CentreLuma(b.Player()))));

    std::string saved;
    QVERIFY(b.SaveSnapshot(&saved));
    QCOMPARE(saved, capture_ + "/VIEWER02_2026-12-12_13-05-00.jpg");
    QVERIFY(std::filesystem::file_size(saved) > 0);
    QVERIFY(b.StatusText().contains(QString::fromStdString(saved)));
    std::string again;
    QVERIFY(b.SaveSnapshot(&again));
    QCOMPARE(again, capture_ + "/VIEWER02_2026-12-12_13-05-00-1.jpg");
    QImage image(QString::fromStdString(saved));
    QVERIFY(!image.isNull());
  }

  // Played to the end, the pane's next file follows (the alarm clip), at
  // the fastest speed so that the wait is short.
  void playsOnIntoTheNextFile() {
    RecordingsBrowser b(record_, capture_);
    b.SetSpeed(4);
    QVERIFY(b.OpenFile(first_));
    b.Play();
    QVERIFY(b.Playing());
    QTRY_COMPARE_WITH_TIMEOUT(b.Player().Path(), alarm_, 30000);
    QVERIFY(b.Playing());
    QTRY_COMPARE_WITH_TIMEOUT(b.Player().Path(), later_, 30000);
    // The last file of the pane: playback stops at its end.
    QTRY_VERIFY_WITH_TIMEOUT(!b.Playing(), 30000);
    QVERIFY(b.Player().AtEnd());
    QVERIFY(Shows(b.Player(), 100, 24));

    // Without going on, the end of a file stops there.
    b.SetContinueWithNext(false);
    QVERIFY(b.OpenFile(first_));
    b.Play();
    QTRY_VERIFY_WITH_TIMEOUT(!b.Playing(), 30000);
    QCOMPARE(b.Player().Path(), first_);
  }

  // The recorded sound, as 16-bit samples, at x1; none at other speeds.
  void soundPlaysAtNormalSpeed() {
    RecordingsBrowser b(record_, capture_);
    auto output = std::make_unique<CountingOutput>();
    const CountingOutput* out = output.get();
    b.SetAudioOutput(std::move(output));
    b.SetContinueWithNext(false);
    QVERIFY(b.OpenFile(first_));
    QCOMPARE(b.Player().AudioFormat().sampleRate, 8000);
    b.Play();
    QTRY_VERIFY_WITH_TIMEOUT(!b.Playing(), 30000);
    QVERIFY2(out->bytes >= 2 * kSoundBytesPerPicture * 20 && out->bytes <= 2 * kSoundBytesPerPicture * 26,
             qPrintable(QString::number(out->bytes)));
    QCOMPARE(out->opens, 1);
    QVERIFY(out->stops > 0 && out->rewinds > 0);  // the end stops it and drops what is queued
    const int heard = out->bytes;
    b.SetSpeed(2);
    b.Play();  // from the start again
    QVERIFY(b.Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!b.Playing(), 30000);
    QCOMPARE(out->bytes, heard);
    QCOMPARE(out->opens, 1);
  }

  void missingAndRemovedFilesAreReported() {
    RecordingsBrowser b(record_, capture_);
    QVERIFY(!b.OpenFile(record_ + "/VIEWER02/2026_12_12/13/59_59.avi"));
    QVERIFY(b.StatusText().contains(QStringLiteral("not there")));

    const std::string copy = record_ + "/VIEWER02/2026_12_12/13/09_00.avi";
    std::filesystem::copy_file(first_, copy);
    QVERIFY(b.OpenFile(copy));
    std::filesystem::remove(copy);
    b.SeekTo(200000);
    QVERIFY(!b.Player().IsOpen());
    QVERIFY(b.StatusText().contains(QStringLiteral("removed")));
    QVERIFY(!b.Playing());
  }

  // Control+R on the main window and command 33040 (the pane menu's item)
  // open the one browser window.
  void openedByKeyAndCommand() {
    FormOptions o;
    o.audio = &audio_;
    o.autoSignInStep = std::chrono::milliseconds(1);
    o.workArea = QSize(1920, 1080);
    o.pane.link = &Fake();
    MainWindow w(0, GlobalSettings{}, o);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto browsers = [&w] { return w.findChildren<RecordingsBrowser*>(); };
    QVERIFY(browsers().isEmpty());
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(browsers().size(), 1);
    RecordingsBrowser* b = browsers().first();
    QVERIFY(b->isVisible());
    QVERIFY(!b->RecordDir().empty());
    w.Form()->Router().DispatchCommand(kMenuRecordings);
    QCOMPARE(browsers().size(), 1);
    b->close();
    QTRY_VERIFY(browsers().isEmpty());
    w.Form()->Router().DispatchCommand(kMenuRecordings);
    QCOMPARE(browsers().size(), 1);
    browsers().first()->close();
  }
};

QTEST_MAIN(RecordingsBrowserTest)
#include "RecordingsBrowserTest.moc"

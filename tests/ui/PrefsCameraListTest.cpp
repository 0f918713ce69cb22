// The stored camera list: what the store writes and reads back (order,
// texts the settings file must keep, passwords never in clear), a list that
// shrinks, one rewrite of the file for a whole list, the password read back
// whole; the checks of a typed entry.
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/MRegistry.h"
#include "base/base.h"
#include "prefs/CameraListFields.h"

namespace {

const QString kKorean31 = QString::fromUtf8("가나다라마바사아자차카타파하거너더러머버서어저처커터퍼허고노도");

CameraEntry Entry(const QString& name, const QString& clearPassword = QStringLiteral("secret1")) {
  return {name, QStringLiteral("192.168.0.10"), QStringLiteral("9090"), QStringLiteral("admin"),
          CameraListStore::ScramblePassword(clearPassword), QStringLiteral("No")};
}

QString SettingsPath() {
  return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Halvik/Tessora.conf");
}

// Renames onto the settings file (each rewrite replaces it whole) counted
// through inotify on its folder.
class RewriteCounter {
 public:
  RewriteCounter() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const QByteArray folder = QFile::encodeName(QFileInfo(SettingsPath()).absolutePath());
    if (fd_ >= 0) inotify_add_watch(fd_, folder.constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~RewriteCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Replacements of the file since the last call.
  int Take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && std::strcmp(e->name, "Tessora.conf") == 0) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return count;
  }

 private:
  int fd_ = -1;
};

}  // namespace

Q_DECLARE_METATYPE(CameraEntryCheck::Field)

class PrefsCameraListTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
  }
  void init() { QFile::remove(SettingsPath()); }

  // Entries in their order with texts the settings file must keep as they
  // are; a second reader of the file sees the same; no password in clear.
  void storeRoundTrip() {
    CameraList list;
    list.enabled = true;
    list.entries = {Entry(QStringLiteral("gate")),
                    Entry(QStringLiteral(" a=b;c#d, \"e\" @x\t"), QStringLiteral("p=ss;word")),
                    Entry(QStringLiteral("@Variant(1)"), kKorean31),
                    Entry(QString::fromUtf8("정문 카메라 \xF0\x9F\x98\x80"), QStringLiteral("zzzz9999"))};
    list.entries[1].url = QStringLiteral("cam\\one");
    list.entries[2].mjpeg = QStringLiteral("Yes");
    list.entries[3].id = QStringLiteral("[Conf]");
    QCOMPARE(CameraListStore().Save(list), 1);
    QCOMPARE(CameraListStore().Read(), list);

    QFile file(SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char* clear : {"secret1", "p=ss;word", "zzzz9999"}) QVERIFY(!bytes.contains(clear));
    QVERIFY(!bytes.contains(kKorean31.toUtf8()));

    // A reader of its own (a copy of the file, so nothing is shared with
    // the store's readers).
    const QString copy = dir_.filePath("copy.conf");
    QFile::remove(copy);
    QVERIFY(QFile::copy(SettingsPath(), copy));
    QSettings other(copy, QSettings::IniFormat);
    QCOMPARE(other.value("Camera List/Conf/Count").toInt(), 4);
    QCOMPARE(other.value("Camera List/Conf/Enable").toInt(), 1);
    for (int i = 0; i < 4; ++i) {
      const CameraEntry& e = list.entries[static_cast<std::size_t>(i)];
      const QString key = QStringLiteral("Camera List/List%1/").arg(i, 2, 10, QLatin1Char('0'));
      QCOMPARE(other.value(key + "Name").toString(), e.name);
      QCOMPARE(other.value(key + "Url").toString(), e.url);
      QCOMPARE(other.value(key + "Port").toString(), e.port);
      QCOMPARE(other.value(key + "Id").toString(), e.id);
      QCOMPARE(other.value(key + "Use Motion JPEG").toString(), e.mjpeg);
      QCOMPARE(other.value(key + "Pw").toString(), e.password);
    }
    QCOMPARE(CameraListStore::DecodePassword(list.entries[1].password), QStringLiteral("p=ss;word"));
    QCOMPARE(CameraListStore::DecodePassword(list.entries[2].password), kKorean31);
  }

  // A list that shrank from five to three: Count 3, the old entries stay in
  // the store, and no reader uses them.
  void shrinkLeavesOldEntries() {
    CameraList list;
    for (int i = 0; i < 5; ++i) list.entries.push_back(Entry(QStringLiteral("cam%1").arg(i)));
    QCOMPARE(CameraListStore().Save(list), 1);
    list.entries.resize(3);
    QCOMPARE(CameraListStore().Save(list), 1);
    const CameraListStore store;
    QCOMPARE(store.Count(), 3);
    QCOMPARE(store.Read(), list);
    QCOMPARE(store.Entry(3).name, QStringLiteral("cam3"));
    QCOMPARE(store.Entry(4).name, QStringLiteral("cam4"));
  }

  // A full list (100 entries) is written in one replacement of the file;
  // more than 100 are not written (a count the readers would refuse).
  void wholeListOneRewrite() {
    CameraListStore().Save({});
    RewriteCounter rewrites;
    QVERIFY(rewrites.ok());
    rewrites.Take();
    CameraList list;
    for (int i = 0; i < 101; ++i) list.entries.push_back(Entry(QStringLiteral("cam%1").arg(i)));
    QCOMPARE(CameraListStore().Save(list), 1);
    QCOMPARE(rewrites.Take(), 1);
    const CameraList read = CameraListStore().Read();
    QCOMPARE(read.entries.size(), std::size_t{100});
    QCOMPARE(read.entries.back().name, QStringLiteral("cam99"));
    QCOMPARE(CameraListStore().Entry(100).name, QString());
  }

  // The stored password is unscrambled whole, then cut to 31 characters,
  // never inside a character.
  void passwordDecodeThenCut_data() {
    QTest::addColumn<QString>("stored");  // the clear text before scrambling
    QTest::addColumn<QString>("read");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("31 ASCII") << QString(31, 'a') << QString(31, 'a');
    QTest::newRow("40 ASCII cut to 31") << QString(40, 'a') << QString(31, 'a');
    QTest::newRow("31 Hangul (93 bytes)") << kKorean31 << kKorean31;
    QTest::newRow("40 Hangul cut to 31") << kKorean31 + kKorean31.left(9) << kKorean31;
    QTest::newRow("20 emoji cut to 15") << emoji.repeated(20) << emoji.repeated(15);
    QTest::newRow("a pair across the cut is left out") << QString(30, 'a') + emoji << QString(30, 'a');
  }
  void passwordDecodeThenCut() {
    QFETCH(QString, stored);
    QFETCH(QString, read);
    const std::string scrambled = ScrambleText(stored.toUtf8().toStdString());
    QCOMPARE(CameraListStore::DecodePassword(QString::fromStdString(scrambled)), read);
  }

  void damagedPasswordReadsEmpty() {
    QCOMPARE(CameraListStore::DecodePassword(QStringLiteral("zzzzzzzzzz")), QString());
    QCOMPARE(CameraListStore::DecodePassword(QStringLiteral("plain")), QString());
  }

  // The entry editor's checks in their order.
  void entryChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("message");
    QTest::addColumn<CameraEntryCheck::Field>("field");
    using F = CameraEntryCheck::Field;
    const QString bom(QChar(0xFEFF));
    QTest::newRow("all empty: the name first") << "" << "" << "" << "" << "" << 20179 << F::kName;
    QTest::newRow("name only a no-break space of width 0") << bom << "u" << "1" << "abcd" << "pass" << 20179 << F::kName;
    QTest::newRow("address empty") << "n" << "" << "" << "" << "" << 20180 << F::kUrl;
    QTest::newRow("port empty") << "n" << "u" << "" << "" << "" << 20107 << F::kPort;
    QTest::newRow("port 0") << "n" << "u" << "0" << "" << "" << 20031 << F::kPort;
    QTest::newRow("port 65536") << "n" << "u" << "65536" << "abcd" << "pass" << 20031 << F::kPort;
    QTest::newRow("port with a letter") << "n" << "u" << "80a" << "abcd" << "pass" << 20031 << F::kPort;
    QTest::newRow("ID empty") << "n" << "u" << "65535" << "" << "" << 20072 << F::kId;
    QTest::newRow("ID of 3") << "n" << "u" << "1" << "abc" << "" << 20074 << F::kId;
    QTest::newRow("ID of 32") << "n" << "u" << "1" << QString(32, 'i') << "pass" << 20074 << F::kId;
    QTest::newRow("password empty") << "n" << "u" << "1" << "abcd" << "" << 20073 << F::kPassword;
    QTest::newRow("password of 3") << "n" << "u" << "1" << "abcd" << "pas" << 20075 << F::kPassword;
    QTest::newRow("password of 32") << "n" << "u" << "1" << "abcd" << QString(32, 'p') << 20075 << F::kPassword;
    QTest::newRow("4 and 4 accepted") << "n" << "u" << "1" << "abcd" << "pass" << 0 << F::kNone;
    QTest::newRow("31 Hangul accepted") << "n" << "u" << "9090" << kKorean31 << kKorean31 << 0 << F::kNone;
  }
  void entryChecks() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, port);
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(int, message);
    QFETCH(CameraEntryCheck::Field, field);
    const CameraEntryCheck check = CheckCameraEntry({name, url, port, id, password, false});
    QCOMPARE(check.messageId, message);
    QCOMPARE(check.field, field);
  }

  // A password whose scrambled form would not fit in the store (more than
  // 96 bytes) is not scrambled.
  void scrambledPasswordTooLong() {
    QCOMPARE(CameraListStore::ScramblePassword(QString(96, 'a')).size(), 258);
    QVERIFY(CameraListStore::ScramblePassword(QString(97, 'a')).isEmpty());
  }
};

QTEST_MAIN(PrefsCameraListTest)
#include "PrefsCameraListTest.moc"

// The stored camera list and its page in the viewer setup window: what the
// store writes and reads back (order, texts the settings file must keep,
// passwords never in clear), a list that shrinks, one rewrite of the file
// for a whole list, the password read back whole; the checks of a typed
// entry; the page's add, change, delete and moves with their boxes, its
// details, and Save reaching the main form's camera combo at once.
#include <QScrollBar>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FakeAudioDevices.h"
#include "FakePaneLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "base/MRegistry.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MListViewCtrl.h"
#include "form/MFormView.h"
#include "form/SidePanel.h"
#include "pane/MViewer.h"
#include "prefs/CameraListFields.h"
#include "prefs/MFormSetupCameraList.h"
#include "prefs/MPopupCameraList.h"
#include "prefs/PrefsPages.h"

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

using Page = MFormSetupCameraList;
using Popup = MPopupCameraList;
constexpr int kYes = 6;
constexpr int kNo = 7;

template <typename T>
T* Child(QWidget* w, int id) {
  auto* child = w->findChild<T*>(QString::number(id));
  if (child == nullptr) qFatal("no control %d", id);
  return child;
}

QStringList Names(const CameraList& list) {
  QStringList names;
  for (const CameraEntry& e : list.entries) names << e.name;
  return names;
}

CameraList Named(const QStringList& names) {
  CameraList list;
  for (const QString& name : names) list.entries.push_back(Entry(name));
  return list;
}

// What a popup is given, then Save; a popup that stays open is cancelled.
struct Typed {
  TypedCamera camera;
  bool cancel = false;
};

// What a popup showed when it opened.
struct Opened {
  QString title;
  TypedCamera shown;
};

FakePaneLink& Fake() {
  static FakePaneLink link;
  return link;
}

}  // namespace

Q_DECLARE_METATYPE(CameraEntryCheck::Field)

class PrefsCameraListTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  RecordingPresenter boxes_;
  std::vector<Typed> typed_;  // answers of the popups the page opens, in order
  std::vector<Opened> opened_;
  std::unique_ptr<QWidget> window_;  // stands in for the setup window
  Page* page_ = nullptr;

  // A page over |list| (stored first), loaded, in a shown parent.
  void MakePage(const CameraList& list, QObject* form = nullptr) {
    QCOMPARE(CameraListStore().Save(list), 1);
    OpenPage(form);
  }
  // A page over the stored list.
  void OpenPage(QObject* form = nullptr) {
    window_ = std::make_unique<QWidget>();
    window_->resize(472, 587);
    PrefsContext context;
    context.form = form;
    page_ = qobject_cast<Page*>(CreateCameraListPage(window_.get(), context));
    QVERIFY(page_ != nullptr);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    page_->Load();
  }
  MListViewCtrl* List() const { return Child<MListViewCtrl>(page_, Page::kList); }
  QStringList Shown() const {
    QStringList rows;
    for (int r = 0; r < List()->rowCount(); ++r) rows << List()->ItemText(r, 0);
    return rows;
  }
  int ShownSelection() const {
    const QModelIndexList rows = List()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
  }
  QStringList Details() const {
    QStringList texts;
    for (int k = 0; k < Page::kDetailCount; ++k) texts << Child<MEdit>(page_, Page::kDetailName + k)->text();
    return texts;
  }
  // Selects |row| as a click on it does.
  void Select(int row) {
    if (row < 0) List()->clearSelection();
    else List()->selectRow(row);
  }
  // Fills a popup as the person would and presses Save; cancels it when it
  // stayed open.
  static int Fill(Popup& popup, const Typed& t) {
    Child<MEdit>(&popup, Popup::kName)->setText(t.camera.name);
    Child<MEdit>(&popup, Popup::kUrl)->setText(t.camera.url);
    Child<MEdit>(&popup, Popup::kPort)->setText(t.camera.port);
    Child<MEdit>(&popup, Popup::kId)->setText(t.camera.id);
    Child<MEdit>(&popup, Popup::kPassword)->setText(t.camera.password);
    auto* mjpeg = Child<MCheckBox>(&popup, Popup::kMjpeg);
    if (mjpeg->Check() != t.camera.mjpeg) emit mjpeg->commanded(Popup::kMjpeg);
    popup.Command(t.cancel ? Popup::kCancel : Popup::kSave);
    if (popup.result() == 0) popup.Command(Popup::kCancel);
    return popup.result();
  }
  static TypedCamera ShownIn(Popup& popup) {
    return {Child<MEdit>(&popup, Popup::kName)->text(),     Child<MEdit>(&popup, Popup::kUrl)->text(),
            Child<MEdit>(&popup, Popup::kPort)->text(),     Child<MEdit>(&popup, Popup::kId)->text(),
            Child<MEdit>(&popup, Popup::kPassword)->text(), Child<MCheckBox>(&popup, Popup::kMjpeg)->Check()};
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
    SetCameraListPopupHook([this](Popup& popup) {
      opened_.push_back({popup.Title(), ShownIn(popup)});
      if (opened_.size() > typed_.size()) return int(Popup::kCancel);
      return Fill(popup, typed_[opened_.size() - 1]);
    });
  }
  void cleanupTestCase() {
    SetCameraListPopupHook(nullptr);
    SetBoxPresenter(nullptr);
  }
  void init() {
    QFile::remove(SettingsPath());
    boxes_.shown.clear();
    boxes_.details.clear();
    boxes_.answer = kYes;
    typed_.clear();
    opened_.clear();
  }
  void cleanup() {
    window_.reset();
    page_ = nullptr;
  }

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

  // Load shows the stored names and switch, nothing selected; a selected
  // row's details (never its password); Save of an unchanged page writes
  // the same list.
  void loadShowsTheStore() {
    CameraList list = Named({"gate", "yard", "hall"});
    list.enabled = true;
    list.entries[1].mjpeg = QStringLiteral("Yes");
    MakePage(list);
    QCOMPARE(Shown(), (QStringList{"gate", "yard", "hall"}));
    QVERIFY(Child<MCheckBox>(page_, Page::kEnable)->Check());
    QCOMPARE(ShownSelection(), -1);
    QCOMPARE(Details(), QStringList(5, QString()));
    Select(1);
    QCOMPARE(page_->fields().Selected(), 1);
    QCOMPARE(Details(), (QStringList{"yard", "192.168.0.10", "9090", "admin", "Yes"}));
    for (const QString& text : Details()) QVERIFY(!text.contains(QStringLiteral("secret1")) && !text.contains(list.entries[1].password));
    QCOMPARE(page_->Save(), 1);
    QCOMPARE(CameraListStore().Read(), list);
    QVERIFY(boxes_.shown.isEmpty());
  }

  // Add opens an empty popup and appends its entry; Modify opens the
  // selected entry (its password decoded, an entry stored without the
  // Motion JPEG value unmarked) and changes that row. Nothing is stored
  // before Save; Cancel changes nothing.
  void addAndModify() {
    // One entry stored without its Motion JPEG value.
    SettingsKey key;
    QVERIFY(OpenSettingsKey(QString::fromUtf8(settings::kCameraListKey), &key));
    SettingsBatch batch;
    for (const char* value : {settings::kListName, settings::kListUrl, settings::kListPort, settings::kListId})
      batch.WriteString(key, "List00", value, QStringLiteral("old"));
    batch.WriteString(key, "List00", settings::kListPw, CameraListStore::ScramblePassword(kKorean31));
    batch.WriteDword(key, settings::kListConfCount, 1);
    QCOMPARE(batch.Commit(), 1);
    OpenPage();

    typed_.push_back({{"yard", "cam.example", "6001", "user1", "pass1", true}});
    page_->Command(Page::kAdd);
    QCOMPARE(opened_.size(), std::size_t{1});
    QCOMPARE(opened_[0].title, StringText(20177));
    QCOMPARE(opened_[0].shown.name + opened_[0].shown.password, QString());
    QVERIFY(!opened_[0].shown.mjpeg);
    QCOMPARE(Shown(), (QStringList{"old", "yard"}));
    QCOMPARE(ShownSelection(), -1);
    QCOMPARE(CameraListStore().Count(), 1);

    page_->Command(Page::kModify);  // nothing selected
    QCOMPARE(boxes_.shown, QList<int>{20175});
    QCOMPARE(opened_.size(), std::size_t{1});

    Select(0);
    typed_.push_back({{"front", "10.0.0.1", "80", "admin", "newpass", true}});
    page_->Command(Page::kModify);
    QCOMPARE(opened_[1].title, StringText(20178));
    QCOMPARE(opened_[1].shown.name, QStringLiteral("old"));
    QCOMPARE(opened_[1].shown.password, kKorean31);
    QVERIFY(!opened_[1].shown.mjpeg);
    QCOMPARE(Shown(), (QStringList{"front", "yard"}));
    QCOMPARE(Details(), (QStringList{"front", "10.0.0.1", "80", "admin", "Yes"}));

    typed_.push_back({{"ignored", "x", "1", "abcd", "abcd", false}, true});  // cancelled
    page_->Command(Page::kModify);
    QCOMPARE(Shown(), (QStringList{"front", "yard"}));

    QCOMPARE(page_->Save(), 1);
    const CameraList stored = CameraListStore().Read();
    QCOMPARE(Names(stored), (QStringList{"front", "yard"}));
    QCOMPARE(stored.entries[0].mjpeg, QStringLiteral("Yes"));
    QCOMPARE(CameraListStore::DecodePassword(stored.entries[0].password), QStringLiteral("newpass"));
    QCOMPARE(CameraListStore::DecodePassword(stored.entries[1].password), QStringLiteral("pass1"));
    QCOMPARE(stored.entries[1].url, QStringLiteral("cam.example"));
    QCOMPARE(boxes_.shown, QList<int>{20175});
  }

  // The 101st entry is refused with its box, before any popup.
  void addRefusedWhenFull() {
    CameraList list;
    for (int i = 0; i < 99; ++i) list.entries.push_back(Entry(QStringLiteral("cam%1").arg(i)));
    MakePage(list);
    typed_.push_back({{"last", "u", "1", "abcd", "abcd", false}});
    page_->Command(Page::kAdd);
    QCOMPARE(List()->rowCount(), 100);
    page_->Command(Page::kAdd);
    QCOMPARE(boxes_.shown, QList<int>{20181});
    QCOMPARE(opened_.size(), std::size_t{1});
    QCOMPARE(List()->rowCount(), 100);
    page_->Save();
    QCOMPARE(CameraListStore().Count(), 100);
  }

  // Up and Down trade places with the neighbour; the moved entry stays
  // selected; at the ends nothing happens and nothing is said.
  void moves_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("after");
    QTest::addColumn<QList<int>>("boxes");
    const QStringList abcd{"a", "b", "c", "d"};
    QTest::newRow("up from the second") << 1 << int(Page::kUp) << QStringList{"b", "a", "c", "d"} << 0 << QList<int>{};
    QTest::newRow("down from the third") << 2 << int(Page::kDown) << QStringList{"a", "b", "d", "c"} << 3 << QList<int>{};
    QTest::newRow("up on the first") << 0 << int(Page::kUp) << abcd << 0 << QList<int>{};
    QTest::newRow("down on the last") << 3 << int(Page::kDown) << abcd << 3 << QList<int>{};
    QTest::newRow("up without a selection") << -1 << int(Page::kUp) << abcd << -1 << QList<int>{20175};
    QTest::newRow("down without a selection") << -1 << int(Page::kDown) << abcd << -1 << QList<int>{20175};
  }
  void moves() {
    QFETCH(int, selected);
    QFETCH(int, command);
    QFETCH(QStringList, rows);
    QFETCH(int, after);
    QFETCH(QList<int>, boxes);
    MakePage(Named({"a", "b", "c", "d"}));
    Select(selected);
    page_->Command(command);
    QCOMPARE(Shown(), rows);
    QCOMPARE(Names(page_->fields().list()), rows);
    QCOMPARE(ShownSelection(), after);
    QCOMPARE(page_->fields().Selected(), after);
    if (after >= 0) QCOMPARE(Details().front(), rows[after]);
    QCOMPARE(boxes_.shown, boxes);
  }

  // A move that takes the selection out of sight scrolls the list one line.
  void moveScrollsOneLine() {
    QStringList names;
    for (int i = 0; i < 30; ++i) names << QStringLiteral("cam%1").arg(i);
    MakePage(Named(names));
    QScrollBar* bar = List()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const int viewport = List()->viewport()->height();
    int lastFull = 0;
    while (List()->visualRect(List()->model()->index(lastFull + 1, 0)).bottom() < viewport) ++lastFull;
    QVERIFY(lastFull > 2 && lastFull < 29);
    Select(lastFull);
    page_->Command(Page::kDown);
    QCOMPARE(ShownSelection(), lastFull + 1);
    QCOMPARE(bar->value(), 1);
    page_->Command(Page::kUp);  // still in sight: no scrolling
    QCOMPARE(bar->value(), 1);
    Select(1);
    page_->Command(Page::kUp);
    QCOMPARE(ShownSelection(), 0);
    QCOMPARE(bar->value(), 0);
  }

  // Delete asks with the name; the row now at the deleted one's place is
  // selected, or the one before when the last went, none when none is left.
  void deleteSelection_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QList<int>>("boxes");
    const QStringList abc{"a", "b", "c"};
    QTest::newRow("middle: the next takes its place") << abc << 1 << kYes << QStringList{"a", "c"} << 1 << QList<int>{20176};
    QTest::newRow("last: the new last") << abc << 2 << kYes << QStringList{"a", "b"} << 1 << QList<int>{20176};
    QTest::newRow("only row: none selected") << QStringList{"a"} << 0 << kYes << QStringList{} << -1 << QList<int>{20176};
    QTest::newRow("answered no") << abc << 1 << kNo << abc << 1 << QList<int>{20176};
    QTest::newRow("nothing selected") << abc << -1 << kYes << abc << -1 << QList<int>{20175};
  }
  void deleteSelection() {
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(int, answer);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    QFETCH(QList<int>, boxes);
    MakePage(Named(rows));
    Select(selected);
    boxes_.answer = answer;
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.shown, boxes);
    if (boxes.front() == 20176) QCOMPARE(boxes_.details, QStringList{rows[selected]});
    QCOMPARE(Shown(), after);
    QCOMPARE(Names(page_->fields().list()), after);
    QCOMPARE(ShownSelection(), selectedAfter);
    QCOMPARE(page_->fields().Selected(), selectedAfter);
    QCOMPARE(Details().front(), selectedAfter >= 0 ? after[selectedAfter] : QString());
  }

  // The popup's Save: the first failed check shows its box, focuses its
  // field and keeps the popup open; a passing entry ends it with 2316, its
  // password scrambled and leading zero-width no-break spaces dropped.
  void popupSave_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("focused");
    QTest::newRow("name missing") << "" << "80" << "abcd" << 20179 << int(Popup::kName);
    QTest::newRow("port 70000") << "n" << "70000" << "abcd" << 20031 << int(Popup::kPort);
    QTest::newRow("ID of 3") << "n" << "80" << "abc" << 20074 << int(Popup::kId);
    QTest::newRow("saved") << QString(QChar(0xFEFF)) + "n" << "80" << "abcd" << 0 << 0;
  }
  void popupSave() {
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, id);
    QFETCH(int, box);
    QFETCH(int, focused);
    Popup popup(nullptr, Popup::Mode::kAdd);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    Child<MEdit>(&popup, Popup::kName)->setText(name);
    Child<MEdit>(&popup, Popup::kUrl)->setText(QStringLiteral("cam"));
    Child<MEdit>(&popup, Popup::kPort)->setText(port);
    Child<MEdit>(&popup, Popup::kId)->setText(id);
    Child<MEdit>(&popup, Popup::kPassword)->setText(QStringLiteral("pa;ss"));
    popup.Command(Popup::kSave);
    if (box != 0) {
      QCOMPARE(boxes_.shown, QList<int>{box});
      QCOMPARE(popup.result(), 0);
      QCOMPARE(popup.focusWidget(), Child<MEdit>(&popup, focused));
      return;
    }
    QVERIFY(boxes_.shown.isEmpty());
    QCOMPARE(popup.result(), int(Popup::kSave));
    QCOMPARE(popup.Entry().name, QStringLiteral("n"));
    QCOMPARE(popup.Entry().mjpeg, QStringLiteral("No"));
    QVERIFY(popup.Entry().password != QStringLiteral("pa;ss"));
    QCOMPARE(CameraListStore::DecodePassword(popup.Entry().password), QStringLiteral("pa;ss"));
  }

  // The port takes digits only, as typed.
  void portTakesDigits() {
    Popup popup(nullptr, Popup::Mode::kAdd);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    MEdit* port = Child<MEdit>(&popup, Popup::kPort);
    QTest::keyClicks(port, QStringLiteral("8a0-9 12345"));
    QCOMPARE(port->text(), QStringLiteral("8091234"));
  }

  // Save writes the list and tells the main form, whose combo shows the new
  // entry at once; choosing it signs the pane in with the decoded password.
  void saveReachesTheFormsCombo() {
    FakeAudioFactory audio;
    FormOptions o;
    o.audio = &audio;
    o.workArea = QSize(1920, 1080);
    o.pane.link = &Fake();
    o.lanSearch = [] { return std::vector<LanCamera>{}; };
    CameraList list = Named({"gate"});
    list.enabled = true;
    QCOMPARE(CameraListStore().Save(list), 1);
    MFormView form(nullptr, o);
    MComboBox* combo = form.Panel()->CameraListCombo();
    QTRY_COMPARE(combo->Count(), 1);

    MakePage(list, &form);
    typed_.push_back({{"yard", "127.0.0.7", "6007", "viewer", kKorean31, true}});
    page_->Command(Page::kAdd);
    QCOMPARE(combo->Count(), 1);  // not before Save
    QCOMPARE(page_->Save(), 1);
    QTRY_COMPARE(combo->Count(), 2);
    QCOMPARE(combo->List()->item(1)->text(), QStringLiteral("yard"));

    emit combo->chosen(kIdCameraListCombo, 1);
    MViewer* pane = form.CurrentPane();
    const SignInFields f = pane->Session().Fields();
    QCOMPARE(f.alias, QStringLiteral("yard"));
    QCOMPARE(f.url, QStringLiteral("127.0.0.7"));
    QCOMPARE(f.port, QStringLiteral("6007"));
    QCOMPARE(f.id, QStringLiteral("viewer"));
    QCOMPARE(f.password, kKorean31);
    QVERIFY(f.useMjpeg);
    pane->LogOut();

    // Switched off: the panel shows the LAN search instead.
    page_->Command(Page::kEnable);
    page_->Save();
    QTRY_VERIFY(!form.Panel()->CameraListCombo()->isVisibleTo(form.Panel()));
    QVERIFY(form.Panel()->LanSearchCombo()->isVisibleTo(form.Panel()));
    QVERIFY(boxes_.shown.isEmpty());
  }

  // Every control of the page and the popup inside them, none over another.
  void layoutFits() {
    MakePage(Named({"a"}));
    Popup popup(nullptr, Popup::Mode::kModify);
    for (QWidget* w : {static_cast<QWidget*>(page_), static_cast<QWidget*>(&popup)}) {
      const QList<QWidget*> controls = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
      QVERIFY(controls.size() >= 8);
      for (QWidget* c : controls) {
        QVERIFY2(w->rect().contains(c->geometry()), qPrintable(c->objectName()));
        for (QWidget* d : controls) {
          if (c != d) QVERIFY2(!c->geometry().intersects(d->geometry()), qPrintable(c->objectName() + " " + d->objectName()));
        }
      }
    }
    for (const Popup::PaintedLabel& label : popup.Labels()) QVERIFY(label.rect.right() < 75);
  }

  // With TESSORA_PREFS_SHOTS=DIR, the page with a few entries (one
  // selected) and both popups are saved as PNG files in DIR, in Korean, or
  // in English with TESSORA_PREFS_SHOTS_LANG=en.
  void screenshots() {
    const QString dir = qEnvironmentVariable("TESSORA_PREFS_SHOTS");
    if (dir.isEmpty()) QSKIP("TESSORA_PREFS_SHOTS not set");
    const bool english = qEnvironmentVariable("TESSORA_PREFS_SHOTS_LANG") == QLatin1String("en");
    SetLanguage(english ? Language::kEnglish : Language::kKorean);
    const QString suffix = english ? QStringLiteral("-en") : QStringLiteral("-ko");
    auto path = [&](const char* name) { return QDir(dir).filePath(QLatin1String(name) + suffix + ".png"); };
    QStringList names{"Front gate", "Parking lot", QString::fromUtf8("정문 카메라"), "Warehouse", "Lobby", "Back door",
                      "Garden", "Roof", "Office"};
    CameraList list = Named(names);
    list.enabled = true;
    list.entries[2].url = QStringLiteral("camera-front-gate.example.com");
    list.entries[2].mjpeg = QStringLiteral("Yes");
    MakePage(list);
    Select(2);
    QVERIFY(page_->grab().save(path("prefs-cameralist")));
    Popup add(nullptr, Popup::Mode::kAdd);
    add.show();
    QVERIFY(QTest::qWaitForWindowExposed(&add));
    QVERIFY(add.grab().save(path("prefs-cameralist-add")));
    Popup modify(nullptr, Popup::Mode::kModify, list.entries[2]);
    modify.show();
    QVERIFY(QTest::qWaitForWindowExposed(&modify));
    QVERIFY(modify.grab().save(path("prefs-cameralist-modify")));
    SetLanguage(Language::kKorean);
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

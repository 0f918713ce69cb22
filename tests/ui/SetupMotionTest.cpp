// The camera setup window's motion alarm page on the fake setup link: what
// a camera's MDALARM answer shows, which fields each action lets the person
// edit, the checks Save makes (their boxes, their order, the field given the
// focus), the MDALARM SET text for each action, texts too long or holding a
// separator, a failed send, the passwords kept out of the log and the
// settings, and the layout in both languages. (The camera's later report
// that it could not reach the server is the pane's to tell, not the page's.)
#include <QtTest>

#include <memory>

#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "base/base.h"
#include "controls/FitText.h"
#include "controls/MCheckBox.h"
#include "controls/MEdit.h"
#include "controls/MTrackBar.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormSetupMD.h"

namespace {

// The slot the page is built for, answered on and saved to; Reply and Saved pass the same value so
// the fake link reaches this page's target and not another.
constexpr int kSlot = 3;

using Page = MFormSetupMD;

// The fields whose enabled state the tables give, in this order, as a
// string of '1' (enabled) and '0'.
constexpr int kStateIds[] = {Page::kFtpServer, Page::kFtpDir,  Page::kFtpId,    Page::kFtpPw,
                             Page::kSmtpServer, Page::kSmtpAuth, Page::kSmtpId, Page::kSmtpPw,
                             Page::kSendMail,  Page::kRecvMail};
// The typed fields in the section's order.
constexpr int kTextIds[] = {Page::kFtpServer, Page::kFtpDir, Page::kFtpId,    Page::kFtpPw,   Page::kSmtpServer,
                            Page::kSmtpId,    Page::kSmtpPw, Page::kSendMail, Page::kRecvMail};

// With kSmtpReply appended this fills every typed field, which is what kFullShown reads back; the
// ports are the defaults, so the server fields show only the host.
const QString kFtpReply =
    "FTP_SERVER=ftp.example.com;FTP_DIR=cam;FTP_PORT=21;FTP_ID=user;FTP_PW=secret;";
const QString kSmtpReply =
    "SMTP_SERVER=mail.example.com;SMTP_PORT=25;AUTH_ENABLE=1;SMTP_ID=me;SMTP_PW=pw1;"
    "SEND_MAIL=cam@example.com;RECV_MAIL=me@example.com;";
// Texts() after the full answer, in kTextIds order: the default ports 21 and 25 are not shown
// after the host, and the passwords read back as plain text even though the fields mask them.
const QStringList kFullShown{"ftp.example.com", "cam", "user", "secret", "mail.example.com",
                             "me", "pw1", "cam@example.com", "me@example.com"};
// Equal to kFtpReply, because Save splits the port off the server field again; it is a separate
// constant so a row can change the answer or the expected text alone.
const QString kFtpSent = "FTP_SERVER=ftp.example.com;FTP_DIR=cam;FTP_PORT=21;FTP_ID=user;FTP_PW=secret;";
const QString kSmtpSent =
    "SMTP_SERVER=mail.example.com;SMTP_PORT=25;AUTH_ENABLE=1;SMTP_ID=me;SMTP_PW=pw1;"
    "SEND_MAIL=cam@example.com;RECV_MAIL=me@example.com;";
// The FTP part Save sends when the FTP fields are empty: each empty text and the zero port go out
// as "0", the same token a missing key reads as.
const QString kFtpUnset = "FTP_SERVER=0;FTP_DIR=0;FTP_PORT=0;FTP_ID=0;FTP_PW=0;";

// The log file of the process, emptied; Text() reads it back (UTF-16LE).
class LogFile {
 public:
  // Creates the directory, names the process log inside it, turns logging on and truncates the
  // file, so Text sees only what this test wrote.
  explicit LogFile(const QString& dir) {
    QDir().mkpath(dir);
    path_ = QString::fromStdString(SetLogFileName(0, dir.toStdString()));
    SetLogEnabled(true);
    QFile(path_).resize(0);
  }
  // Logging is turned off again so the tests after this one write no log.
  ~LogFile() { SetLogEnabled(false); }
  // Flushes repeated lines still held back, then decodes the bytes as UTF-16; an odd trailing byte
  // is dropped by the division, and a file that cannot be opened reads as empty.
  QString Text() const {
    FlushLogRepeats();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  }

 private:
  QString path_;
};

}  // namespace

class SetupMotionTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Takes the place of the real message boxes for the whole run: shown collects each box's id and
  // details its text, so a test can check which box appeared without any window opening.
  RecordingPresenter boxes_;
  // Records each request the page sends, delivers the answers Reply gives, and its result field
  // decides whether a send succeeds.
  FakeSetupLink link_;
  // Reset before link_ is replaced, because the page registers a target on the link when created
  // and removes it when destroyed (newPage checks both).
  std::unique_ptr<Page> page_;

  // The old page goes first so it unregisters from the old link, then the link and the box records
  // are renewed; show() is needed for focus and visibility, which FocusedId and layoutFits read.
  void Make() {
    page_.reset();
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    boxes_.details.clear();
    page_ = std::make_unique<Page>(nullptr, link_, kSlot);
    page_->show();
  }
  template <typename T>
  T* Control(int id) const {
    T* control = page_->findChild<T*>(QString::number(id));
    if (control == nullptr) qFatal("no control %d", id);
    return control;
  }
  MEdit* Edit(int id) const { return Control<MEdit>(id); }
  MCheckBox* Box(int id) const { return Control<MCheckBox>(id); }
  // Delivers the text as the MDALARM GET answer for kSlot; the QVERIFY fails when the link had no
  // target to hand it to.
  void Reply(const QString& var) {
    QVERIFY(link_.Reply(kSlot, SetupPage::kMdalarm, WM_SETUP_MDALARM_GET, var.toStdString()));
  }
  // A real mouse click, so the box's own handling runs, including ignoring the click while it is
  // disabled.
  void Click(int id) { QTest::mouseClick(Box(id), Qt::LeftButton); }
  // "id=text" entries typed into the fields.
  void Type(const QStringList& changes) {
    for (const QString& change : changes) {
      // Only the first '=' separates id from text, so the text itself may hold '='; "5=a=b" sets
      // the field with id 5 to "a=b".
      const int eq = change.indexOf('=');
      Edit(change.left(eq).toInt())->setText(change.mid(eq + 1));
    }
  }
  // Returns the first checked of the three action boxes, or -1 when none is checked, so a page
  // with no action selected fails the comparison.
  int Selected() const {
    for (int id : {Page::kDisable, Page::kSendFtp, Page::kSendEmail}) {
      if (Box(id)->Check()) return id;
    }
    return -1;
  }
  // One character per kStateIds entry, e.g. "1111000000" when only the four FTP fields are
  // enabled; looked up as QWidget because kSmtpAuth is a check box, not an edit.
  QString EnabledState() const {
    QString state;
    for (int id : kStateIds) state += page_->findChild<QWidget*>(QString::number(id))->isEnabled() ? '1' : '0';
    return state;
  }
  QStringList Texts() const {
    QStringList texts;
    for (int id : kTextIds) texts << Edit(id)->text();
    return texts;
  }
  // -1 when the focus is on no widget or on a widget that is not an MEdit, which is what the rows
  // that expect no focused field give.
  int FocusedId() const {
    auto* edit = qobject_cast<MEdit*>(page_->focusWidget());
    return edit != nullptr ? edit->id() : -1;
  }
  // The VAR text of the one MDALARM SET Save sent.
  QString Saved() {
    link_.requests.clear();
    if (page_->Save(kSlot) == 0) return QStringLiteral("<not saved>");
    if (link_.requests.size() != 1) return QStringLiteral("<%1 requests>").arg(link_.requests.size());
    const auto& r = link_.requests.front();
    if (r.section != "MDALARM" || r.method != "SET") return QString::fromStdString(r.Line());
    return QString::fromStdString(r.var);
  }

 private slots:
  // The XDG directories point into the temporary directory so any settings or data file the
  // program writes lands where passwordsStayOut scans; the box presenter is installed once for
  // every test.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  // layoutFits switches the language, so each test ends back on Korean, the language the other
  // tests expect.
  void cleanup() {
    page_.reset();
    SetLanguage(Language::kKorean);
  }
  void cleanupTestCase() { SetBoxPresenter(nullptr); }

  // A new page selects Disable, has authentication checked, sensitivity 4 on a range up to 11 and
  // every field disabled; Load sends a single GET for the slot, and destroying the page removes
  // its target from the link.
  void newPage() {
    Make();
    QCOMPARE(Selected(), int(Page::kDisable));
    QVERIFY(Box(Page::kSmtpAuth)->Check());
    QCOMPARE(Control<MTrackBar>(Page::kSensitivity)->Pos(), 4);
    QCOMPARE(Control<MTrackBar>(Page::kSensitivity)->Range().maximum, 11);
    QCOMPARE(EnabledState(), QStringLiteral("0000000000"));
    QVERIFY(link_.Target(kSlot, SetupPage::kMdalarm) != nullptr);
    page_->Load(kSlot);
    QCOMPARE(link_.Lines(), std::vector<std::string>{"MDALARM GET"});
    QCOMPARE(link_.lastSlot, kSlot);
    page_.reset();
    QVERIFY(link_.Target(kSlot, SetupPage::kMdalarm) == nullptr);
  }

  // A camera's answer: what the page shows, which fields it lets the person
  // edit, and what Save sends back unchanged.
  void replyShownAndSentBack_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("sent");
    // Sensitivity 7 and the ftp action are taken as given; the ftp action enables just the four
    // FTP fields.
    QTest::newRow("ftp, default ports")
        << "SENSIBILITY=7;MOTION_TYPE=ftp;" + kFtpReply + kSmtpReply << int(Page::kSendFtp) << true << 7
        << kFullShown << "1111000000" << "SENSIBILITY=7;MOTION_TYPE=ftp;" + kFtpSent + kSmtpSent;
    // No SENSIBILITY key reads 0; a port other than 21 or 25 is shown after the host with a colon,
    // and Save splits it off again into the port key.
    QTest::newRow("ports given")
        << "MOTION_TYPE=smtp;" + QString(kFtpReply).replace("PORT=21", "PORT=2121") +
               QString(kSmtpReply).replace("PORT=25", "PORT=587")
        << int(Page::kSendEmail) << true << 0
        << QStringList{"ftp.example.com:2121", "cam", "user", "secret", "mail.example.com:587",
                       "me", "pw1", "cam@example.com", "me@example.com"}
        << "0000111111"
        << "SENSIBILITY=0;MOTION_TYPE=smtp;" + QString(kFtpSent).replace("PORT=21", "PORT=2121") +
               QString(kSmtpSent).replace("PORT=25", "PORT=587");
    // Without authentication the SMTP login fields are disabled; their "0" texts show as empty and
    // go back as "0", and the absent FTP keys are sent as kFtpUnset.
    QTest::newRow("smtp without authentication")
        << "SENSIBILITY=11;MOTION_TYPE=smtp;SMTP_SERVER=mail.example.com;SMTP_PORT=25;AUTH_ENABLE=0;"
           "SMTP_ID=0;SMTP_PW=0;SEND_MAIL=a@b;RECV_MAIL=c@d;"
        << int(Page::kSendEmail) << false << 11
        << QStringList{"", "", "", "", "mail.example.com", "", "", "a@b", "c@d"} << "0000110011"
        << "SENSIBILITY=11;MOTION_TYPE=smtp;" + kFtpUnset +
               "SMTP_SERVER=mail.example.com;SMTP_PORT=25;AUTH_ENABLE=0;SMTP_ID=0;SMTP_PW=0;"
               "SEND_MAIL=a@b;RECV_MAIL=c@d;";
    // Every field is disabled, yet the texts are still shown and sent back unchanged.
    QTest::newRow("notuse disables every field")
        << "SENSIBILITY=2;MOTION_TYPE=notuse;" + kFtpReply + kSmtpReply << int(Page::kDisable) << true << 2
        << kFullShown << "0000000000" << "SENSIBILITY=2;MOTION_TYPE=notuse;" + kFtpSent + kSmtpSent;
    // An empty answer reads every key as 0: Disable selected, authentication off, all fields
    // empty.
    QTest::newRow("missing keys read 0")
        << "" << int(Page::kDisable) << false << 0 << QStringList{"", "", "", "", "", "", "", "", ""}
        << "0000000000"
        << "SENSIBILITY=0;MOTION_TYPE=notuse;" + kFtpUnset +
               "SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=0;SMTP_ID=0;SMTP_PW=0;SEND_MAIL=0;RECV_MAIL=0;";
    // A server without its port shows the "0" a missing key reads as, and
    // the camera gets back what it sent.
    QTest::newRow("server without a port")
        << "MOTION_TYPE=ftp;FTP_SERVER=10.0.0.9;FTP_DIR=d;FTP_ID=i;FTP_PW=p;" << int(Page::kSendFtp) << false << 0
        << QStringList{"10.0.0.9:0", "d", "i", "p", "", "", "", "", ""} << "1111000000"
        << "SENSIBILITY=0;MOTION_TYPE=ftp;FTP_SERVER=10.0.0.9;FTP_DIR=d;FTP_PORT=0;FTP_ID=i;FTP_PW=p;"
           "SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=0;SMTP_ID=0;SMTP_PW=0;SEND_MAIL=0;RECV_MAIL=0;";
    // 30 is clamped to the maximum 11; "FTP" in capitals is not the ftp action, so the page falls
    // back to Disable and sends notuse.
    QTest::newRow("sensitivity above the range, unknown action")
        << "SENSIBILITY=30;MOTION_TYPE=FTP;" + kFtpReply + kSmtpReply << int(Page::kDisable) << true << 11
        << kFullShown << "0000000000" << "SENSIBILITY=11;MOTION_TYPE=notuse;" + kFtpSent + kSmtpSent;
    // A negative sensitivity is clamped to 0.
    QTest::newRow("negative sensitivity")
        << "SENSIBILITY=-3;" << int(Page::kDisable) << false << 0 << QStringList{"", "", "", "", "", "", "", "", ""}
        << "0000000000"
        << "SENSIBILITY=0;MOTION_TYPE=notuse;" + kFtpUnset +
               "SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=0;SMTP_ID=0;SMTP_PW=0;SEND_MAIL=0;RECV_MAIL=0;";
    // Korean text is kept as it came; the 18-character directory is cut to the field's 15
    // characters, and Save sends the cut value.
    QTest::newRow("Korean texts, a directory cut to 15 characters")
        << QString::fromUtf8("FTP_SERVER=서버.example.com;FTP_PORT=21;FTP_DIR=0123456789abcdefgh;FTP_ID=사용자;")
        << int(Page::kDisable) << false << 0
        << QStringList{QString::fromUtf8("서버.example.com"), "0123456789abcde", QString::fromUtf8("사용자"),
                       "", "", "", "", "", ""}
        << "0000000000"
        << QString::fromUtf8("SENSIBILITY=0;MOTION_TYPE=notuse;FTP_SERVER=서버.example.com;FTP_DIR=0123456789abcde;"
                             "FTP_PORT=21;FTP_ID=사용자;FTP_PW=0;SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=0;"
                             "SMTP_ID=0;SMTP_PW=0;SEND_MAIL=0;RECV_MAIL=0;");
  }
  void replyShownAndSentBack() {
    QFETCH(QString, reply);
    QFETCH(int, action);
    QFETCH(bool, auth);
    QFETCH(int, sensitivity);
    QFETCH(QStringList, shown);
    QFETCH(QString, enabled);
    QFETCH(QString, sent);
    // Save runs with no edits, and the empty box record shows no check refused the answer's own
    // values.
    Make();
    Reply(reply);
    QCOMPARE(Selected(), action);
    QCOMPARE(Box(Page::kSmtpAuth)->Check(), auth);
    QCOMPARE(Control<MTrackBar>(Page::kSensitivity)->Pos(), sensitivity);
    QCOMPARE(Texts(), shown);
    QCOMPARE(EnabledState(), enabled);
    QCOMPARE(Saved(), sent);
    QVERIFY(boxes_.shown.isEmpty());
  }

  // A text the camera sends as "0" is not set: the field keeps what it
  // shows; the numbers and the action are always taken.
  void unsetTextsKeepTheFields() {
    Make();
    Reply("SENSIBILITY=5;MOTION_TYPE=ftp;" + kFtpReply + kSmtpReply);
    // Keys sent as "0" or absent from this second answer keep the first answer's text (SMTP_ID
    // stays "me"), while FTP_ID and SEND_MAIL change; the port 2121 given with an unset server
    // does not alter the server text.
    Reply("SENSIBILITY=1;MOTION_TYPE=smtp;FTP_SERVER=0;FTP_PORT=2121;FTP_DIR=0;FTP_ID=new;FTP_PW=0;"
          "SMTP_SERVER=0;AUTH_ENABLE=0;SEND_MAIL=x@y;");
    QCOMPARE(Texts(), (QStringList{"ftp.example.com", "cam", "new", "secret", "mail.example.com", "me", "pw1",
                                   "x@y", "me@example.com"}));
    QCOMPARE(Selected(), int(Page::kSendEmail));
    QVERIFY(!Box(Page::kSmtpAuth)->Check());
    QCOMPARE(Control<MTrackBar>(Page::kSensitivity)->Pos(), 1);
    QCOMPARE(EnabledState(), QStringLiteral("0000110011"));
  }

  // The person's clicks: the selected action and what is editable.
  void clicks_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("none") << QList<int>{} << int(Page::kDisable) << true << "0000000000";
    QTest::newRow("send ftp") << QList<int>{Page::kSendFtp} << int(Page::kSendFtp) << true << "1111000000";
    QTest::newRow("send e-mail") << QList<int>{Page::kSendEmail} << int(Page::kSendEmail) << true << "0000111111";
    // Turning authentication off disables only the SMTP login fields.
    QTest::newRow("authentication off")
        << QList<int>{Page::kSendEmail, Page::kSmtpAuth} << int(Page::kSendEmail) << false << "0000110011";
    QTest::newRow("authentication on again")
        << QList<int>{Page::kSendEmail, Page::kSmtpAuth, Page::kSmtpAuth} << int(Page::kSendEmail) << true
        << "0000111111";
    // The authentication check keeps its state while another action is selected and back.
    QTest::newRow("back to e-mail keeps authentication off")
        << QList<int>{Page::kSendEmail, Page::kSmtpAuth, Page::kSendFtp, Page::kSendEmail} << int(Page::kSendEmail)
        << false << "0000110011";
    QTest::newRow("disable after ftp") << QList<int>{Page::kSendFtp, Page::kDisable} << int(Page::kDisable) << true
                                       << "0000000000";
    // The first click on the authentication box is ignored because the box is disabled under
    // Disable, so it stays checked.
    QTest::newRow("the check cannot be clicked while disabled")
        << QList<int>{Page::kSmtpAuth, Page::kSendFtp, Page::kSmtpAuth} << int(Page::kSendFtp) << true
        << "1111000000";
    // Clicking the selected action again leaves it selected, as with radio buttons.
    QTest::newRow("the selected action clicked again")
        << QList<int>{Page::kSendFtp, Page::kSendFtp} << int(Page::kSendFtp) << true << "1111000000";
  }
  void clicks() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, action);
    QFETCH(bool, auth);
    QFETCH(QString, enabled);
    Make();
    for (int id : clicks) Click(id);
    QCOMPARE(Selected(), action);
    QCOMPARE(Box(Page::kSmtpAuth)->Check(), auth);
    QCOMPARE(EnabledState(), enabled);
    // Clicks alone never send anything.
    QVERIFY(link_.requests.empty());  // nothing is sent before Save
  }

  // Save's checks, from fields that pass them all with one or two changes:
  // the first failing check's box, the field given the focus, nothing sent.
  void checks_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QStringList>("changes");
    // The box id the failed check shows; the numbers are compared as given.
    QTest::addColumn<int>("error");  // 0: sent
    QTest::addColumn<int>("focus");
    // Builds an "id=text" entry in the form Type reads.
    auto set = [](int id, const char* text) { return QString::number(id) + "=" + QString::fromUtf8(text); };
    const int ftp = Page::kSendFtp;
    const int mail = Page::kSendEmail;
    QTest::newRow("ftp: all filled") << ftp << true << QStringList{} << 0 << -1;
    QTest::newRow("ftp: server") << ftp << true << QStringList{set(Page::kFtpServer, "")} << 20152
                                 << int(Page::kFtpServer);
    // With every FTP field empty only the server's box appears: the checks stop at the first
    // failure.
    QTest::newRow("ftp: every field empty, server first")
        << ftp << true
        << QStringList{set(Page::kFtpServer, ""), set(Page::kFtpDir, ""), set(Page::kFtpId, ""),
                       set(Page::kFtpPw, "")}
        << 20152 << int(Page::kFtpServer);
    QTest::newRow("ftp: directory") << ftp << true << QStringList{set(Page::kFtpDir, "")} << 20174
                                    << int(Page::kFtpDir);
    QTest::newRow("ftp: directory before id")
        << ftp << true << QStringList{set(Page::kFtpId, ""), set(Page::kFtpDir, "")} << 20174 << int(Page::kFtpDir);
    QTest::newRow("ftp: id") << ftp << true << QStringList{set(Page::kFtpId, "")} << 20153 << int(Page::kFtpId);
    QTest::newRow("ftp: password") << ftp << true << QStringList{set(Page::kFtpPw, "")} << 20154
                                   << int(Page::kFtpPw);
    // The e-mail fields are not checked under the ftp action, even an address with no at sign.
    QTest::newRow("ftp: e-mail fields not checked")
        << ftp << true
        << QStringList{set(Page::kSmtpServer, ""), set(Page::kSmtpId, ""), set(Page::kSendMail, "nobody"),
                       set(Page::kRecvMail, "")}
        << 0 << -1;
    QTest::newRow("e-mail: all filled") << mail << true << QStringList{} << 0 << -1;
    QTest::newRow("e-mail: server") << mail << true << QStringList{set(Page::kSmtpServer, "")} << 20155
                                    << int(Page::kSmtpServer);
    QTest::newRow("e-mail: server before id")
        << mail << true << QStringList{set(Page::kSmtpId, ""), set(Page::kSmtpServer, "")} << 20155
        << int(Page::kSmtpServer);
    QTest::newRow("e-mail: id") << mail << true << QStringList{set(Page::kSmtpId, "")} << 20156
                                << int(Page::kSmtpId);
    QTest::newRow("e-mail: password") << mail << true << QStringList{set(Page::kSmtpPw, "")} << 20157
                                      << int(Page::kSmtpPw);
    // Without authentication the empty login is accepted.
    QTest::newRow("e-mail: no login without authentication")
        << mail << false << QStringList{set(Page::kSmtpId, ""), set(Page::kSmtpPw, "")} << 0 << -1;
    QTest::newRow("e-mail: sender empty") << mail << true << QStringList{set(Page::kSendMail, "")} << 20158
                                          << int(Page::kSendMail);
    QTest::newRow("e-mail: sender without at sign")
        << mail << true << QStringList{set(Page::kSendMail, "cam.example.com")} << 20170 << int(Page::kSendMail);
    // An at sign at the end fails, and so do at signs only at the start, while a run of at signs
    // between texts passes, as the next row shows.
    QTest::newRow("e-mail: sender ending in its only at sign")
        << mail << true << QStringList{set(Page::kSendMail, "cam@")} << 20170 << int(Page::kSendMail);
    QTest::newRow("e-mail: sender with only leading at signs")
        << mail << true << QStringList{set(Page::kSendMail, "@@example.com")} << 20170 << int(Page::kSendMail);
    QTest::newRow("e-mail: a run of at signs is one")
        << mail << true << QStringList{set(Page::kSendMail, "@cam@@example.com")} << 0 << -1;
    QTest::newRow("e-mail: sender before recipient")
        << mail << true << QStringList{set(Page::kRecvMail, ""), set(Page::kSendMail, "cam")} << 20170
        << int(Page::kSendMail);
    QTest::newRow("e-mail: recipient empty") << mail << true << QStringList{set(Page::kRecvMail, "")} << 20159
                                             << int(Page::kRecvMail);
    QTest::newRow("e-mail: recipient without at sign")
        << mail << true << QStringList{set(Page::kRecvMail, "me")} << 20171 << int(Page::kRecvMail);
    QTest::newRow("e-mail: ftp fields not checked")
        << mail << true << QStringList{set(Page::kFtpServer, ""), set(Page::kFtpDir, ""), set(Page::kFtpPw, "")}
        << 0 << -1;
    QTest::newRow("disable: nothing checked")
        << int(Page::kDisable) << true
        << QStringList{set(Page::kFtpServer, ""), set(Page::kSmtpServer, ""), set(Page::kSendMail, "x")} << 0
        << -1;
  }
  void checks() {
    QFETCH(int, action);
    QFETCH(bool, auth);
    QFETCH(QStringList, changes);
    QFETCH(int, error);
    QFETCH(int, focus);
    Make();
    // AUTH_ENABLE=1 and the full answer fill every field so each row starts from values that pass.
    Reply("SENSIBILITY=4;AUTH_ENABLE=1;" + kFtpReply + kSmtpReply);
    // The action is clicked before authentication because the authentication box is disabled until
    // e-mail is selected.
    Click(action);
    if (!auth) Click(Page::kSmtpAuth);
    QCOMPARE(Box(Page::kSmtpAuth)->Check(), auth);
    Type(changes);
    link_.requests.clear();
    const int saved = page_->Save(kSlot);
    if (error == 0) {
      QCOMPARE(saved, 1);
      QCOMPARE(link_.requests.size(), std::size_t(1));
      QVERIFY(boxes_.shown.isEmpty());
      return;
    }
    // On refusal nothing is sent, exactly one box appears, and the field the check named has the
    // focus.
    QCOMPARE(saved, 0);
    QVERIFY(link_.requests.empty());
    QCOMPARE(boxes_.shown, QList<int>{error});
    QCOMPARE(FocusedId(), focus);
  }

  // What Save sends for the person's entries, in the section's order.
  void setText_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("sent");
    auto set = [](int id, const char* text) { return QString::number(id) + "=" + QString::fromUtf8(text); };
    const QStringList ftpLogin{set(Page::kFtpDir, "cam"), set(Page::kFtpId, "user"), set(Page::kFtpPw, "secret")};
    // AUTH_ENABLE=1 here because a new page starts with authentication checked.
    const QString smtpUnset = "SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=1;SMTP_ID=0;SMTP_PW=0;SEND_MAIL=0;RECV_MAIL=0;";
    // %1 takes the port each server row expects.
    const QString ftpTail = "FTP_DIR=cam;FTP_PORT=%1;FTP_ID=user;FTP_PW=secret;" + smtpUnset;
    struct Server {
      const char* name;
      const char* typed;
      const char* host;
      const char* port;
    };
    // The host is what remains after an optional scheme and before the first colon; the port runs
    // to the next colon; no or an empty port gives 21, and an empty host is sent as "0".
    const Server servers[] = {
        {"ftp: host and port", "ftp.example.com:2121", "ftp.example.com", "2121"},
        {"ftp: no port", "ftp.example.com", "ftp.example.com", "21"},
        {"ftp: scheme left out", "ftp://ftp.example.com", "ftp.example.com", "21"},
        {"ftp: scheme and port", "ftp://10.1.2.3:2121", "10.1.2.3", "2121"},
        {"ftp: port up to the next colon", "ftp.example.com:2121:9", "ftp.example.com", "2121"},
        {"ftp: empty port", "ftp.example.com:", "ftp.example.com", "21"},
        {"ftp: no host", ":2121", "0", "2121"},
    };
    for (const Server& s : servers) {
      QTest::newRow(s.name) << int(Page::kSendFtp) << true << 6
                            << QStringList(ftpLogin) + QStringList{set(Page::kFtpServer, s.typed)}
                            << "SENSIBILITY=6;MOTION_TYPE=ftp;FTP_SERVER=" + QString(s.host) + ";" +
                                   ftpTail.arg(s.port);
    }
    const QStringList mails{set(Page::kSendMail, "cam@example.com"), set(Page::kRecvMail, "me@example.com")};
    // With authentication off the login goes out as "0" and the missing port as the default 25.
    QTest::newRow("e-mail: no authentication, empty login sent as 0")
        << int(Page::kSendEmail) << false << 9 << QStringList(mails) + QStringList{set(Page::kSmtpServer, "mail.example.com")}
        << "SENSIBILITY=9;MOTION_TYPE=smtp;" + kFtpUnset +
               "SMTP_SERVER=mail.example.com;SMTP_PORT=25;AUTH_ENABLE=0;SMTP_ID=0;SMTP_PW=0;"
               "SEND_MAIL=cam@example.com;RECV_MAIL=me@example.com;";
    QTest::newRow("e-mail: port and login")
        << int(Page::kSendEmail) << true << 11
        << QStringList(mails) + QStringList{set(Page::kSmtpServer, "smtp://mail.example.com:587"),
                                            set(Page::kSmtpId, "me"), set(Page::kSmtpPw, "pw1")}
        << "SENSIBILITY=11;MOTION_TYPE=smtp;" + kFtpUnset +
               "SMTP_SERVER=mail.example.com;SMTP_PORT=587;AUTH_ENABLE=1;SMTP_ID=me;SMTP_PW=pw1;"
               "SEND_MAIL=cam@example.com;RECV_MAIL=me@example.com;";
    // Under Disable nothing is checked and the fields go out as typed, the port still split from
    // the server.
    QTest::newRow("disable: the fields as they are")
        << int(Page::kDisable) << true << 0
        << QStringList{set(Page::kFtpServer, "ftp.example.com:2121"), set(Page::kFtpPw, "pw"),
                       set(Page::kSendMail, "not an address"), set(Page::kFtpDir, "카메라")}
        << QString::fromUtf8("SENSIBILITY=0;MOTION_TYPE=notuse;FTP_SERVER=ftp.example.com;FTP_DIR=카메라;"
                             "FTP_PORT=2121;FTP_ID=0;FTP_PW=pw;SMTP_SERVER=0;SMTP_PORT=0;AUTH_ENABLE=1;"
                             "SMTP_ID=0;SMTP_PW=0;SEND_MAIL=not an address;RECV_MAIL=0;");
  }
  void setText() {
    QFETCH(int, action);
    QFETCH(bool, auth);
    QFETCH(int, sensitivity);
    QFETCH(QStringList, changes);
    QFETCH(QString, sent);
    Make();
    Click(action);
    if (!auth) Click(Page::kSmtpAuth);
    // The sensitivity is set on the track bar directly; no click is needed.
    Control<MTrackBar>(Page::kSensitivity)->SetPos(sensitivity);
    Type(changes);
    QCOMPARE(Saved(), sent);
    QVERIFY(boxes_.shown.isEmpty());
  }

  // Every field at its longest: the limit of one message counts bytes, so
  // Korean text refuses with the box what the same length of ASCII sends.
  void longestTexts_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("sent");
    QTest::newRow("ASCII") << "a" << true;
    QTest::newRow("Korean") << QString::fromUtf8("가") << false;
  }
  void longestTexts() {
    QFETCH(QString, character);
    QFETCH(bool, sent);
    Make();
    for (int id : kTextIds) {
      MEdit* edit = Edit(id);
      // 100 characters are more than any field accepts, so each field keeps only its maximum
      // length.
      edit->setText(character.repeated(100));
      QVERIFY(edit->text().size() < 100);  // cut to the field's length
    }
    Click(Page::kSendEmail);
    // Putting an at sign at index 5 makes both addresses pass the e-mail checks, so only the
    // length of the whole message decides.
    for (int id : {Page::kSendMail, Page::kRecvMail}) Edit(id)->setText(Edit(id)->text().replace(5, 1, "@"));
    link_.requests.clear();
    QCOMPARE(page_->Save(kSlot), sent ? 1 : 0);
    QCOMPARE(link_.requests.size(), std::size_t(sent ? 1 : 0));
    if (sent) {
      QVERIFY(boxes_.shown.isEmpty());
      const std::string& var = link_.requests.front().var;
      // The server field holds 63 characters with no colon, so it is sent whole with the default
      // port 25.
      QVERIFY(var.find("SMTP_SERVER=" + std::string(63, 'a') + ";SMTP_PORT=25;") != std::string::npos);
    } else {
      // Korean text of the same character count needs more bytes and passes the message limit, so
      // Save refuses with the too-long box.
      QCOMPARE(boxes_.details, QStringList{QString::fromUtf8(UiString(UiText::kSetupTooLong))});
    }
  }

  void fieldLengths() {
    Make();
    const std::pair<int, int> lengths[] = {
        {Page::kFtpServer, 63}, {Page::kFtpDir, 15},   {Page::kFtpId, 31},    {Page::kFtpPw, 31},
        {Page::kSmtpServer, 63}, {Page::kSmtpId, 31},  {Page::kSmtpPw, 31},   {Page::kSendMail, 63},
        {Page::kRecvMail, 63},
    };
    // Every field's maximum length is checked, and only the two password fields mask their text.
    for (const auto& [id, length] : lengths) {
      QCOMPARE(Edit(id)->maxLength(), length);
      const bool masked = id == Page::kFtpPw || id == Page::kSmtpPw;
      QCOMPARE(Edit(id)->echoMode() == QLineEdit::Password, masked);
    }
  }

  // Typed text holding a separator of the message format: refused with the
  // box naming it, the field focused, nothing sent.
  void separatorsRefused_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("ftp server") << int(Page::kSendFtp) << int(Page::kFtpServer) << "ftp.example.com;x" << "\";\"";
    QTest::newRow("ftp password") << int(Page::kSendFtp) << int(Page::kFtpPw) << "se=cret" << "\"=\"";
    QTest::newRow("smtp password") << int(Page::kSendEmail) << int(Page::kSmtpPw) << "p#w" << "\"#\"";
    QTest::newRow("sender") << int(Page::kSendEmail) << int(Page::kSendMail) << "a;b@c" << "\";\"";
    QTest::newRow("Korean recipient") << int(Page::kSendEmail) << int(Page::kRecvMail)
                                      << QString::fromUtf8("받는이@예=제") << "\"=\"";
    // A field the ftp action does not check is still refused for a separator.
    QTest::newRow("a field the action does not check")
        << int(Page::kSendFtp) << int(Page::kSmtpId) << "a#b" << "\"#\"";
  }
  void separatorsRefused() {
    QFETCH(int, action);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, named);
    Make();
    Reply("AUTH_ENABLE=1;" + kFtpReply + kSmtpReply);
    Click(action);
    Edit(field)->setText(text);
    link_.requests.clear();
    QCOMPARE(page_->Save(kSlot), 0);
    QVERIFY(link_.requests.empty());
    QCOMPARE(boxes_.shown.size(), 1);
    QVERIFY2(boxes_.details.front().contains(named), qPrintable(boxes_.details.front()));
    // The focus is checked only when the field is enabled, since a disabled field cannot take it.
    if (Edit(field)->isEnabled()) QCOMPARE(FocusedId(), field);
  }

  void failedSendKeepsTheWindowOpen() {
    Make();
    Reply("MOTION_TYPE=ftp;" + kFtpReply);
    // A result of 0 makes the link report the send as failed.
    link_.result = 0;
    QCOMPARE(page_->Save(kSlot), 0);
    // The request is still made once; the box then reports it as not sent, and the typed entries
    // remain.
    QCOMPARE(link_.Lines().size(), std::size_t(1));
    QCOMPARE(boxes_.details, QStringList{QString::fromUtf8(UiString(UiText::kSetupNotSent))});
    QCOMPARE(Edit(Page::kFtpServer)->text(), QStringLiteral("ftp.example.com"));  // the entries stay
  }

  // The passwords go to the camera only: not into the log (also when the
  // send fails) nor into any file of the program.
  void passwordsStayOut() {
    LogFile log(dir_.filePath("logs"));
    Make();
    Reply("MOTION_TYPE=smtp;" + kFtpReply + kSmtpReply);
    Edit(Page::kFtpPw)->setText("FtpSecret7");
    Edit(Page::kSmtpPw)->setText("SmtpSecret8");
    // The first save succeeds; setting result to -1 makes the second fail, and only that second
    // save shows a box.
    QCOMPARE(page_->Save(kSlot), 1);
    link_.result = -1;
    QCOMPARE(page_->Save(kSlot), 0);
    QCOMPARE(boxes_.details.size(), 1);
    // requests is not cleared between the two saves, so front() is the successful first request:
    // the password did reach the camera.
    QVERIFY(link_.requests.front().var.find("FTP_PW=FtpSecret7;") != std::string::npos);
    // The page is destroyed before the log is read so anything written on its way out is included
    // too.
    page_.reset();
    const QString text = log.Text();
    QVERIFY(text.contains("MDALARM"));  // the failed send was logged
    // "pw1" comes from the camera's answer, so a password the person never typed must stay out as
    // well.
    for (const char* secret : {"FtpSecret7", "SmtpSecret8", "pw1"}) {
      QVERIFY2(!text.contains(secret), secret);
      for (const char* where : {"config", "data"}) {
        QDirIterator files(dir_.filePath(where), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
          QFile f(files.next());
          QVERIFY(f.open(QIODevice::ReadOnly));
          QVERIFY2(!f.readAll().contains(secret), qPrintable(f.fileName()));
        }
      }
    }
  }

  void controlsAsDesigned() {
    Make();
    const std::pair<int, const char*> boxes[] = {
        {Page::kDisable, "Disable"},
        {Page::kSendFtp, "Send FTP"},
        {Page::kSendEmail, "Send E-mail"},
        {Page::kSmtpAuth, "Enable Authentication"},
    };
    for (const auto& [id, label] : boxes) QCOMPARE(Box(id)->Label(), QString::fromLatin1(label));
    QStringList drawn;
    // Headings get a "# " prefix so a single list compares both the text and its kind.
    for (const auto& t : page_->PaintedTexts()) drawn << (t.heading ? "# " : "") + t.text;
    QCOMPARE(drawn, (QStringList{"# Motion Detect Setup", "Sensitivity : ", "# Alarm Setup", "FTP Server",
                                 "FTP Directory", "Id", "Pw", "SMTP Server", "Id", "Pw", "Send E-mail",
                                 "Receive E-mail"}));
  }

  // Every control and text inside the page, none over another, every
  // caption whole, in both languages.
  void layoutFits_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("ko") << int(Language::kKorean);
    QTest::newRow("en") << int(Language::kEnglish);
  }
  void layoutFits() {
    QFETCH(int, language);
    SetLanguage(static_cast<Language>(language));
    Make();
    struct Item {
      QString name;
      QRect rect;
    };
    std::vector<Item> items;
    // Only direct children, the page's own controls, are collected; each must be visible and gets
    // its geometry.
    for (QWidget* w : page_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      QVERIFY(w->isVisible());
      items.push_back({w->objectName(), w->geometry()});
      if (auto* box = qobject_cast<MCheckBox*>(w)) {
        // The label's width in the plain font must fit the box's width less 15 pixels.
        QVERIFY2(fit::TextWidth(skin::PlainFont(), box->Label()) <= box->width() - 15, qPrintable(box->Label()));
      }
      if (auto* edit = qobject_cast<MEdit*>(w)) {
        QVERIFY2(QFontMetrics(edit->font()).height() <= edit->height(), qPrintable(w->objectName()));
      }
    }
    // The page must have exactly 14 direct child widgets.
    QCOMPARE(items.size(), std::size_t(14));
    for (const auto& t : page_->PaintedTexts()) {
      const QFont font = t.heading ? skin::BoldFont() : skin::PlainFont();
      // A painted text's area starts at its position, its width measured in the bold font for
      // headings or the plain font otherwise, its height the font's height.
      items.push_back({t.text, QRect(t.at, QSize(fit::TextWidth(font, t.text), QFontMetrics(font).height()))});
    }
    const QRect page(QPoint(0, 0), kSetupPageSize);
    // Every item must lie inside the page's size, and each pair is compared once for overlap.
    for (std::size_t i = 0; i < items.size(); ++i) {
      QVERIFY2(page.contains(items[i].rect), qPrintable(items[i].name));
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        QVERIFY2(!items[i].rect.intersects(items[j].rect), qPrintable(items[i].name + " over " + items[j].name));
      }
    }
  }
};

// QTEST_MAIN makes the application and runs the test slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SetupMotionTest)
#include "SetupMotionTest.moc"

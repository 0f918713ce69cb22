// The camera setup window's network page and its dynamic DNS popup on the
// fake setup link: what a camera's NETWORK answer shows, the address, DNS
// and port choices, the checks Save makes (message, focused field, nothing
// sent), the NETWORK SET text for each mode, the save question, refused
// typed text; the popup's DDNS GET, its reply (with the camera's trailing
// line break), its SET and how it ends; the restart the setup window makes
// once a DDNS change was saved; the layout in both languages.
#include <QtTest>

#include <QLabel>
#include <memory>

#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormSetupNetwork.h"
#include "setup/MPopupSetup.h"
#include "setup/MPopupSetupDdns.h"

namespace {

// Slot number given to every page, popup and fake-link call. Replies and target lookups are routed
// by slot, so all of them must use the same value.
constexpr int kSlot = 3;
using Page = MFormSetupNetwork;
using Ddns = MPopupSetupDdns;

// The text fields in one order for the tables: the PPPoE account, the fixed
// address, the DNS servers, the two ports.
const int kFields[] = {Page::kId,   Page::kPw,   Page::kIp,       Page::kMask,       Page::kGateway,
                       Page::kDns1, Page::kDns2, Page::kHttpPort, Page::kControlPort};

// A full static reply with manual DNS and valid addresses. Rows start from it so that Save's
// checks pass unless a row types over one field.
const std::string kStaticReply =
    "IP_TYPE=static;IP_ADDR=10.0.0.2;SUBNET_MASK=255.255.255.0;GATEWAY=10.0.0.1;DNS_TYPE=manual;"
    "DNS1=8.8.8.8;DNS2=8.8.4.4;";
// PPPoE reply with both port checks off. It carries no DNS keys, so the DNS choice stays automatic
// from creation, which is why the PPPoE SET rows send DNS_TYPE=auto.
const std::string kPppoeReply = "IP_TYPE=pppoe;ID=user;PW=secret;HTTP_CHG=0;CTL_CHG=0;";

// Finds a child, at any depth, whose object name is the decimal id. A missing control stops the
// whole run with qFatal instead of returning null, so callers dereference the result directly.
template <typename T>
T* ControlOf(const QWidget* owner, int id) {
  T* control = owner->findChild<T*>(QString::number(id));
  if (control == nullptr) qFatal("no control %d", id);
  return control;
}

}  // namespace

// Each test builds its own page or popup over the fake link. All message boxes go to boxes_: its
// answer field decides what a question returns, and shown records the box ids in the order they
// appeared.
class SetupNetworkTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Installed as the global box presenter for the whole run and removed in cleanupTestCase.
  RecordingPresenter boxes_;
  // Reassigned by value for each test, which drops the requests, targets and result left over from
  // the previous test.
  FakeSetupLink link_;
  std::unique_ptr<Page> page_;

  void Make() {
    // Destroy the old page before replacing the link, so that the page unregisters from the link
    // it registered with rather than from a fresh link that never knew it.
    page_.reset();
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    boxes_.details.clear();
    // Any question box answers no by default. That way choosing PPPoE or DHCP in a test does not
    // open the modal DDNS popup and block.
    boxes_.answer = kIdNo;
    // A null parent makes the page a top-level window. Showing it is needed because the focus,
    // visibility and geometry checks below only hold for a shown widget.
    page_ = std::make_unique<Page>(nullptr, link_, kSlot);
    page_->show();
  }
  MEdit* Edit(int id) const { return ControlOf<MEdit>(page_.get(), id); }
  MCheckBox* Box(int id) const { return ControlOf<MCheckBox>(page_.get(), id); }
  // Feeds a NETWORK GET reply to the target registered for this slot and page. If no target takes
  // it, QVERIFY fails the test and returns only from this helper.
  void Reply(const std::string& var) { QVERIFY(link_.Reply(kSlot, SetupPage::kNetwork, WM_SETUP_NETWORK_GET, var)); }
  // Goes through Box, so only check boxes can be clicked this way.
  void Click(int id) { QTest::mouseClick(Box(id), Qt::LeftButton); }
  // "id=text" assignments typed into the fields.
  void Type(const QStringList& edits) {
    for (const QString& edit : edits) {
      const int at = edit.indexOf('=');
      Edit(edit.left(at).toInt())->setText(edit.mid(at + 1));
    }
  }
  // Gives the id of the single ticked address choice, or minus the number ticked when none or
  // several are. For example, no tick gives 0 and two ticks give -2, so a compare with the
  // expected id catches both cases.
  int AddressShown() const {
    int on = 0, count = 0;
    for (int id : {Page::kPppoe, Page::kDhcp, Page::kStatic}) {
      // A comma expression: it records the id and counts the tick in one statement.
      if (Box(id)->Check()) on = id, ++count;
    }
    return count == 1 ? on : -count;
  }

 private slots:
  // Points the XDG config and data homes into the temporary directory. Anything the code stores
  // under those standard locations then lands there.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    // From here on, every message box in the run goes through boxes_ instead of a real dialog.
    SetBoxPresenter(&boxes_);
  }
  // Qt runs this after every test function. It drops the page and restores Korean, because
  // layoutFits switches the language.
  void cleanup() {
    page_.reset();
    SetLanguage(Language::kKorean);
  }
  void cleanupTestCase() { SetBoxPresenter(nullptr); }

  // After creation, before any reply: DHCP, automatic DNS, all nine fields closed, and default
  // port texts.
  void createdWithAutomaticAddressAndDns() {
    Make();
    QCOMPARE(AddressShown(), int(Page::kDhcp));
    QVERIFY(Box(Page::kAutoDns)->Check() && !Box(Page::kManualDns)->Check());
    for (int id : kFields) QVERIFY2(!Edit(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(Edit(Page::kHttpPort)->text(), QStringLiteral("80"));
    QCOMPARE(Edit(Page::kControlPort)->text(), QStringLiteral("9090"));
    QCOMPARE(Edit(Page::kPw)->echoMode(), QLineEdit::Password);
    // Load only sends the GET. No reply is given here, so the controls keep their defaults.
    page_->Load(kSlot);
    QCOMPARE(link_.Lines(), std::vector<std::string>{"NETWORK GET"});
    QCOMPARE(link_.lastSlot, kSlot);
  }

  // A camera's answer: the choices, the texts of the fields (ID, PW, IP,
  // mask, gateway, DNS1, DNS2, web port, control port) and which fields are
  // open ('e') or closed ('-') in that order, then the automatic-DNS choice.
  void replyFillsControls_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("manualDns");
    QTest::addColumn<QStringList>("texts");
    // One character per kFields entry, then one for the automatic-DNS box: ten in all.
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("control");
    // Under PPPoE the reply's DNS_TYPE, DNS1 and IP_ADDR are not shown. Ports with CHG=0 show
    // their defaults, not 8080 and 9000.
    QTest::newRow("pppoe leaves the DNS choice")
        << "IP_TYPE=pppoe;ID=user;PW=secret;DNS_TYPE=manual;DNS1=1.1.1.1;IP_ADDR=10.0.0.2;"
           "HTTP_CHG=0;HTTP_PORT=8080;CTL_CHG=0;CTL_PORT=9000;"
        << int(Page::kPppoe) << false << QStringList{"user", "secret", "", "", "", "", "", "80", "9090"}
        << "ee-------e" << false << false;
    // With automatic DNS, the reply's DNS values are not copied into the fields, and neither are
    // the ID or address.
    QTest::newRow("dhcp, automatic DNS")
        << "IP_TYPE=dhcp;DNS_TYPE=auto;DNS1=1.1.1.1;DNS2=1.0.0.1;ID=user;IP_ADDR=10.0.0.2;"
        << int(Page::kDhcp) << false << QStringList{"", "", "", "", "", "", "", "80", "9090"} << "---------e"
        << false << false;
    QTest::newRow("dhcp, manual DNS fills only the DNS fields")
        << "IP_TYPE=dhcp;DNS_TYPE=manual;DNS1=1.1.1.1;DNS2=1.0.0.1;ID=user;IP_ADDR=10.0.0.2;"
        << int(Page::kDhcp) << true << QStringList{"", "", "", "", "", "1.1.1.1", "1.0.0.1", "80", "9090"}
        << "-----ee--e" << false << false;
    // Static forces manual DNS and closes the automatic-DNS box. The ID in the reply is still
    // ignored.
    QTest::newRow("static fills the five address fields")
        << QString::fromStdString(kStaticReply + "ID=user;") << int(Page::kStatic) << true
        << QStringList{"", "", "10.0.0.2", "255.255.255.0", "10.0.0.1", "8.8.8.8", "8.8.4.4", "80", "9090"}
        << "--eeeee---" << false << false;
    // "PPPOE" in capitals matches no mode and ends up as static. The keys it lacks are shown as
    // the text "0".
    QTest::newRow("IP_TYPE compared exactly") << "IP_TYPE=PPPOE;ID=user;IP_ADDR=1.2.3.4;" << int(Page::kStatic)
                                              << true
                                              << QStringList{"", "", "1.2.3.4", "0", "0", "0", "0", "80", "9090"}
                                              << "--eeeee---" << false << false;
    QTest::newRow("missing keys read 0") << "IP_TYPE=static;IP_ADDR=10.0.0.2;" << int(Page::kStatic) << true
                                         << QStringList{"", "", "10.0.0.2", "0", "0", "0", "0", "80", "9090"}
                                         << "--eeeee---" << false << false;
    // A CHG of 1 ticks the port check, opens its field and shows the reply's port.
    QTest::newRow("ports changed")
        << "IP_TYPE=dhcp;DNS_TYPE=auto;HTTP_CHG=1;HTTP_PORT=8080;CTL_CHG=1;CTL_PORT=7000;" << int(Page::kDhcp)
        << false << QStringList{"", "", "", "", "", "", "", "8080", "7000"} << "-------eee" << true << true;
    // HTTP_PORT=0 and a missing CTL_PORT leave the default texts 80 and 9090, though both checks
    // are ticked.
    QTest::newRow("a changed port of 0 keeps the field")
        << "IP_TYPE=dhcp;DNS_TYPE=auto;HTTP_CHG=1;HTTP_PORT=0;CTL_CHG=1;" << int(Page::kDhcp) << false
        << QStringList{"", "", "", "", "", "", "", "80", "9090"} << "-------eee" << true << true;
    QTest::newRow("unchanged ports show their defaults")
        << "IP_TYPE=dhcp;DNS_TYPE=auto;HTTP_CHG=0;HTTP_PORT=8080;CTL_CHG=0;CTL_PORT=7000;" << int(Page::kDhcp)
        << false << QStringList{"", "", "", "", "", "", "", "80", "9090"} << "---------e" << false << false;
  }
  // A reply only fills controls. It must neither show a box nor send anything.
  void replyFillsControls() {
    QFETCH(QString, reply);
    QFETCH(int, address);
    QFETCH(bool, manualDns);
    QFETCH(QStringList, texts);
    QFETCH(QString, enabled);
    QFETCH(bool, http);
    QFETCH(bool, control);
    Make();
    Reply(reply.toStdString());
    QCOMPARE(AddressShown(), address);
    QCOMPARE(Box(Page::kManualDns)->Check(), manualDns);
    QCOMPARE(Box(Page::kAutoDns)->Check(), !manualDns);
    QStringList shown;
    QString open;
    for (int id : kFields) {
      shown << Edit(id)->text();
      open += Edit(id)->isEnabled() ? 'e' : '-';
    }
    // The tenth character records whether the automatic-DNS box is open.
    open += Box(Page::kAutoDns)->isEnabled() ? 'e' : '-';
    QCOMPARE(shown, texts);
    QCOMPARE(open, enabled);
    QCOMPARE(Box(Page::kHttp)->Check(), http);
    QCOMPARE(Box(Page::kControl)->Check(), control);
    QVERIFY(boxes_.shown.isEmpty());
    QVERIFY(link_.requests.empty());
  }

  // The choices open and close their fields; PPPoE and DHCP ask about the
  // DDNS popup first (answered no here: no popup).
  void choicesOpenTheirFields() {
    // Static asks nothing. PPPoE and DHCP each show box 20064, which answers no here.
    Make();
    Click(Page::kStatic);
    QCOMPARE(AddressShown(), int(Page::kStatic));
    QVERIFY(Box(Page::kManualDns)->Check());
    QVERIFY(!Box(Page::kAutoDns)->isEnabled());
    for (int id : {Page::kIp, Page::kMask, Page::kGateway, Page::kDns1, Page::kDns2}) QVERIFY(Edit(id)->isEnabled());
    QVERIFY(!Edit(Page::kId)->isEnabled() && !Edit(Page::kPw)->isEnabled());
    QVERIFY(boxes_.shown.isEmpty());

    Click(Page::kPppoe);
    QCOMPARE(boxes_.shown, QList<int>{20064});
    QCOMPARE(AddressShown(), int(Page::kPppoe));
    QVERIFY(Edit(Page::kId)->isEnabled() && Edit(Page::kPw)->isEnabled());
    for (int id : {Page::kIp, Page::kMask, Page::kGateway}) QVERIFY(!Edit(id)->isEnabled());
    QVERIFY(Box(Page::kAutoDns)->isEnabled());
    // The DNS choice made under static survives the switch to PPPoE.
    QVERIFY(Box(Page::kManualDns)->Check());  // the DNS choice stays

    Click(Page::kAutoDns);
    QVERIFY(Box(Page::kAutoDns)->Check() && !Box(Page::kManualDns)->Check());
    QVERIFY(!Edit(Page::kDns1)->isEnabled() && !Edit(Page::kDns2)->isEnabled());
    Click(Page::kManualDns);
    QVERIFY(Edit(Page::kDns1)->isEnabled() && Edit(Page::kDns2)->isEnabled());

    Click(Page::kDhcp);
    QCOMPARE(boxes_.shown, (QList<int>{20064, 20064}));
    QCOMPARE(AddressShown(), int(Page::kDhcp));
    for (int id : {Page::kId, Page::kPw, Page::kIp, Page::kMask, Page::kGateway}) QVERIFY(!Edit(id)->isEnabled());
    // Changing the choices never sends a request.
    QVERIFY(link_.requests.empty());
  }

  // Ticking an unchanged port check shows a box, 20065 for the web port and 20066 for the control
  // port. The answer decides whether the tick stays.
  void portChecks_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("asked");
    const QString plain = "IP_TYPE=dhcp;DNS_TYPE=auto;";
    QTest::newRow("web port, no") << plain << int(Page::kHttp) << kIdNo << false << "80" << QList<int>{20065};
    QTest::newRow("web port, yes") << plain << int(Page::kHttp) << kIdYes << true << "80" << QList<int>{20065};
    QTest::newRow("control port, no") << plain << int(Page::kControl) << kIdNo << false << "9090"
                                      << QList<int>{20066};
    QTest::newRow("control port, yes") << plain << int(Page::kControl) << kIdYes << true << "9090"
                                       << QList<int>{20066};
    // The reply already ticked the web check with 8080. Clicking unticks it without any box, even
    // with yes as the answer, and puts back 80.
    QTest::newRow("web port back to 80") << plain + "HTTP_CHG=1;HTTP_PORT=8080;" << int(Page::kHttp) << kIdYes
                                         << false << "80" << QList<int>{};
    QTest::newRow("control port back to 9090") << plain + "CTL_CHG=1;CTL_PORT=7000;" << int(Page::kControl)
                                               << kIdYes << false << "9090" << QList<int>{};
  }
  void portChecks() {
    QFETCH(QString, reply);
    QFETCH(int, check);
    QFETCH(int, answer);
    QFETCH(bool, on);
    QFETCH(QString, text);
    QFETCH(QList<int>, asked);
    Make();
    Reply(reply.toStdString());
    boxes_.answer = answer;
    Click(check);
    // The port field that belongs to the clicked check.
    MEdit* field = Edit(check == Page::kHttp ? Page::kHttpPort : Page::kControlPort);
    QCOMPARE(Box(check)->Check(), on);
    QCOMPARE(field->isEnabled(), on);
    QCOMPARE(field->text(), text);
    QCOMPARE(boxes_.shown, asked);
    QVERIFY(link_.requests.empty());
  }

  // Each check of Save: its message, the field that gets the focus, nothing
  // sent and the window kept open.
  void checksRefuse_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("focus");
    const QString fixed = QString::fromStdString(kStaticReply);
    const QString pppoe = QString::fromStdString(kPppoeReply);
    // Builds one "id=text" entry for Type.
    auto at = [](int id, const char* text) { return QString::number(id) + "=" + text; };
    QTest::newRow("PPPoE ID empty") << pppoe << QStringList{at(Page::kId, "")} << 20054 << int(Page::kId);
    QTest::newRow("PPPoE PW empty") << pppoe << QStringList{at(Page::kPw, "")} << 20055 << int(Page::kPw);
    QTest::newRow("PPPoE both empty") << pppoe << QStringList{at(Page::kId, ""), at(Page::kPw, "")} << 20054
                                      << int(Page::kId);
    QTest::newRow("IP empty") << fixed << QStringList{at(Page::kIp, "")} << 20056 << int(Page::kIp);
    // Three parts are not accepted as an address. It gets the invalid-address box, not the empty
    // one.
    QTest::newRow("IP short form") << fixed << QStringList{at(Page::kIp, "10.0.0")} << 20060 << int(Page::kIp);
    QTest::newRow("IP broadcast") << fixed << QStringList{at(Page::kIp, "255.255.255.255")} << 20060
                                  << int(Page::kIp);
    QTest::newRow("IP before mask") << fixed << QStringList{at(Page::kIp, ""), at(Page::kMask, "")} << 20056
                                    << int(Page::kIp);
    QTest::newRow("mask empty") << fixed << QStringList{at(Page::kMask, "")} << 20057 << int(Page::kMask);
    QTest::newRow("mask invalid") << fixed << QStringList{at(Page::kMask, "255.255.255.256")} << 20061
                                  << int(Page::kMask);
    QTest::newRow("gateway empty") << fixed << QStringList{at(Page::kGateway, "")} << 20058
                                   << int(Page::kGateway);
    QTest::newRow("gateway invalid") << fixed << QStringList{at(Page::kGateway, "a.b.c.d")} << 20062
                                     << int(Page::kGateway);
    QTest::newRow("address before DNS") << fixed << QStringList{at(Page::kIp, "1.2.3"), at(Page::kDns1, "")}
                                        << 20060 << int(Page::kIp);
    QTest::newRow("primary DNS empty") << fixed << QStringList{at(Page::kDns1, "")} << 20059 << int(Page::kDns1);
    QTest::newRow("secondary DNS empty") << fixed << QStringList{at(Page::kDns2, "")} << 20059
                                         << int(Page::kDns2);
    // Trace: DNS1 "1.1" is invalid and DNS2 is empty. Box 20059 appears with the focus on DNS2,
    // showing that the empty test ran on both DNS fields first.
    QTest::newRow("empty before invalid") << fixed << QStringList{at(Page::kDns1, "1.1"), at(Page::kDns2, "")}
                                          << 20059 << int(Page::kDns2);
    QTest::newRow("primary DNS invalid") << fixed << QStringList{at(Page::kDns1, "1.1")} << 20063
                                         << int(Page::kDns1);
    QTest::newRow("secondary DNS invalid") << fixed << QStringList{at(Page::kDns2, "8.8.8.8.8")} << 20063
                                           << int(Page::kDns2);
    // DHCP with manual DNS still validates the DNS fields. "x" in DNS2 fails with nothing typed.
    QTest::newRow("manual DNS under DHCP") << "IP_TYPE=dhcp;DNS_TYPE=manual;DNS1=1.1.1.1;DNS2=x;" << QStringList{}
                                           << 20063 << int(Page::kDns2);
    const QString ports = "IP_TYPE=dhcp;DNS_TYPE=auto;HTTP_CHG=1;HTTP_PORT=8080;CTL_CHG=1;CTL_PORT=7000;";
    // 1023, 65536 and an empty field are all refused. Together with the setPairs row that sends
    // 1024 and 65535, this bounds the accepted range to 1024 through 65535.
    QTest::newRow("web port 1023") << ports << QStringList{at(Page::kHttpPort, "1023")} << 20068
                                   << int(Page::kHttpPort);
    QTest::newRow("web port 65536") << ports << QStringList{at(Page::kHttpPort, "65536")} << 20068
                                    << int(Page::kHttpPort);
    QTest::newRow("web port empty") << ports << QStringList{at(Page::kHttpPort, "")} << 20068
                                    << int(Page::kHttpPort);
    QTest::newRow("control port 80") << ports << QStringList{at(Page::kControlPort, "80")} << 20068
                                     << int(Page::kControlPort);
    // Both ports are out of range, and only the web port's box appears.
    QTest::newRow("web port judged first")
        << ports << QStringList{at(Page::kHttpPort, "1"), at(Page::kControlPort, "1")} << 20068
        << int(Page::kHttpPort);
    // Two changed ports with equal values show 20067, with the focus on the control port.
    QTest::newRow("both changed, equal")
        << ports << QStringList{at(Page::kHttpPort, "5000"), at(Page::kControlPort, "5000")} << 20067
        << int(Page::kControlPort);
    // The unchanged control port's field cannot take the focus: the web
    // port's does.
    QTest::newRow("web port on the unchanged control port")
        << "IP_TYPE=dhcp;DNS_TYPE=auto;HTTP_CHG=1;HTTP_PORT=9090;CTL_CHG=0;" << QStringList{} << 20067
        << int(Page::kHttpPort);
  }
  // The answer is yes, so a check that wrongly passed would reach the save question and send.
  // Exactly one box and a result of 0 show that Save stopped at the check.
  void checksRefuse() {
    QFETCH(QString, reply);
    QFETCH(QStringList, typed);
    QFETCH(int, error);
    QFETCH(int, focus);
    Make();
    Reply(reply.toStdString());
    Type(typed);
    boxes_.answer = kIdYes;
    QCOMPARE(page_->Save(kSlot), 0);
    QCOMPARE(boxes_.shown, QList<int>{error});
    // focusWidget is meaningful only because Make showed the page.
    QCOMPARE(page_->focusWidget(), static_cast<QWidget*>(Edit(focus)));
    QVERIFY(link_.requests.empty());
  }

  // The text of NETWORK SET for each mode: the values that do not apply as
  // "0", the rest in the camera's order.
  void setPairs_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("sent");
    auto at = [](int id, const QString& text) { return QString::number(id) + "=" + text; };
    QTest::newRow("pppoe") << QString::fromStdString(kPppoeReply) << QStringList{}
                           << "IP_TYPE=pppoe;ID=user;PW=secret;IP_ADDR=0;SUBNET_MASK=0;GATEWAY=0;DNS_TYPE=auto;"
                              "DNS1=0;DNS2=0;ALIAS=0;STANDALONE=1;HTTP_CHG=0;HTTP_PORT=80;CTL_CHG=0;CTL_PORT=9090;";
    // A non-ASCII ID typed under PPPoE goes out as the same UTF-8 bytes. The address and DNS typed
    // into closed fields are sent as 0.
    QTest::newRow("pppoe, text of other modes left out")
        << QString::fromStdString(kPppoeReply)
        << QStringList{at(Page::kId, QString::fromUtf8("\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90")),
                       at(Page::kIp, "1.2.3.4"), at(Page::kDns1, "1.1.1.1")}
        << "IP_TYPE=pppoe;ID=\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90;PW=secret;IP_ADDR=0;SUBNET_MASK=0;GATEWAY=0;"
           "DNS_TYPE=auto;DNS1=0;DNS2=0;ALIAS=0;STANDALONE=1;HTTP_CHG=0;HTTP_PORT=80;CTL_CHG=0;CTL_PORT=9090;";
    // Under DHCP the typed ID is replaced by 0, and the manual DNS values go out.
    QTest::newRow("dhcp, manual DNS")
        << "IP_TYPE=dhcp;DNS_TYPE=manual;DNS1=1.1.1.1;DNS2=1.0.0.1;" << QStringList{at(Page::kId, "user")}
        << "IP_TYPE=dhcp;ID=0;PW=0;IP_ADDR=0;SUBNET_MASK=0;GATEWAY=0;DNS_TYPE=manual;DNS1=1.1.1.1;DNS2=1.0.0.1;"
           "ALIAS=0;STANDALONE=1;HTTP_CHG=0;HTTP_PORT=80;CTL_CHG=0;CTL_PORT=9090;";
    QTest::newRow("dhcp, automatic DNS") << "IP_TYPE=dhcp;DNS_TYPE=auto;DNS1=1.1.1.1;" << QStringList{}
                                         << "IP_TYPE=dhcp;ID=0;PW=0;IP_ADDR=0;SUBNET_MASK=0;GATEWAY=0;DNS_TYPE=auto;"
                                            "DNS1=0;DNS2=0;ALIAS=0;STANDALONE=1;HTTP_CHG=0;HTTP_PORT=80;CTL_CHG=0;"
                                            "CTL_PORT=9090;";
    QTest::newRow("static, ports at the ends of the range")
        << QString::fromStdString(kStaticReply) + "HTTP_CHG=1;HTTP_PORT=1024;CTL_CHG=1;CTL_PORT=65535;"
        << QStringList{}
        << "IP_TYPE=static;ID=0;PW=0;IP_ADDR=10.0.0.2;SUBNET_MASK=255.255.255.0;GATEWAY=10.0.0.1;DNS_TYPE=manual;"
           "DNS1=8.8.8.8;DNS2=8.8.4.4;ALIAS=0;STANDALONE=1;HTTP_CHG=1;HTTP_PORT=1024;CTL_CHG=1;CTL_PORT=65535;";
    // "08080" goes out as 8080, so the port is sent as a number, not as the typed text. CTL_PORT
    // is absent from the reply, and 9091 is typed instead.
    QTest::newRow("static, typed ports with a leading zero")
        << QString::fromStdString(kStaticReply) + "HTTP_CHG=1;CTL_CHG=1;"
        << QStringList{at(Page::kHttpPort, "08080"), at(Page::kControlPort, "9091")}
        << "IP_TYPE=static;ID=0;PW=0;IP_ADDR=10.0.0.2;SUBNET_MASK=255.255.255.0;GATEWAY=10.0.0.1;DNS_TYPE=manual;"
           "DNS1=8.8.8.8;DNS2=8.8.4.4;ALIAS=0;STANDALONE=1;HTTP_CHG=1;HTTP_PORT=8080;CTL_CHG=1;CTL_PORT=9091;";
  }
  // A passing Save shows only the question 20070, returns 1 after yes, and sends one NETWORK SET
  // line.
  void setPairs() {
    QFETCH(QString, reply);
    QFETCH(QStringList, typed);
    QFETCH(QString, sent);
    Make();
    Reply(reply.toStdString());
    Type(typed);
    boxes_.answer = kIdYes;
    QCOMPARE(page_->Save(kSlot), 1);
    QCOMPARE(boxes_.shown, QList<int>{20070});
    QCOMPARE(link_.Lines(), std::vector<std::string>{"NETWORK SET " + sent.toStdString()});
  }

  // The save question: no sends nothing and still lets the window close; a
  // request that does not go out keeps it open.
  void saveQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("linkResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QList<int>>("boxes");
    // link_.result is what the fake link reports for a request. The request is recorded either
    // way.
    QTest::newRow("yes") << kIdYes << 1 << 1 << 1 << QList<int>{20070};
    // No, or closing the box, returns 1 so the window may close, and nothing is sent.
    QTest::newRow("no") << kIdNo << 1 << 1 << 0 << QList<int>{20070};
    QTest::newRow("closed") << kIdClose << 1 << 1 << 0 << QList<int>{20070};
    // If the request does not go out, a second box with id 0 follows and Save returns 0.
    QTest::newRow("yes, not sent") << kIdYes << 0 << 0 << 1 << QList<int>{20070, 0};
  }
  void saveQuestion() {
    QFETCH(int, answer);
    QFETCH(int, linkResult);
    QFETCH(int, result);
    QFETCH(int, requests);
    QFETCH(QList<int>, boxes);
    Make();
    Reply(kStaticReply);
    boxes_.answer = answer;
    link_.result = linkResult;
    QCOMPARE(page_->Save(kSlot), result);
    QCOMPARE(int(link_.requests.size()), requests);
    QCOMPARE(boxes_.shown, boxes);
  }

  // A separator typed into the PPPoE account is refused before the
  // question; the field gets the focus.
  void separatorRefused_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("semicolon in the ID") << int(Page::kId) << "a;b";
    QTest::newRow("equals in the ID") << int(Page::kId) << "a=b";
    QTest::newRow("hash in the password") << int(Page::kPw) << "p#w";
  }
  void separatorRefused() {
    QFETCH(int, field);
    QFETCH(QString, text);
    Make();
    Reply(kPppoeReply);
    Edit(field)->setText(text);
    boxes_.answer = kIdYes;
    QCOMPARE(page_->Save(kSlot), 0);
    // The list holds only the refusal box, so no save question was shown.
    QCOMPARE(boxes_.shown, QList<int>{0});  // the refused character's box, no question
    QCOMPARE(page_->focusWidget(), static_cast<QWidget*>(Edit(field)));
    QVERIFY(link_.requests.empty());
  }

  // The popup on its own: DDNS GET when it opens, the reply (ending in the
  // camera's line break), the enabling rule, and what Save sends.
  void ddnsReplyAndSave_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QStringList>("texts");  // server, host, id, password
    QTest::addColumn<QString>("enabled");    // list, server, host, id, password
    QTest::addColumn<QString>("sent");
    // The reply ends in "\r\n" with no final ';', yet the password reads "pw". So the line break
    // is removed before parsing. SET always sends the six keys in this order, each ending in ';'.
    QTest::newRow("dyndns with its account")
        << "DDNS_ENABLE=1;DDNS_TYPE=1;DDNS_SERVER=members.example;DDNS_HOST=cam.example;DDNS_ID=me;"
           "DDNS_PW=pw\r\n"
        << "dyndns" << QStringList{"members.example", "cam.example", "me", "pw"} << "eeeee"
        << "DDNS_ENABLE=1;DDNS_TYPE=1;DDNS_SERVER=members.example;DDNS_HOST=cam.example;DDNS_ID=me;DDNS_PW=pw;";
    // Type 0 keeps the account fields closed. The reply's ID of 0 does not replace "old id", the
    // empty password goes out as 0, and the closed fields are still sent.
    QTest::newRow("tessora ddns keeps the account closed, sent anyway")
        << "DDNS_ENABLE=1;DDNS_TYPE=0;DDNS_SERVER=ddns.example;DDNS_HOST=h;DDNS_ID=0;DDNS_PW=0;\r\n"
        << "tessora ddns" << QStringList{"ddns.example", "h", "old id", ""} << "ee---"
        << "DDNS_ENABLE=1;DDNS_TYPE=0;DDNS_SERVER=ddns.example;DDNS_HOST=h;DDNS_ID=old id;DDNS_PW=0;";
    // Disabled closes every control, even with only "\n" at the end. The server text still shows
    // and is sent, and the empty host goes out as 0.
    QTest::newRow("disabled") << "DDNS_ENABLE=0;DDNS_TYPE=2;DDNS_SERVER=s;\n"
                              << "ddns 1" << QStringList{"s", "", "old id", ""} << "-----"
                              << "DDNS_ENABLE=0;DDNS_TYPE=2;DDNS_SERVER=s;DDNS_HOST=0;DDNS_ID=old id;DDNS_PW=0;";
    // Type 7 shows no service text, yet SET sends DDNS_TYPE=0. The missing server goes out as 0.
    QTest::newRow("unknown service kept") << "DDNS_ENABLE=1;DDNS_TYPE=7;DDNS_HOST=0;\r\n" << ""
                                          << QStringList{"", "", "old id", ""} << "ee---"
                                          << "DDNS_ENABLE=1;DDNS_TYPE=0;DDNS_SERVER=0;DDNS_HOST=0;DDNS_ID=old id;"
                                             "DDNS_PW=0;";
  }
  // Building and showing the popup sends DDNS GET by itself.
  void ddnsReplyAndSave() {
    QFETCH(QString, reply);
    QFETCH(QString, service);
    QFETCH(QStringList, texts);
    QFETCH(QString, enabled);
    QFETCH(QString, sent);
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    Ddns popup(nullptr, link_, kSlot);
    popup.show();
    QCOMPARE(link_.Lines(), std::vector<std::string>{"DDNS GET"});
    // Typed before the reply, so the rows show which fields the reply overwrites.
    ControlOf<MEdit>(&popup, Ddns::kId)->setText("old id");  // typed before the answer came
    QVERIFY(link_.Reply(kSlot, SetupPage::kDdns, WM_SETUP_DDNS_GET, reply.toStdString()));
    auto* list = ControlOf<MComboBox>(&popup, Ddns::kService);
    QCOMPARE(list->Text(), service);
    QStringList shown;
    QString open = list->isEnabled() ? "e" : "-";
    for (int id : {Ddns::kServer, Ddns::kHost, Ddns::kId, Ddns::kPassword}) {
      shown << ControlOf<MEdit>(&popup, id)->text();
      open += ControlOf<MEdit>(&popup, id)->isEnabled() ? 'e' : '-';
    }
    QCOMPARE(shown, texts);
    QCOMPARE(open, enabled);
    QCOMPARE(ControlOf<MEdit>(&popup, Ddns::kPassword)->echoMode(), QLineEdit::Password);
    // Clears the GET so the only recorded line is the SET from Save.
    link_.requests.clear();
    QTest::mouseClick(ControlOf<MButton>(&popup, Ddns::kSave), Qt::LeftButton);
    QCOMPARE(link_.Lines(), std::vector<std::string>{"DDNS SET " + sent.toStdString()});
    QVERIFY(popup.isVisible());  // open until the camera takes it
    QVERIFY(boxes_.shown.isEmpty());
  }

  // The check and the service list follow the enabling rule.
  void ddnsEnablingFollowsChoices() {
    link_ = FakeSetupLink();
    Ddns popup(nullptr, link_, kSlot);
    popup.show();
    auto* enable = ControlOf<MCheckBox>(&popup, Ddns::kEnable);
    auto* list = ControlOf<MComboBox>(&popup, Ddns::kService);
    auto* host = ControlOf<MEdit>(&popup, Ddns::kHost);
    QVERIFY(!list->isEnabled() && !host->isEnabled());
    QTest::mouseClick(enable, Qt::LeftButton);
    QVERIFY(enable->Check() && list->isEnabled() && !host->isEnabled());
    // The chosen signal is emitted with the list id and an index, as a real pick would emit it.
    emit list->chosen(Ddns::kService, 1);
    QVERIFY(host->isEnabled());
    emit list->chosen(Ddns::kService, 2);
    QVERIFY(!host->isEnabled());
    emit list->chosen(Ddns::kService, 1);
    QTest::mouseClick(enable, Qt::LeftButton);
    QVERIFY(!enable->Check() && !list->isEnabled() && !host->isEnabled());
  }

  // How the popup ends: the camera's acknowledgement of its SET gives 2316;
  // the buttons their ids; a refused SET keeps it open with a box.
  void ddnsEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QList<int>>("boxes");
    QTest::newRow("acknowledged") << "ack" << int(Ddns::kSave) << false << QList<int>{};
    QTest::newRow("cancel") << "cancel" << int(Ddns::kCancel) << false << QList<int>{};
    QTest::newRow("close button") << "close" << int(Ddns::kClose) << false << QList<int>{};
    QTest::newRow("escape") << "escape" << 0 << false << QList<int>{};
    QTest::newRow("change refused") << "refused" << -1 << true << QList<int>{0};
    QTest::newRow("reading refused") << "refused get" << -1 << true << QList<int>{};
  }
  void ddnsEnds() {
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(bool, visible);
    QFETCH(QList<int>, boxes);
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    Ddns popup(nullptr, link_, kSlot);
    // The -1 is set before showing, so an ending that sets no result can be told apart from
    // Escape's 0.
    popup.setResult(-1);
    popup.show();
    // The target is held so a refusal can be sent straight to it, and so it can be compared after
    // the ending.
    WindowTarget* target = link_.Target(kSlot, SetupPage::kDdns);
    QVERIFY(target != nullptr);
    if (how == "ack") {
      QVERIFY(link_.Reply(kSlot, SetupPage::kDdns, WM_SETUP_DDNS_SET, ""));
    } else if (how == "cancel" || how == "close") {
      QTest::mouseClick(ControlOf<MButton>(&popup, how == "cancel" ? Ddns::kCancel : Ddns::kClose),
                        Qt::LeftButton);
    } else if (how == "escape") {
      QTest::keyClick(&popup, Qt::Key_Escape);
    } else {
      // The link says a refusal with the section's code and 1 for a change.
      target->Send(WM_SETUP_REFUSED, 2, how == "refused" ? 1 : 0);
    }
    QCOMPARE(popup.result(), result);
    QCOMPARE(popup.isVisible(), visible);
    QCOMPARE(boxes_.shown, boxes);
    // However the popup ends, only the opening GET was sent.
    QCOMPARE(link_.Lines(), std::vector<std::string>{"DDNS GET"});  // nothing sent by ending
    // Still routed until the run is over (the handler may not unregister).
    QVERIFY(link_.Target(kSlot, SetupPage::kDdns) == target);
    // Unregistering is explicit here. Afterwards the link has no DDNS target for the slot.
    popup.Unregister();
    QVERIFY(link_.Target(kSlot, SetupPage::kDdns) == nullptr);
  }

  // A separator in any field is refused, open or not (a closed field is
  // sent too); an open field gets the focus.
  void ddnsSeparatorRefused_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("open field") << true;
    QTest::newRow("closed field") << false;
  }
  void ddnsSeparatorRefused() {
    QFETCH(bool, open);
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    Ddns popup(nullptr, link_, kSlot);
    popup.show();
    if (open) {
      QVERIFY(link_.Reply(kSlot, SetupPage::kDdns, WM_SETUP_DDNS_GET, "DDNS_ENABLE=1;DDNS_TYPE=1;\r\n"));
    }
    auto* id = ControlOf<MEdit>(&popup, Ddns::kId);
    QCOMPARE(id->isEnabled(), open);
    id->setText("a;b");
    // OnSave is called directly and does the same work as clicking Save.
    popup.OnSave();
    QCOMPARE(link_.Lines(), std::vector<std::string>{"DDNS GET"});
    QCOMPARE(boxes_.shown, QList<int>{0});
    // The focus is checked only for the open field, since a disabled field cannot take it.
    if (open) QCOMPARE(popup.focusWidget(), static_cast<QWidget*>(id));
  }

  // Through the setup window: PPPoE, yes to the DDNS question, the popup
  // runs; its SET acknowledged, the window restarts the camera once when it
  // closes, unless the network settings were sent (the pane restarts it on
  // their acknowledgement).
  void ddnsSavedRestartsOnClose_data() {
    QTest::addColumn<bool>("networkSaved");
    QTest::addColumn<int>("restarts");
    QTest::newRow("DDNS only, then Cancel") << false << 1;
    QTest::newRow("DDNS, then the network settings") << true << 0;
  }
  // Clicking PPPoE opens the modal popup inside the click, which runs its own event loop. A 10 ms
  // timer finds the popup as the active modal widget and drives it from inside that loop.
  void ddnsSavedRestartsOnClose() {
    QFETCH(bool, networkSaved);
    QFETCH(int, restarts);
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    MPopupSetup window(nullptr, link_, kSlot, 1);
    auto* page = new Page(&window, link_, kSlot);  // the window's child, registered last
    window.show();
    // Drops the requests the window made when it was shown, so the recorded lines start at DDNS
    // GET.
    link_.requests.clear();
    QVERIFY(link_.Reply(kSlot, SetupPage::kNetwork, WM_SETUP_NETWORK_GET, kStaticReply));

    bool sawPopup = false;
    bool sawGet = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* popup = qobject_cast<Ddns*>(QApplication::activeModalWidget());
      if (popup == nullptr) return;
      // Stopped first so that later timeouts do not drive the same popup again.
      poll.stop();
      sawPopup = true;
      // Captured before the reply, while DDNS GET is the only request.
      sawGet = link_.Lines() == std::vector<std::string>{"DDNS GET"};
      link_.Reply(kSlot, SetupPage::kDdns, WM_SETUP_DDNS_GET, "DDNS_ENABLE=1;DDNS_TYPE=0;DDNS_SERVER=s;\r\n");
      popup->OnSave();
      // Acknowledging the SET ends the popup, which lets the click below return.
      link_.Reply(kSlot, SetupPage::kDdns, WM_SETUP_DDNS_SET, "");
    });
    poll.start(10);
    // After 20 s this closes any modal widget still open, so a stuck popup ends the click and the
    // checks below fail instead of hanging. It is tied to poll, so it is dropped with it.
    QTimer::singleShot(20000, &poll, [&] {
      poll.stop();
      if (auto* w = QApplication::activeModalWidget()) w->close();
    });
    boxes_.answer = kIdYes;
    QTest::mouseClick(ControlOf<MCheckBox>(page, Page::kPppoe), Qt::LeftButton);
    QVERIFY(sawPopup);
    QVERIFY(sawGet);
    // SET sends the server from the reply and 0 for the host, ID and password left empty.
    QCOMPARE(link_.Lines(), (std::vector<std::string>{"DDNS GET", "DDNS SET DDNS_ENABLE=1;DDNS_TYPE=0;DDNS_SERVER=s;"
                                                                  "DDNS_HOST=0;DDNS_ID=0;DDNS_PW=0;"}));
    QVERIFY(link_.Target(kSlot, SetupPage::kDdns) == nullptr);
    // PPPoE stays chosen, and the DDNS acknowledgement showed no box.
    QVERIFY(ControlOf<MCheckBox>(page, Page::kPppoe)->Check());
    QCOMPARE(boxes_.shown, QList<int>{20064});

    link_.requests.clear();
    if (networkSaved) {
      // Fills the account so that PPPoE's checks pass and Save reaches its question.
      ControlOf<MEdit>(page, Page::kId)->setText("user");
      ControlOf<MEdit>(page, Page::kPw)->setText("pw");
      QCOMPARE(page->Save(kSlot), 1);
      QCOMPARE(link_.requests.size(), std::size_t(1));
      QCOMPARE(link_.requests.front().method, std::string("SET"));
      link_.requests.clear();
    }
    boxes_.shown.clear();
    // Restarts are counted after closing. Each restart is one NETWORK RESTART request plus box
    // 20069.
    window.OnCancel();
    int sent = 0;
    for (const auto& line : link_.Lines()) sent += line == "NETWORK RESTART" ? 1 : 0;
    QCOMPARE(sent, restarts);
    QCOMPARE(int(link_.requests.size()), restarts);
    QCOMPARE(boxes_.shown.count(20069), restarts);
  }

  // Every visible control and text inside the page and the popup, none
  // over another, every caption whole, in both languages.
  void layoutFits_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("ko") << int(Language::kKorean);
    QTest::newRow("en") << int(Language::kEnglish);
  }
  void layoutFits() {
    QFETCH(int, language);
    // Set before Make, so the page's captions are built in the chosen language.
    SetLanguage(static_cast<Language>(language));
    Make();
    struct Item {
      QString name;
      QRect rect;
    };
    // Each rectangle must lie inside the area and overlap no later one. Every pair is compared
    // once.
    auto checkItems = [](const std::vector<Item>& items, const QRect& area) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        QVERIFY2(area.contains(items[i].rect), qPrintable(items[i].name));
        for (std::size_t j = i + 1; j < items.size(); ++j) {
          QVERIFY2(!items[i].rect.intersects(items[j].rect), qPrintable(items[i].name + " over " + items[j].name));
        }
      }
    };
    // Only direct, visible children are collected. A check box's label must fit its width less 15
    // pixels. A QLabel's text must fit its whole width.
    auto widgets = [](QWidget* owner, std::vector<Item>& items) {
      for (QWidget* w : owner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        items.push_back({w->objectName(), w->geometry()});
        if (auto* box = qobject_cast<MCheckBox*>(w)) {
          QVERIFY2(fit::TextWidth(skin::PlainFont(), box->Label()) <= box->width() - 15, qPrintable(box->Label()));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
          QVERIFY2(fit::TextWidth(label->font(), label->text()) <= label->width(), qPrintable(label->text()));
        }
      }
    };
    std::vector<Item> items;
    widgets(page_.get(), items);
    // Texts the page paints itself are measured as rectangles at their position: bold font for
    // headings, plain for the rest, one line high.
    for (const auto& t : page_->PaintedTexts()) {
      const QFont font = t.heading ? skin::BoldFont() : skin::PlainFont();
      items.push_back({t.text, QRect(t.at, QSize(fit::TextWidth(font, t.text), QFontMetrics(font).height()))});
    }
    checkItems(items, QRect(QPoint(0, 0), kSetupPageSize));

    // Built on the same link as the page. The popup registers the DDNS page while the network page
    // is still registered.
    Ddns popup(nullptr, link_, kSlot);
    popup.show();
    items.clear();
    widgets(&popup, items);
    // The title band holds the close button only.
    items.push_back({"title", QRect(5, 5, fit::TextWidth(skin::BoldFont(), "DDNS Setup"), 15)});
    checkItems(items, QRect(QPoint(0, 0), kDdnsPopupSize));
    auto* list = ControlOf<MComboBox>(&popup, Ddns::kService);
    // The service list, when opened, must still end within the popup.
    QVERIFY(list->y() + list->OpenHeight() <= popup.height());
    for (const QRect& frame : popup.Frames()) QVERIFY(QRect(QPoint(0, 0), kDdnsPopupSize).contains(frame));
  }

  // Creation registers the network page for the slot, and destroying the page removes that
  // registration.
  void unregistersWhenDestroyed() {
    Make();
    QVERIFY(link_.Target(kSlot, SetupPage::kNetwork) != nullptr);
    page_.reset();
    QVERIFY(link_.Target(kSlot, SetupPage::kNetwork) == nullptr);
  }
};

// Supplies main with the application object that the widgets need. The moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(SetupNetworkTest)
#include "SetupNetworkTest.moc"

// The camera setup window's video page on the fake setup link: what a
// camera's VIDEO and AUDIO answers show, what Save sends back for them and
// for the person's choices, the model variants, the microphone setting sent
// at once, refused and failed sends, the layout in both languages, and
// Control+F3 opening the advanced setup dialog.
#include <QtTest>

#include <memory>

#include "FakeSetupLink.h"
#include "RecordingPresenter.h"
#include "StringTable.h"
#include "controls/FitText.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MTrackBar.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "link/LinkMessages.h"
#include "setup/MFormSetupAV.h"
#include "setup/MPopupAdvanceSetup.h"

namespace {

// Slot number every page in this test is built for; Load and the replies are checked against it,
// so a page that used another slot would miss its replies.
constexpr int kSlot = 2;
// A model value with none of bits 24, 25 or 26 set, so the page shows its OSD controls and the
// single-codec lists.
constexpr int kPlainModel = 1;

using Page = MFormSetupAV;

}  // namespace

// Each test builds its own page through Make; cleanup destroys it and restores the Korean
// language, so rows do not share page state.
class SetupVideoTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Stands in for the message boxes, so a refused or failed send records its text id in shown
  // instead of blocking the test.
  RecordingPresenter boxes_;
  FakeSetupLink link_;
  std::unique_ptr<Page> page_;

  // Destroying the page first lets it drop its registration on link_ before link_ is replaced, as
  // unregistersWhenDestroyed shows it does on destruction.
  void Make(int model) {
    page_.reset();
    // A fresh link also clears the recorded requests and sets result back to its default, so one
    // row's failure setting never reaches the next.
    link_ = FakeSetupLink();
    boxes_.shown.clear();
    page_ = std::make_unique<Page>(nullptr, link_, kSlot, model);
    page_->show();
  }
  template <typename T>
  T* Control(int id) const {
    T* control = page_->findChild<T*>(QString::number(id));
    if (control == nullptr) qFatal("no control %d", id);
    return control;
  }
  MComboBox* Combo(int id) const { return Control<MComboBox>(id); }
  void VideoReply(const std::string& var) {
    // Delivers a VIDEO GET answer to whatever the page registered for kSlot; Reply is false when
    // nothing is registered there.
    QVERIFY(link_.Reply(kSlot, SetupPage::kVideoAudio, WM_SETUP_VIDEO_GET, var));
  }
  // The VAR text of the one VIDEO SET Save sent.
  QString SavedVideo() {
    // Only requests made by this Save are counted, so requests from earlier steps are cleared
    // first.
    link_.requests.clear();
    if (page_->Save(kSlot) == 0) return QStringLiteral("<not saved>");
    // The placeholder strings make a failed comparison show what went wrong instead of an
    // unrelated VAR text.
    if (link_.requests.size() != 1) return QStringLiteral("<%1 requests>").arg(link_.requests.size());
    const auto& r = link_.requests.front();
    if (r.section != "VIDEO" || r.method != "SET") return QString::fromStdString(r.Line());
    return QString::fromStdString(r.var);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Settings and data files go into the temporary directory, so the page never reads or writes
    // the user's own configuration.
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    SetBoxPresenter(&boxes_);
  }
  void cleanup() {
    page_.reset();
    // layoutFits switches the language, so Korean is restored after every test.
    SetLanguage(Language::kKorean);
  }
  void cleanupTestCase() { SetBoxPresenter(nullptr); }

  // A camera's answer: what the lists show, and Save sends it back with
  // only the designed corrections (a clamped bar, a colour above 2).
  void replyShownAndSentBack_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("shown");  // resolution, codec, time zone, colour
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("sent");
    // Shared OSD part of the first row; TIMEZONE=21 is listed as GMT + 9 because list position i
    // reads GMT offset i - 12.
    const QString tail = "DISPLAY_OSD_TIME=1;TIMEZONE=21;DISPLAY_OSD_NAME=1;OSD_NAME=Door;OSD_COLOR=2;";
    QTest::newRow("user defined size")
        << kPlainModel
        << "RES=3;VCODEC=1;QUALITY=5;BRIGHT=3;CONTRAST=7;NIGHT_MODE=1;WIDTH=800;HEIGHT=600;" + tail
        << QStringList{"USER_DEFINE", "MPEG4", "GMT + 9", "BLACK"} << 5
        << "RES=3;VCODEC=1;QUALITY=5;BRIGHT=3;CONTRAST=7;NIGHT_MODE=1;WIDTH=800;HEIGHT=600;" + tail;
    // RES=2 sends its own 640 by 480 and drops the reply's 800 by 600; only RES=3 keeps the
    // camera's size.
    QTest::newRow("VGA takes its own size")
        << kPlainModel << "RES=2;VCODEC=0;WIDTH=800;HEIGHT=600;TIMEZONE=12;OSD_NAME=x;"
        << QStringList{"VGA", "MJPEG", "GMT + 0", "WHITE"} << 0
        << "RES=2;VCODEC=0;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=640;HEIGHT=480;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=12;DISPLAY_OSD_NAME=0;OSD_NAME=x;OSD_COLOR=0;";
    // Bit 26 gives a codec list whose items stand for VCODEC 1 and 2, so 2 shows H.264 and 0 shows
    // nothing.
    QTest::newRow("two-codec model, H.264")
        << (1 << 26) << "RES=0;VCODEC=2;TIMEZONE=0;OSD_NAME=a;"
        << QStringList{"QVGA", "H.264", "GMT - 12", "WHITE"} << 0
        << "RES=0;VCODEC=2;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=320;HEIGHT=240;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=0;DISPLAY_OSD_NAME=0;OSD_NAME=a;OSD_COLOR=0;";
    // The bars clamp to their ranges: quality 20 becomes 12, bright 9 becomes 7, contrast 99
    // becomes 13, and colour 5 shows WHITE and is sent back as 0.
    QTest::newRow("colour above 2 reads WHITE, quality clamped")
        << kPlainModel << "RES=1;VCODEC=1;QUALITY=20;BRIGHT=9;CONTRAST=99;OSD_COLOR=5;TIMEZONE=24;OSD_NAME=a;"
        << QStringList{"QVGA-Loupe", "MPEG4", "GMT + 12", "WHITE"} << 12
        << "RES=1;VCODEC=1;QUALITY=12;BRIGHT=7;CONTRAST=13;NIGHT_MODE=0;WIDTH=320;HEIGHT=240;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=24;DISPLAY_OSD_NAME=0;OSD_NAME=a;OSD_COLOR=0;";
    // 258, 257 and 268 keep their low bytes 2, 1 and 12, so the lists show VGA, MPEG4 and GMT + 0
    // and those small numbers are sent.
    QTest::newRow("numbers read as their low 8 bits")
        << kPlainModel << "RES=258;VCODEC=257;QUALITY=268;OSD_NAME=a;TIMEZONE=268;"
        << QStringList{"VGA", "MPEG4", "GMT + 0", "WHITE"} << 12
        << "RES=2;VCODEC=1;QUALITY=12;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=640;HEIGHT=480;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=12;DISPLAY_OSD_NAME=0;OSD_NAME=a;OSD_COLOR=0;";
    // Values no list item stands for select nothing and go back unchanged.
    QTest::newRow("unknown resolution, codec and time zone kept")
        << kPlainModel << "RES=7;VCODEC=2;WIDTH=1024;HEIGHT=768;TIMEZONE=30;OSD_NAME=a;"
        << QStringList{"", "", "", "WHITE"} << 0
        << "RES=7;VCODEC=2;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=1024;HEIGHT=768;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=30;DISPLAY_OSD_NAME=0;OSD_NAME=a;OSD_COLOR=0;";
    // MJPEG has no item in the two-codec list, so nothing is selected and VCODEC=0 goes back
    // unchanged.
    QTest::newRow("two-codec model, MJPEG kept")
        << (1 << 26) << "RES=0;VCODEC=0;TIMEZONE=1;OSD_NAME=a;"
        << QStringList{"QVGA", "", "GMT - 11", "WHITE"} << 0
        << "RES=0;VCODEC=0;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=320;HEIGHT=240;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=1;DISPLAY_OSD_NAME=0;OSD_NAME=a;OSD_COLOR=0;";
    // An empty reply reads every key as 0, so even the name is sent as the text 0.
    QTest::newRow("missing keys read 0")
        << kPlainModel << ""
        << QStringList{"QVGA", "MJPEG", "GMT - 12", "WHITE"} << 0
        << "RES=0;VCODEC=0;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=320;HEIGHT=240;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=0;DISPLAY_OSD_NAME=0;OSD_NAME=0;OSD_COLOR=0;";
    QTest::newRow("name cut to 24 characters")
        << kPlainModel << "OSD_NAME=\xEC\xB9\xB4\xEB\xA9\x94\xEB\x9D\xBC" "ABCDEFGHIJKLMNOPQRSTUVWXYZ;"
        << QStringList{"QVGA", "MJPEG", "GMT - 12", "WHITE"} << 0
        << "RES=0;VCODEC=0;QUALITY=0;BRIGHT=0;CONTRAST=0;NIGHT_MODE=0;WIDTH=320;HEIGHT=240;"
           "DISPLAY_OSD_TIME=0;TIMEZONE=0;DISPLAY_OSD_NAME=0;OSD_NAME=\xEC\xB9\xB4\xEB\xA9\x94\xEB\x9D\xBC"
           "ABCDEFGHIJKLMNOPQRSTU;OSD_COLOR=0;";
  }
  void replyShownAndSentBack() {
    QFETCH(int, model);
    QFETCH(QString, reply);
    QFETCH(QStringList, shown);
    QFETCH(int, quality);
    QFETCH(QString, sent);
    // Each row starts from a new page, so nothing a previous row selected is left in the lists.
    Make(model);
    VideoReply(reply.toStdString());
    QCOMPARE(Combo(Page::kResolution)->Text(), shown[0]);
    QCOMPARE(Combo(Page::kCodec)->Text(), shown[1]);
    QCOMPARE(Combo(Page::kTimezone)->Text(), shown[2]);
    QCOMPARE(Combo(Page::kColor)->Text(), shown[3]);
    QCOMPARE(Control<MTrackBar>(Page::kQuality)->Pos(), quality);
    QCOMPARE(SavedVideo(), sent);
    // None of these answers is refused, so no box may appear.
    QVERIFY(boxes_.shown.isEmpty());
  }

  // The person's choices: list positions become the section's numbers.
  void choicesSent_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("part");  // expected in the VAR text
    QTest::addColumn<QString>("also");
    // Leaving USER_DEFINE for QVGA-Loupe replaces the camera's 800 by 600 with the fixed 320 by
    // 240.
    QTest::newRow("QVGA-Loupe from a user size") << kPlainModel << "RES=3;WIDTH=800;HEIGHT=600;"
                                                 << int(Page::kResolution) << 1 << "RES=1;"
                                                 << "WIDTH=320;HEIGHT=240;";
    QTest::newRow("user size chosen again") << kPlainModel << "RES=3;WIDTH=800;HEIGHT=600;"
                                            << int(Page::kResolution) << 3 << "RES=3;"
                                            << "WIDTH=800;HEIGHT=600;";
    // In the two-codec list position 0 stands for VCODEC 1, while in the plain list position 0 is
    // VCODEC 0.
    QTest::newRow("two-codec model, MPEG4") << (1 << 26) << "VCODEC=2;" << int(Page::kCodec) << 0 << "VCODEC=1;"
                                            << "RES=0;";
    QTest::newRow("MJPEG") << kPlainModel << "VCODEC=2;" << int(Page::kCodec) << 0 << "VCODEC=0;" << "RES=0;";
    // Position 21 is GMT + 9; choosing it replaces a zone value the list could not show.
    QTest::newRow("a known zone over an unknown one")
        << kPlainModel << "TIMEZONE=30;" << int(Page::kTimezone) << 21 << "TIMEZONE=21;" << "RES=0;";
    QTest::newRow("GREY") << kPlainModel << "" << int(Page::kColor) << 1 << "OSD_COLOR=1;" << "RES=0;";
  }
  void choicesSent() {
    QFETCH(int, model);
    QFETCH(QString, reply);
    QFETCH(int, list);
    QFETCH(int, position);
    QFETCH(QString, part);
    QFETCH(QString, also);
    Make(model);
    VideoReply(reply.toStdString());
    MComboBox* box = Combo(list);
    // Emitting chosen with the list's id and the position stands in for a person's pick.
    emit box->chosen(list, position);
    QCOMPARE(box->CurSel(), position);
    const QString sent = SavedVideo();
    // Both texts must appear, so a choice is shown not to disturb the other keys.
    QVERIFY2(sent.contains(part), qPrintable(sent));
    QVERIFY2(sent.contains(also), qPrintable(sent));
  }
  void initialCodecIsMpeg4() {
    for (int model : {kPlainModel, 1 << 26}) {
      Make(model);
      QCOMPARE(Combo(Page::kCodec)->Text(), QStringLiteral("MPEG4"));
    }
  }

  // A second RES=3 answer must not add a second USER_DEFINE item: the list stays at four, three
  // fixed sizes plus the one added item.
  void userDefineAddedOnce() {
    Make(kPlainModel);
    VideoReply("RES=3;WIDTH=800;HEIGHT=600;");
    VideoReply("RES=3;WIDTH=800;HEIGHT=600;");
    QCOMPARE(Combo(Page::kResolution)->Count(), 4);
    VideoReply("RES=0;");
    // After the added item, RES=0 still selects the first fixed size.
    QCOMPARE(Combo(Page::kResolution)->Text(), QStringLiteral("QVGA"));
  }

  void checksAndNameField() {
    Make(kPlainModel);
    VideoReply("DISPLAY_OSD_NAME=0;OSD_NAME=Gate;NIGHT_MODE=1;");
    auto* name = Control<MEdit>(Page::kName);
    // The name field is enabled only while the OSD name check is set, and it follows the check
    // both when clicked and when a reply sets it.
    QVERIFY(!name->isEnabled());
    QTest::mouseClick(Control<MCheckBox>(Page::kOsdName), Qt::LeftButton);
    QVERIFY(name->isEnabled());
    QTest::mouseClick(Control<MCheckBox>(Page::kNight), Qt::LeftButton);
    QTest::mouseClick(Control<MCheckBox>(Page::kOsdTime), Qt::LeftButton);
    QVERIFY(link_.requests.empty());  // nothing is sent before Save
    const QString sent = SavedVideo();
    QVERIFY2(sent.contains("NIGHT_MODE=0;") && sent.contains("DISPLAY_OSD_TIME=1;") &&
                 sent.contains("DISPLAY_OSD_NAME=1;OSD_NAME=Gate;"),
             qPrintable(sent));
    VideoReply("DISPLAY_OSD_NAME=1;");
    QVERIFY(name->isEnabled());
  }

  void emptyNameSentAsZero() {
    Make(kPlainModel);
    VideoReply("OSD_NAME=Door;");
    // An empty name is sent as 0, the same text a missing OSD_NAME reads as.
    Control<MEdit>(Page::kName)->clear();
    const QString sent = SavedVideo();
    QVERIFY2(sent.contains(";OSD_NAME=0;OSD_COLOR="), qPrintable(sent));
  }

  // Refusals and failures keep the window open (Save 0) with a box.
  void refusedOrFailedSave_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");
    // A ';' or '=' would break the KEY=VALUE; form of the VAR text, so Save refuses before
    // anything is sent.
    QTest::newRow("separator in the name") << "a;b" << 1 << 0;
    QTest::newRow("equals in the name") << "a=b" << 1 << 0;
    // Here the request is made but the fake link reports it not sent, so one request is recorded
    // and Save still returns 0.
    QTest::newRow("not sent") << "Door" << 0 << 1;
  }
  void refusedOrFailedSave() {
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(int, requests);
    Make(kPlainModel);
    VideoReply("OSD_NAME=x;");
    Control<MEdit>(Page::kName)->setText(name);
    link_.result = result;
    QCOMPARE(page_->Save(kSlot), 0);
    QCOMPARE(int(link_.requests.size()), requests);
    QCOMPARE(boxes_.shown.size(), 1);
  }

  void loadAsksVideoThenAudio() {
    Make(kPlainModel);
    page_->Load(kSlot);
    // The page asks for both sections, VIDEO before AUDIO, on the slot it was built for.
    QCOMPARE(link_.Lines(), (std::vector<std::string>{"VIDEO GET", "AUDIO GET"}));
    QCOMPARE(link_.lastSlot, kSlot);
  }

  void micSentAtOnce() {
    // Bit 24 gives the model whose page shows the microphone check.
    Make(1 << 24);
    QVERIFY(link_.Reply(kSlot, SetupPage::kVideoAudio, WM_SETUP_AUDIO_GET, "ALLOW_MIC=1;"));
    auto* mic = Control<MCheckBox>(Page::kMic);
    QVERIFY(mic->Check());
    QTest::mouseClick(mic, Qt::LeftButton);
    // Unlike the video settings, the microphone setting is sent on the click itself, not at Save.
    QCOMPARE(link_.Lines(), (std::vector<std::string>{"AUDIO SET ALLOW_MIC=0;"}));
    QVERIFY(!mic->Check());
    QTest::mouseClick(mic, Qt::LeftButton);
    QCOMPARE(link_.Lines().back(), std::string("AUDIO SET ALLOW_MIC=1;"));
    QVERIFY(mic->Check());
    // A request that did not go out leaves the check as it was.
    link_.result = 0;
    QTest::mouseClick(mic, Qt::LeftButton);
    QVERIFY(mic->Check());
    QCOMPARE(boxes_.shown.size(), 1);
    // Save sends the video section only.
    link_.result = 1;
    // The AUDIO SET sends above are not repeated by Save.
    QVERIFY(SavedVideo().startsWith("RES="));
  }

  void modelVariants_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("osd");
    QTest::addColumn<QStringList>("headings");
    QTest::newRow("plain") << kPlainModel << true << QStringList{"Video Setup", "OSD Setup", "Audio Setup"};
    // Bits 24 and 25 hide the OSD controls and heading and show the microphone instead.
    QTest::newRow("2^24") << (1 << 24) << false << QStringList{"Video Setup", "Audio Setup"};
    QTest::newRow("2^25") << (1 << 25) << false << QStringList{"Video Setup", "Audio Setup"};
    // Bit 26 keeps the OSD controls and drops the audio heading.
    QTest::newRow("2^26") << (1 << 26) << true << QStringList{"Video Setup", "OSD Setup"};
  }
  void modelVariants() {
    QFETCH(int, model);
    QFETCH(bool, osd);
    QFETCH(QStringList, headings);
    Make(model);
    for (int id : {Page::kOsdName, Page::kName, Page::kOsdTime, Page::kTimezone, Page::kColor}) {
      QCOMPARE(page_->findChild<QWidget*>(QString::number(id))->isVisible(), osd);
    }
    QCOMPARE(Control<MCheckBox>(Page::kMic)->isVisible(), !osd);
    // The width and height fields stay hidden and disabled on every model; their values only
    // travel in the VAR text.
    QVERIFY(!Control<MEdit>(Page::kWidth)->isVisible() && !Control<MEdit>(Page::kWidth)->isEnabled());
    QVERIFY(!Control<MEdit>(Page::kHeight)->isVisible() && !Control<MEdit>(Page::kHeight)->isEnabled());
    QStringList drawn;
    // Headings are painted text, not widgets, so the page reports what it drew.
    for (const auto& t : page_->PaintedTexts()) {
      if (t.heading) drawn << t.text;
    }
    QCOMPARE(drawn, headings);
  }

  // Every visible control and text inside the page, none over another, and
  // every caption whole at its designed size, in both languages.
  void layoutFits_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("language");
    for (int model : {kPlainModel, 1 << 24, 1 << 26}) {
      for (Language language : {Language::kKorean, Language::kEnglish}) {
        // Row names combine the model number and the language, for example 16777216 ko.
        const QByteArray name = QByteArray::number(model) + (language == Language::kKorean ? " ko" : " en");
        QTest::newRow(name.constData()) << model << int(language);
      }
    }
  }
  void layoutFits() {
    QFETCH(int, model);
    QFETCH(int, language);
    SetLanguage(static_cast<Language>(language));
    Make(model);
    struct Item {
      QString name;
      QRect rect;
    };
    std::vector<Item> items;
    for (QWidget* w : page_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      items.push_back({w->objectName(), w->geometry()});
      if (auto* box = qobject_cast<MCheckBox*>(w)) {
        // Each check box label must fit in its width minus 15 pixels, measured with the plain font
        // it is drawn in.
        QVERIFY2(fit::TextWidth(skin::PlainFont(), box->Label()) <= box->width() - 15, qPrintable(box->Label()));
      }
    }
    for (const auto& t : page_->PaintedTexts()) {
      const QFont font = t.heading ? skin::BoldFont() : skin::PlainFont();
      // Painted texts get rectangles from their measured width and the font height, bold for
      // headings, so they take part in the overlap check.
      items.push_back({t.text, QRect(t.at, QSize(fit::TextWidth(font, t.text), QFontMetrics(font).height()))});
    }
    const QRect page(QPoint(0, 0), kSetupPageSize);
    // Every pair of items is compared once, i against each later j.
    for (std::size_t i = 0; i < items.size(); ++i) {
      QVERIFY2(page.contains(items[i].rect), qPrintable(items[i].name));
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        QVERIFY2(!items[i].rect.intersects(items[j].rect),
                 qPrintable(items[i].name + " over " + items[j].name));
      }
    }
    // The open lists stay on the page.
    for (int id : {Page::kResolution, Page::kCodec, Page::kTimezone, Page::kColor}) {
      MComboBox* box = Combo(id);
      if (!box->isVisible()) continue;
      // A list's open height added to its top must not pass the page's bottom edge.
      QVERIFY(box->y() + box->OpenHeight() <= page.height());
    }
  }

  void controlF3OpensAdvancedSetup() {
    Make(kPlainModel);
    int openedSlot = -1;
    bool sawGet = false;
    QTimer poll;
    // The dialog is modal, so keyClick below does not return until it closes; this timer runs
    // inside the dialog's event loop, records what it sees and presses Escape.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<MPopupAdvanceSetup*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      openedSlot = dialog->slot();
      sawGet = link_.Lines() == std::vector<std::string>{"ADVANCE GET"};
      poll.stop();
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start(10);
    // If the dialog is never found, this closes any modal window after 20 seconds so the test
    // fails instead of hanging.
    QTimer::singleShot(20000, &poll, [&] {
      poll.stop();
      if (auto* w = QApplication::activeModalWidget()) w->close();
    });
    QTest::keyClick(page_.get(), Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(openedSlot, kSlot);
    QVERIFY(sawGet);
    // Escape sent nothing further, and the dialog's replies are no longer
    // routed.
    QCOMPARE(link_.Lines(), std::vector<std::string>{"ADVANCE GET"});
    // Closing the dialog removes its registration for the advance page on this slot.
    QVERIFY(link_.Target(kSlot, SetupPage::kAdvance) == nullptr);
    // F3 alone opens nothing.
    QTest::keyClick(page_.get(), Qt::Key_F3);
    // Only the one ADVANCE GET is recorded; F3 without Control sends nothing.
    QCOMPARE(link_.requests.size(), std::size_t(1));
  }

  void unregistersWhenDestroyed() {
    Make(kPlainModel);
    QVERIFY(link_.Target(kSlot, SetupPage::kVideoAudio) != nullptr);
    page_.reset();
    // Destroying the page clears its video and audio registration, so later replies for the slot
    // reach nothing.
    QVERIFY(link_.Target(kSlot, SetupPage::kVideoAudio) == nullptr);
  }
};

QTEST_MAIN(SetupVideoTest)
#include "SetupVideoTest.moc"

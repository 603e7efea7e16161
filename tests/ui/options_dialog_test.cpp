// The Options box and the settings file: cards and offsets checked at OK by
// the command line's rules (the box over it naming every line refused in the
// dialog's words, the first selected), the offset field that follows the
// camera data, the keys (mnemonics, Tab out of the cards field, Return for
// OK, Escape), and the options kept from one start to the next: read back
// exactly, edited by hand, every fault named, saved with only what was
// changed (two dialogs at once), or not saved, with the reason.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "scratch_settings.h"
#include "scripted_boxes.h"
#include "ui/converter_dialog.h"
#include "ui/options_dialog.h"
#include "ui/options_file.h"

Q_DECLARE_METATYPE(DialogOptions)

// Readable options in failed comparisons.
namespace QTest {
template <>
inline char* toString(const DialogOptions& options) {
  return qstrdup(QString("{cameraData %1, utcOffset \"%2\", cards {\"%3\"}, update %4, 8-bit %5}")
                     .arg(options.cameraData)
                     .arg(options.utcOffset, options.cards.join("\", \""))
                     .arg(options.update)
                     .arg(options.eightBit)
                     .toUtf8()
                     .constData());
}
}  // namespace QTest

namespace {

template <typename Widget>
Widget* Child(const QWidget& box, const char* name) {
  auto* widget = box.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no widget %s", name);
  return widget;
}

// Every option on, and cards with every character that an INI file may
// take as special.
DialogOptions Everything() {
  return {true,
          "+01:00",
          {"TELESCOP=150/750 Newtonian", "OBJECT=M 31's core; the core", "COMMENT=a, \"b\" \\ = c"},
          true,
          true};
}

const QString kCameraWrites =
    "is written from each photo's camera data while \"Camera data from each photo\" is checked";

// Runs `answer` on the Options box once it is up, modal, as a person does;
// the box must be closed by then.
void WhenOptionsBoxIsUp(std::function<void(OptionsDialog&)> answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* box = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->deleteLater();
    answer(*box);
    if (box->isVisible()) box->reject();  // the test fails, but does not hang
  });
  timer->start(10);
}

enum class Closer { kOk, kReturn, kCancel, kEscape };

// A small tmpfs for the settings file, mounted for the test when it runs as
// root: made read-only, or filled up.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& where) : where_(where) {
    if (::geteuid() != 0 || !QDir().mkpath(where)) return;
    mounted_ = ::mount("tmpfs", path(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_ && ::umount2(path(), 0) != 0) ::umount2(path(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool makeReadOnly() const {
    return ::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }
  /// True once a file takes all the room there is.
  bool fill() const {
    QFile filler(where_ + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1000; ++i) {
      if (filler.write(block) != block.size()) return true;
    }
    return false;
  }

 private:
  const char* path() const {
    encoded_ = QFile::encodeName(where_);
    return encoded_.constData();
  }
  QString where_;
  mutable QByteArray encoded_;
  bool mounted_ = false;
};

}  // namespace

Q_DECLARE_METATYPE(Closer)

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(settings_.use()); }
  void init() { ScratchSettings::clear(); }

  // OK checks the offset (with camera data only) and every card that is
  // not a blank line, by the command line's rules: the box closes with
  // what passes; for the first that does not, a box over the Options box
  // names the line (counting blank lines, as the field shows them) or the
  // offset and says why in orvane-convert's words, while the Options box
  // stays with that line or the offset selected.
  void cardsAndOffset_data() {
    QTest::addColumn<bool>("cameraData");
    QTest::addColumn<QString>("utcOffset");
    QTest::addColumn<QString>("cards");     // the field's text
    QTest::addColumn<QString>("refused");   // the box's text; empty when OK closes
    QTest::addColumn<QString>("selected");  // the offset's or the line's text
    const QString none;
    QTest::newRow("nothing") << false << none << none << none << none;
    QTest::newRow("camera data, offset, cards, blank lines")
        << true << "+01:00"
        << "TELESCOP=150/750 Newtonian\n\n  \nOBJECT=M 31's core\nCOMMENT=one\ncomment=two\n"
        << none << none;
    QTest::newRow("quoted value of 68 characters")
        << false << none << "OBJECT='" + QString(68, 'x') + "'" << none << none;
    QTest::newRow("offset without camera data is not used") << false << "+1"
                                                            << "OBJECT=M 31" << none << none;
    QTest::newRow("camera's key without camera data")
        << false << none << "EXPTIME=30" << none << none;
    QTest::newRow("offset not written as one")
        << true << "+1"
        << "OBJECT=M 31"
        << "Camera clock's offset \"+1\": not an offset from UTC; write it +HH:MM or -HH:MM (hours "
           "00 to 23, minutes 00 to 59), +00:00 for a camera set to UTC"
        << "+1";
    QTest::newRow("offset of 24 hours, before a bad card")
        << true << "+24:00"
        << "NAXIS=3"
        << "Camera clock's offset \"+24:00\": not an offset from "
           "UTC; write it +HH:MM or -HH:MM (hours 00 to 23, minutes 00 to 59), +00:00 for a camera "
           "set to UTC\nLine 1: \"NAXIS=3\": NAXIS is written into every FITS file by Orvane "
           "itself"
        << "+24:00";
    QTest::newRow("no equals sign") << false << none << "OBJECT M 31"
                                    << "Line 1: \"OBJECT M 31\": a card is written KEY=VALUE"
                                    << "OBJECT M 31";
    QTest::newRow("long key after blank lines, then a line without =")
        << false << none << "\nOBJECT=M 31\n\nTELESCOPES=x\nalso bad"
        << "Line 4: \"TELESCOPES=x\": the key TELESCOPES has more than 8 characters\n"
           "Line 5: \"also bad\": a card is written KEY=VALUE"
        << "TELESCOPES=x";
    QTest::newRow("key the program writes") << false << none << "OBJECT=M 31\nNAXIS=3"
                                            << "Line 2: \"NAXIS=3\": NAXIS is written into "
                                               "every FITS file by Orvane itself"
                                            << "NAXIS=3";
    QTest::newRow("camera's key with camera data, in the check box's words")
        << true << none << "EXPTIME=30"
        << "Line 1: \"EXPTIME=30\": EXPTIME " + kCameraWrites << "EXPTIME=30";
    QTest::newRow("camera's key in lower case, with blanks")
        << true << none << "  isospeed = 1600"
        << "Line 1: \"isospeed = 1600\": ISOSPEED " + kCameraWrites << "  isospeed = 1600";
    QTest::newRow("camera's key given twice without camera data")
        << false << none << "EXPTIME=30\nexptime=60"
        << "Line 2: \"exptime=60\": the key EXPTIME is given twice"
        << "exptime=60";
    QTest::newRow("every line refused named, the first selected")
        << true << none << "OBJECT=a\nNAXIS=3\nobject=b\nCOMMENT=fine\nEXPTIME=1\nNAXIS=4"
        << "Line 2: \"NAXIS=3\": NAXIS is written into every FITS file by Orvane itself\n"
           "Line 3: \"object=b\": the key OBJECT is given twice\n"
           "Line 5: \"EXPTIME=1\": EXPTIME " +
               kCameraWrites +
               "\n"
               "Line 6: \"NAXIS=4\": NAXIS is written into every FITS file by Orvane itself"
        << "NAXIS=3";
    QTest::newRow("key given twice") << false << none << "OBJECT=a\nobject=b"
                                     << "Line 2: \"object=b\": the key OBJECT is given twice"
                                     << "object=b";
    QTest::newRow("quote counting twice")
        << false << none << "OBJECT=" + QString(67, 'x') + "'"
        << "Line 1: \"OBJECT=" + QString(67, 'x') +
               "'\": the value has 69 characters; a FITS string holds at most 68 (a ' counts twice)"
        << "OBJECT=" + QString(67, 'x') + "'";
    QTest::newRow("not ASCII") << false << none << "OBSERVER=J\u00fcrgen"
                               << "Line 1: \"OBSERVER=J\u00fcrgen\": the value may hold only "
                                  "printable ASCII characters"
                               << "OBSERVER=J\u00fcrgen";
  }
  void cardsAndOffset() {
    QFETCH(bool, cameraData);
    QFETCH(QString, utcOffset);
    QFETCH(QString, cards);
    QFETCH(QString, refused);
    QFETCH(QString, selected);
    ScriptedBoxes boxes;
    QWidget owner;
    OptionsDialog box(boxes, {cameraData, utcOffset, {}, false, false}, &owner);
    Child<QPlainTextEdit>(box, "cards")->setPlainText(cards);
    box.show();
    bool openBehindTheBox = false;
    QString selectedWhenShown;
    QWidget* focusWhenShown = nullptr;
    boxes.onMessage = [&](const ScriptedBoxes::Shown&) {
      openBehindTheBox = box.isVisible();
      focusWhenShown = box.focusWidget();
      selectedWhenShown = focusWhenShown == Child<QLineEdit>(box, "utcOffset")
                              ? Child<QLineEdit>(box, "utcOffset")->selectedText()
                              : Child<QPlainTextEdit>(box, "cards")->textCursor().selectedText();
    };
    QTest::mouseClick(Child<QPushButton>(box, "okButton"), Qt::LeftButton);

    if (refused.isEmpty()) {
      QCOMPARE(boxes.messages.size(), std::size_t{0});
      QCOMPARE(box.result(), int(QDialog::Accepted));
      QVERIFY(!box.isVisible());
      QStringList lines = cards.split('\n');
      lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
      QCOMPARE(box.options().cards, lines);
      return;
    }
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QCOMPARE(boxes.messages[0].owner, &box);
    QCOMPARE(boxes.messages[0].message.caption, QString("orvane"));
    QCOMPARE(boxes.messages[0].message.text, refused);
    QVERIFY(openBehindTheBox);
    QVERIFY(box.isVisible());
    QCOMPARE(selectedWhenShown, selected);
    QCOMPARE(box.focusWidget(), focusWhenShown);
  }

  // The offset and its label are enabled with camera data only; the offset
  // typed stays while camera data is off.
  void offsetFollowsCameraData_data() {
    QTest::addColumn<bool>("cameraData");
    QTest::newRow("camera data off at first") << false;
    QTest::newRow("camera data on at first") << true;
  }
  void offsetFollowsCameraData() {
    QFETCH(bool, cameraData);
    ScriptedBoxes boxes;
    OptionsDialog box(boxes, {cameraData, "+02:00", {}, false, false});
    auto* offset = Child<QLineEdit>(box, "utcOffset");
    QLabel* label = nullptr;
    for (QLabel* each : box.findChildren<QLabel*>()) {
      if (each->buddy() == offset) label = each;
    }
    QVERIFY(label != nullptr);
    for (bool on : {cameraData, !cameraData, cameraData}) {
      QCOMPARE(offset->isEnabled(), on);
      QCOMPARE(label->isEnabled(), on);
      QCOMPARE(offset->text(), QString("+02:00"));
      QCOMPARE(box.options().cameraData, on);
      Child<QCheckBox>(box, "cameraData")->click();
    }
  }

  // Texts, mnemonics and what each one reaches: Alt+C, Alt+S and Alt+8
  // switch their check box, Alt+U and Alt+H go to their field (the offset's
  // only with camera data). The box opens with the keyboard on camera data.
  void mnemonics_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");  // object name
    QTest::addColumn<char>("key");
    QTest::addColumn<bool>("cameraData");
    QTest::newRow("camera data")
        << "&Camera data from each photo: time (UTC), exposure, ISO, camera, focal length"
        << "cameraData" << 'C' << false;
    QTest::newRow("offset") << "Camera clock's offset from &UTC:"
                            << "utcOffset" << 'U' << true;
    QTest::newRow("offset without camera data") << "Camera clock's offset from &UTC:"
                                                << "utcOffset" << 'U' << false;
    QTest::newRow("cards") << "Own &header cards, one KEY=VALUE a line:"
                           << "cards" << 'H' << false;
    QTest::newRow("update") << "&Skip photos whose FITS files are up to date"
                            << "update" << 'S' << false;
    QTest::newRow("8-bit") << "&8-bit samples (half the size; values unchanged)"
                           << "eightBit" << '8' << false;
  }
  void mnemonics() {
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(char, key);
    QFETCH(bool, cameraData);
    ScriptedBoxes boxes;
    OptionsDialog box(boxes, {cameraData, {}, {}, false, false});
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(box.windowTitle(), QString("Options"));
    // The keyboard starts on camera data: Space switches it at once.
    QCOMPARE(box.focusWidget()->objectName(), QString("cameraData"));
    auto* widget = box.findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      QCOMPARE(check->text(), text);
      // A mnemonic clicks its check box as animateClick() does, a moment later.
      QTest::keyClick(&box, key, Qt::AltModifier);
      QTRY_VERIFY(check->isChecked());
      QTest::keyClick(&box, key, Qt::AltModifier);
      QTRY_VERIFY(!check->isChecked());
    } else {
      QLabel* label = nullptr;
      for (QLabel* each : box.findChildren<QLabel*>()) {
        if (each->buddy() == widget) label = each;
      }
      QVERIFY(label != nullptr);
      QCOMPARE(label->text(), text);
      QTest::keyClick(&box, key, Qt::AltModifier);
      QCOMPARE(box.focusWidget() == widget, widget->isEnabled());
      QCOMPARE(widget->isEnabled(), target != "utcOffset" || cameraData);
    }
  }

  // The keys: Tab leaves the cards field without writing a tab into it;
  // Return presses OK (the default button) in every field and check box
  // but the cards field, where it starts a new line; Escape is Cancel.
  void keys_data() {
    QTest::addColumn<QString>("focus");  // object name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");     // -1: the box stays open
    QTest::addColumn<QString>("cards");  // the field's text afterwards
    QTest::addColumn<QString>("focusAfter");
    const QString card = "OBJECT=M 31";
    QTest::newRow("Tab in the cards field")
        << "cards" << int(Qt::Key_Tab) << -1 << card << "update";
    QTest::newRow("Shift+Tab in the cards field")
        << "cards" << int(Qt::Key_Backtab) << -1 << card << "utcOffset";
    QTest::newRow("Return in the cards field")
        << "cards" << int(Qt::Key_Return) << -1 << card + "\n"
        << "cards";
    QTest::newRow("Return in the offset field")
        << "utcOffset" << int(Qt::Key_Return) << int(QDialog::Accepted) << card << "";
    QTest::newRow("Enter in the offset field")
        << "utcOffset" << int(Qt::Key_Enter) << int(QDialog::Accepted) << card << "";
    QTest::newRow("Return on camera data")
        << "cameraData" << int(Qt::Key_Return) << int(QDialog::Accepted) << card << "";
    QTest::newRow("Return on 8-bit")
        << "eightBit" << int(Qt::Key_Return) << int(QDialog::Accepted) << card << "";
    QTest::newRow("Escape in the cards field")
        << "cards" << int(Qt::Key_Escape) << int(QDialog::Rejected) << card << "";
    QTest::newRow("Escape on update")
        << "update" << int(Qt::Key_Escape) << int(QDialog::Rejected) << card << "";
  }
  void keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(QString, cards);
    QFETCH(QString, focusAfter);
    ScriptedBoxes boxes;
    OptionsDialog box(boxes, {true, "+01:00", {"OBJECT=M 31"}, false, false});
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    auto* start = box.findChild<QWidget*>(focus);
    start->setFocus();
    auto* field = Child<QPlainTextEdit>(box, "cards");
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(field->toPlainText(), cards);
    if (result < 0) {
      QVERIFY(box.isVisible());
      QCOMPARE(box.focusWidget()->objectName(), focusAfter);
    } else {
      QVERIFY(!box.isVisible());
      QCOMPARE(box.result(), result);
    }
    QCOMPARE(boxes.messages.size(), std::size_t{0});
  }

  // "Options..." (or Alt+O) of the dialog opens the box modal to it, with
  // the options kept; OK and Return keep what the box shows in the
  // settings file, Cancel and Escape leave the file as it was. A dialog of
  // the next start shows what was kept.
  void keptThroughTheDialog_data() {
    QTest::addColumn<bool>("altO");
    QTest::addColumn<Closer>("closer");
    QTest::newRow("click, OK") << false << Closer::kOk;
    QTest::newRow("Alt+O, Return") << true << Closer::kReturn;
    QTest::newRow("click, Cancel") << false << Closer::kCancel;
    QTest::newRow("Alt+O, Escape") << true << Closer::kEscape;
  }
  void keptThroughTheDialog() {
    QFETCH(bool, altO);
    QFETCH(Closer, closer);
    DialogOptions before;
    before.cards = QStringList{"OBSERVER=A. Person"};
    KeepOptions(before);
    const QString keptBefore = SettingsFileText();
    const bool keeps = closer == Closer::kOk || closer == Closer::kReturn;
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    DialogOptions shown;
    bool answered = false;
    bool modalToTheDialog = false;
    WhenOptionsBoxIsUp([&](OptionsDialog& options) {
      OptionsDialog* box = &options;
      answered = true;
      shown = box->options();
      modalToTheDialog = box->parentWidget() == &dialog && box->windowModality() == Qt::WindowModal;
      // What a person changes: every option.
      Child<QCheckBox>(*box, "cameraData")->click();
      Child<QLineEdit>(*box, "utcOffset")->setText("+01:00");
      Child<QPlainTextEdit>(*box, "cards")->setPlainText(Everything().cards.join('\n'));
      Child<QCheckBox>(*box, "update")->click();
      Child<QCheckBox>(*box, "eightBit")->click();
      Child<QCheckBox>(*box, "eightBit")->setFocus();
      switch (closer) {
        case Closer::kOk:
          QTest::mouseClick(Child<QPushButton>(*box, "okButton"), Qt::LeftButton);
          break;
        case Closer::kReturn:
          QTest::keyClick(box->focusWidget(), Qt::Key_Return);
          break;
        case Closer::kCancel:
          QTest::mouseClick(Child<QPushButton>(*box, "cancelButton"), Qt::LeftButton);
          break;
        case Closer::kEscape:
          QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
          break;
      }
    });
    if (altO) {
      QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    } else {
      QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    }
    QTRY_VERIFY(answered);
    QVERIFY(shown == before);
    QVERIFY(modalToTheDialog);
    QVERIFY(dialog.isVisible());
    QCOMPARE(boxes.messages.size(), std::size_t{0});
    if (keeps) {
      // Each value in the place of the one it replaces.
      QCOMPARE(SettingsFileText(), QString("[Options]\n"
                                           "bitpix=8\n"
                                           "cameraData=true\n"
                                           "update=true\n"
                                           "utcOffset=+01:00\n"
                                           "\n"
                                           "[Cards]\n"
                                           "TELESCOP=150/750 Newtonian\n"
                                           "OBJECT=M 31's core; the core\n"
                                           "COMMENT=a, \"b\" \\ = c\n"));
    } else {
      QCOMPARE(SettingsFileText(), keptBefore);
    }

    ConverterDialog next(boxes);
    next.show();
    WhenOptionsBoxIsUp([&](OptionsDialog& box) { shown = box.options(); });
    QTest::mouseClick(Child<QPushButton>(next, "optionsButton"), Qt::LeftButton);
    QVERIFY(shown == (keeps ? Everything() : before));
  }

  // What the settings file holds, read back exactly: every value whatever
  // characters it holds (';', ',', quotes, backslashes and '=' are not
  // special), as the program writes it or as a person edits it (comments,
  // blanks, CRLF, a byte-order mark, the cards of an earlier version); a
  // missing value as its default. Everything wrong is named, each with its
  // line, in the order of the lines, the header rules' refusals in the
  // dialog's words; a file that holds no settings is named as such, never
  // read as the defaults.
  void readBack_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<DialogOptions>("options");
    QTest::addColumn<QStringList>("problems");
    const QStringList none;
    QTest::newRow("no file") << QByteArray() << DialogOptions() << none;
    QTest::newRow("as the program writes it")
        << QByteArray(
               "[Options]\nbitpix=8\ncameraData=true\nupdate=true\nutcOffset=+01:00\n\n"
               "[Cards]\nTELESCOP=150/750 Newtonian\nOBJECT=M 31's core; the core\n"
               "COMMENT=a, \"b\" \\ = c\n")
        << Everything() << none;
    QTest::newRow("by hand: a ';' in a card is the card's")
        << QByteArray("[Cards]\nTELESCOP=150/750 Newtonian; OBJECT=M31\n")
        << DialogOptions{false, {}, {"TELESCOP=150/750 Newtonian; OBJECT=M31"}, false, false}
        << none;
    QTest::newRow("by hand: comments, blanks, CRLF, a byte-order mark")
        << QByteArray(
               "\xEF\xBB\xBF# kept by hand\r\n[Options]\r\n  cameraData = true \r\n"
               "; update=true\r\n\tutcOffset=-05:30\r\n\r\n[Cards]\r\n# OBJECT=M 33\r\n"
               "  OBJECT=M 31  \r\n")
        << DialogOptions{true, "-05:30", {"OBJECT=M 31"}, false, false} << none;
    QTest::newRow("an earlier version's cards")
        << QByteArray(
               "[Options]\nbitpix=16\ncards=\"TELESCOP=150/750 Newtonian\", \"OBJECT=M 31's "
               "core; the core\", \"COMMENT=a, \\\"b\\\" \\\\ = c\"\ncameraData=true\n")
        << DialogOptions{true, {}, Everything().cards, false, false} << none;
    QTest::newRow("an earlier version's cards edited with a ';'")
        << QByteArray("[Options]\ncards=\"TELESCOP=x\"; OBJECT=M31\n")
        << DialogOptions{false, {}, {"\"TELESCOP=x\"; OBJECT=M31"}, false, false}
        << QStringList{
               "Line 2: cards=\"TELESCOP=x\"; OBJECT=M31: not a list of cards in double "
               "quotes; write each card on a line of its own below [Cards]"};
    QTest::newRow("an earlier version's cards beside [Cards]")
        << QByteArray("[Options]\ncards=\"A=1\"\n[Cards]\nB=2\n")
        << DialogOptions{false, {}, {"A=1", "B=2"}, false, false}
        << QStringList{
               "Line 2: cards= is given beside the section [Cards]; keep the cards below "
               "[Cards]"};
    QTest::newRow("every fault named")
        << QByteArray(
               "[Options]\ncameraData=1\nupdate=maybe\nbitpix=12\nbitpix=8\n"
               "utcOfset=+01:00\nno equals sign here\n[Cards]\nNAXIS=3\nOBJECT=M 31\n"
               "[Option]\nupdate=true\n")
        << DialogOptions{false, {}, {"NAXIS=3", "OBJECT=M 31"}, false, false}
        << QStringList{
               "Line 2: cameraData=1: a switch is true or false",
               "Line 3: update=maybe: a switch is true or false",
               "Line 4: bitpix=12: the sample format is 8 (bytes) or 16 (unsigned 16-bit values)",
               "Line 5: bitpix is given again; line 4 gives it first, and counts",
               "Line 6: utcOfset is no option; the options are bitpix, cameraData, update and "
               "utcOffset, and the cards one a line below [Cards]",
               "Line 7: \"no equals sign here\" is neither KEY=VALUE, a [section] nor a comment",
               "Line 9: NAXIS=3: NAXIS is written into every FITS file by Orvane itself",
               "Line 11: [Option] is no section of the options; they are [Options] and [Cards]"};
    QTest::newRow("the header rules' refusals, each on its line")
        << QByteArray(
               "[Options]\ncameraData=true\nutcOffset=+1\n[Cards]\nEXPTIME=30\nOBJECT=a\n"
               "object=b\nOBSERVER=J\xC3\xBCrgen\n")
        << DialogOptions{true,
                         "+1",
                         {"EXPTIME=30", "OBJECT=a", "object=b", "OBSERVER=J\u00fcrgen"},
                         false,
                         false}
        << QStringList{
               "Line 3: utcOffset=+1: not an offset from UTC; write it +HH:MM or -HH:MM "
               "(hours 00 to 23, minutes 00 to 59), +00:00 for a camera set to UTC",
               "Line 5: EXPTIME=30: EXPTIME " + kCameraWrites,
               "Line 7: object=b: the key OBJECT is given twice",
               "Line 8: OBSERVER=J\u00fcrgen: the value may hold only printable ASCII "
               "characters"};
    QTest::newRow("a key before any section")
        << QByteArray("update=true\n[Options]\ncameraData=true\n")
        << DialogOptions{true, {}, {}, false, false}
        << QStringList{"Line 1: update stands outside the sections [Options] and [Cards]"};
    QByteArray random(4096, 0);
    QRandomGenerator generator(33);
    for (char& byte : random) byte = char(generator.bounded(256));
    QTest::newRow("random bytes") << random << DialogOptions()
                                  << QStringList{
                                         "The file holds no settings: it is not UTF-8 text."};
    QTest::newRow("a PNG image") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                 << DialogOptions()
                                 << QStringList{
                                        "The file holds no settings: it is not UTF-8 text."};
    QTest::newRow("text with NUL bytes")
        << QByteArray("[Options]\nupdate=true\n\0\0\0\n", 26) << DialogOptions()
        << QStringList{
               "The file holds no settings: it is not text (line 3 holds a control character)."};
    QTest::newRow("larger than 1 MB")
        << QByteArray("[Options]\nupdate=true\n") + QByteArray(1024 * 1024, '#') << DialogOptions()
        << QStringList{"The file holds no settings: it is larger than 1 MB."};
  }
  void readBack() {
    QFETCH(QByteArray, file);
    QFETCH(DialogOptions, options);
    QFETCH(QStringList, problems);
    if (!file.isEmpty()) QVERIFY(WriteSettingsFile(file));
    const KeptOptions kept = ReadOptionsFile(OptionsFilePath());
    QCOMPARE(kept.options, options);
    QCOMPARE(KeptOptionsProblems(kept), problems);
    // Written by the program, every option reads back the same.
    ScratchSettings::clear();
    KeepOptions(Everything());
    const KeptOptions again = ReadOptionsFile(OptionsFilePath());
    QCOMPARE(again.options, Everything());
    QCOMPARE(KeptOptionsProblems(again), QStringList());
  }

  // A settings file that cannot be read (a folder in its place) is named
  // with the system's reason.
  void unreadableFile() {
    QVERIFY(QDir().mkpath(OptionsFilePath()));
    const QStringList problems = KeptOptionsProblems(ReadOptionsFile(OptionsFilePath()));
    QVERIFY(QDir().rmdir(OptionsFilePath()));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].startsWith("The file cannot be read: ") && problems[0].size() > 26,
             qPrintable(problems[0]));
  }

  // A save writes the options asked for over the file as it is: each value
  // in the place of its first line (later ones dropped) or at the end of
  // [Options], the cards in place of the card lines of [Cards]; every other
  // line stays as it stands, unless asked to comment out the lines that are
  // no settings. A file that holds no settings is replaced by one with every
  // option.
  void savedOverTheFile_data() {
    QTest::addColumn<QByteArray>("before");  // empty: no file
    QTest::addColumn<DialogOptions>("options");
    QTest::addColumn<unsigned>("which");
    QTest::addColumn<bool>("commentOut");
    QTest::addColumn<QString>("after");
    DialogOptions camera;
    camera.cameraData = true;
    DialogOptions cards;
    cards.cards = QStringList{"OBJECT=M 42", "COMMENT=a; b"};
    QTest::newRow("no file, one option")
        << QByteArray() << camera << kCameraDataKey << false << "[Options]\ncameraData=true\n";
    QTest::newRow("no file, the cards")
        << QByteArray() << cards << kCardsKey << false << "[Cards]\nOBJECT=M 42\nCOMMENT=a; b\n";
    QTest::newRow("in place; comments and the rest stay; a later line of a key goes")
        << QByteArray(
               "# mine\n[Options]\nbitpix=16\nupdate=true\nbitpix=8\n\n[Cards]\n"
               "# OBJECT=M 33\nOBJECT=M 31\n\n[Later]\nx=y\n")
        << DialogOptions{true, {}, cards.cards, false, false}
        << (kBitpixKey | kCardsKey | kCameraDataKey) << false
        << "# mine\n[Options]\nbitpix=16\nupdate=true\ncameraData=true\n\n[Cards]\n"
           "# OBJECT=M 33\nOBJECT=M 42\nCOMMENT=a; b\n\n[Later]\nx=y\n";
    QTest::newRow("options not asked for are left as they stand")
        << QByteArray("[Options]\nupdate=maybe\nutcOffset=+01:00\n[Cards]\nA=1\n") << camera
        << kCameraDataKey << false
        << "[Options]\nupdate=maybe\nutcOffset=+01:00\ncameraData=true\n[Cards]\nA=1\n";
    QTest::newRow("lines that are no settings commented out")
        << QByteArray(
               "junk\n[Options]\nutcOfset=+01:00\nupdate=true\nhello\n[Option]\n"
               "update=false\n")
        << DialogOptions() << 0u << true
        << "# junk\n[Options]\n# utcOfset=+01:00\nupdate=true\n# hello\n# [Option]\n"
           "# update=false\n";
    QTest::newRow("no cards left: [Cards] goes")
        << QByteArray("[Options]\nupdate=true\n\n[Cards]\nA=1\n") << DialogOptions() << kCardsKey
        << false << "[Options]\nupdate=true\n";
    QTest::newRow("an earlier version's cards go below [Cards]")
        << QByteArray("[Options]\ncards=\"A=1\"\nupdate=true\n")
        << DialogOptions{false, {}, {"A=1", "B=2"}, false, false} << kCardsKey << false
        << "[Options]\nupdate=true\n\n[Cards]\nA=1\nB=2\n";
    QTest::newRow("[Options] made above [Cards]")
        << QByteArray("[Cards]\nA=1\n") << DialogOptions{false, {}, {"A=1"}, true, false}
        << kUpdateKey << false << "[Options]\nupdate=true\n\n[Cards]\nA=1\n";
    QTest::newRow("a file of no settings replaced with every option")
        << QByteArray("\x89PNG\r\n\x1a\n", 8) << DialogOptions{false, {}, {}, true, false}
        << kUpdateKey << false
        << "[Options]\nbitpix=16\ncameraData=false\nupdate=true\nutcOffset=\n";
  }
  void savedOverTheFile() {
    QFETCH(QByteArray, before);
    QFETCH(DialogOptions, options);
    QFETCH(unsigned, which);
    QFETCH(bool, commentOut);
    QFETCH(QString, after);
    if (!before.isEmpty()) QVERIFY(WriteSettingsFile(before));
    QCOMPARE(SaveOptionsFile(OptionsFilePath(), options, which, commentOut), QString());
    QCOMPARE(SettingsFileText(), after);
    QVERIFY(!QFile::exists(OptionsFilePath() + ".lock"));
  }

  // Two dialogs open at once: OK in each writes only what was changed in its
  // Options box, over the file as the other left it, so neither wipes the
  // other's options; a dialog started next reads both. OK without a change
  // writes nothing.
  void twoDialogsAtOnce() {
    const QByteArray start = "# by hand\n[Options]\nbitpix=16\n\n[Cards]\nOBJECT=M 31\n";
    QVERIFY(WriteSettingsFile(start));
    ScriptedBoxes boxes;
    ConverterDialog first(boxes);
    ConverterDialog second(boxes);
    first.show();
    second.show();
    WhenOptionsBoxIsUp([](OptionsDialog& box) { box.accept(); });
    QTest::mouseClick(Child<QPushButton>(second, "optionsButton"), Qt::LeftButton);
    QCOMPARE(SettingsFileText(), QString::fromUtf8(start));
    WhenOptionsBoxIsUp([](OptionsDialog& box) {
      Child<QPlainTextEdit>(box, "cards")->setPlainText("OBJECT=M 31\nTELESCOP=Newtonian");
      box.accept();
    });
    QTest::mouseClick(Child<QPushButton>(first, "optionsButton"), Qt::LeftButton);
    WhenOptionsBoxIsUp([](OptionsDialog& box) {
      Child<QCheckBox>(box, "update")->click();
      Child<QCheckBox>(box, "eightBit")->click();
      box.accept();
    });
    QTest::mouseClick(Child<QPushButton>(second, "optionsButton"), Qt::LeftButton);
    QCOMPARE(SettingsFileText(), QString("# by hand\n[Options]\nbitpix=8\nupdate=true\n\n[Cards]\n"
                                         "OBJECT=M 31\nTELESCOP=Newtonian\n"));
    QCOMPARE(boxes.messages.size(), std::size_t{0});
    DialogOptions shown;
    ConverterDialog next(boxes);
    next.show();
    WhenOptionsBoxIsUp([&](OptionsDialog& box) { shown = box.options(); });
    QTest::mouseClick(Child<QPushButton>(next, "optionsButton"), Qt::LeftButton);
    QCOMPARE(shown, (DialogOptions{false, {}, {"OBJECT=M 31", "TELESCOP=Newtonian"}, true, true}));
  }

  // Options kept with faults: OK of the dialog names them all and converts
  // nothing; OK of the Options box, even without a change, writes the
  // options that were named as they show, and comments out the lines that
  // are no settings, so that the next start reads the file without a fault.
  void okMendsWhatWasNamed() {
    QVERIFY(WriteSettingsFile(QByteArray("[Options]\nupdate=maybe\nutcOfset=+01:00\nbitpix=8\n")));
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    WhenOptionsBoxIsUp([](OptionsDialog& box) { box.accept(); });
    QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    QCOMPARE(SettingsFileText(), QString("[Options]\nupdate=false\n# utcOfset=+01:00\nbitpix=8\n"));
    QCOMPARE(KeptOptionsProblems(ReadOptionsFile(OptionsFilePath())), QStringList());
    QCOMPARE(boxes.messages.size(), std::size_t{0});
  }

  // A refusal that names a card of 3000 characters: the real box over the
  // Options box keeps itself and its OK button on the screen and shows the
  // whole card, broken across lines.
  void longCardRefusedOnTheScreen() {
    const QString card = "OBJECT=" + QString(3000, 'x');
    QString offScreen = "no box came";
    QString text;
    struct : Boxes {
      std::function<void(MessageBox&)> look;
      bool showMessage(QWidget* owner, const BoxMessage& message) override {
        QTimer::singleShot(0, [this] {
          if (auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget())) {
            look(*box);
            box->accept();
          }
        });
        return Boxes::showMessage(owner, message);
      }
    } boxes;
    boxes.look = [&](MessageBox& box) {
      offScreen = BoxOffScreen(box);
      text = BoxText(box, "text");
    };
    OptionsDialog options(boxes, {false, {}, {card}, false, false});
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QVERIFY(options.frameGeometry().width() <= options.screen()->availableGeometry().width());
    QTest::mouseClick(Child<QPushButton>(options, "okButton"), Qt::LeftButton);
    QCOMPARE(offScreen, QString());
    QCOMPARE(text, "Line 1: \"" + card +
                       "\": the value has 3000 characters; a FITS string holds at most 68 (a ' "
                       "counts twice)");
    QVERIFY(options.isVisible());
  }

  // Options that cannot be saved: a box names the file and why, in the
  // system's words (the folder in the way, the file a folder, a folder that
  // may not be written, a full disk), and the options hold until the program
  // ends (the box shows them again); the next OK tries the same keys again.
  void optionsThatCannotBeKept_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // "@" stands for the scratch folder
    QTest::newRow("the folder below a file") << "below a file"
                                             << "@/blocker/orvane: Not a directory";
    QTest::newRow("a folder in the file's place")
        << "folder"
        << "@/orvane/orvane.ini: file to open is a directory";
    QTest::newRow("a read-only folder") << "read-only"
                                        << "@/orvane/orvane.ini: ";
    QTest::newRow("a full disk") << "full"
                                 << "@/orvane/orvane.ini: No space left on device";
  }
  void optionsThatCannotBeKept() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    QString root = scratch.path();
    std::unique_ptr<SmallDisk> disk;
    if (fault == "below a file") {
      QFile blocker(scratch.filePath("blocker"));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
      root = scratch.filePath("blocker");
    } else if (fault == "folder") {
      QVERIFY(QDir().mkpath(scratch.filePath("orvane/orvane.ini")));
    } else {
      disk = std::make_unique<SmallDisk>(scratch.filePath("disk"));
      if (!disk->mounted()) QSKIP("needs root to mount a small file system");
      root = scratch.filePath("disk");
      reason.replace("@", "@/disk");
      QVERIFY(QDir().mkpath(root + "/orvane"));
      if (fault == "read-only") {
        QVERIFY(disk->makeReadOnly());
        reason += "Read-only file system";
      } else {
        QVERIFY(disk->fill());
      }
    }
    reason.replace("@", scratch.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root);
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    WhenOptionsBoxIsUp([](OptionsDialog& box) {
      Child<QCheckBox>(box, "eightBit")->click();
      box.accept();
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    bool held = false;
    WhenOptionsBoxIsUp([&](OptionsDialog& box) {
      held = box.options().eightBit;
      box.accept();
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    QVERIFY(settings_.use());  // for the next
    QVERIFY(held);
    QCOMPARE(boxes.messages.size(), std::size_t{2});  // the second OK tried again
    QCOMPARE(boxes.messages[0].owner, &dialog);
    QCOMPARE(boxes.messages[0].message.text, "The options could not be saved in " + root +
                                                 "/orvane/orvane.ini:\n\n" + reason +
                                                 "\n\nThey hold until the program ends.");
  }

 private:
  ScratchSettings settings_;
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"

// The Options box and the settings file: cards and offsets checked at OK by
// the command line's rules (the box over it naming the line, the line
// selected), the offset field that follows the camera data, the keys
// (mnemonics, Tab out of the cards field, Return for OK, Escape), and the
// options kept from one start to the next, read back, edited by hand or not
// kept at all.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "scratch_settings.h"
#include "scripted_boxes.h"
#include "ui/converter_dialog.h"
#include "ui/options_dialog.h"

Q_DECLARE_METATYPE(DialogOptions)

namespace {

template <typename Widget>
Widget* Child(const QWidget& box, const char* name) {
  auto* widget = box.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no widget %s", name);
  return widget;
}

QString SettingsFileText() {
  QFile file(OptionsFile().fileName());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

DialogOptions Everything() {
  return {true,
          "+01:00",
          {"TELESCOP=150/750 Newtonian", "OBJECT=M 31's core", "COMMENT=a, \"b\""},
          true,
          true};
}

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
           "set to UTC"
        << "+24:00";
    QTest::newRow("no equals sign") << false << none << "OBJECT M 31"
                                    << "Line 1: \"OBJECT M 31\": a card is written KEY=VALUE"
                                    << "OBJECT M 31";
    QTest::newRow("long key after blank lines")
        << false << none << "\nOBJECT=M 31\n\nTELESCOPES=x\nalso bad"
        << "Line 4: \"TELESCOPES=x\": the key TELESCOPES has more than 8 characters"
        << "TELESCOPES=x";
    QTest::newRow("key the program writes") << false << none << "OBJECT=M 31\nNAXIS=3"
                                            << "Line 2: \"NAXIS=3\": NAXIS is written by "
                                               "orvane-convert itself"
                                            << "NAXIS=3";
    QTest::newRow("camera's key with camera data")
        << true << none << "EXPTIME=30"
        << "Line 1: \"EXPTIME=30\": EXPTIME is written by --camera-data"
        << "EXPTIME=30";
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
  // only with camera data).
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
      QCOMPARE(
          SettingsFileText(),
          QString("[Options]\nbitpix=8\ncameraData=true\ncards=\"TELESCOP=150/750 Newtonian\", "
                  "\"OBJECT=M 31's core\", \"COMMENT=a, \\\"b\\\"\"\nupdate=true\n"
                  "utcOffset=+01:00\n"));
    } else {
      QCOMPARE(SettingsFileText(), keptBefore);
    }

    ConverterDialog next(boxes);
    next.show();
    WhenOptionsBoxIsUp([&](OptionsDialog& box) { shown = box.options(); });
    QTest::mouseClick(Child<QPushButton>(next, "optionsButton"), Qt::LeftButton);
    QVERIFY(shown == (keeps ? Everything() : before));
  }

  // What the settings file holds, written by the program or by hand, read
  // back: every value; a missing one as its default; one that is none of
  // its kind as its default, named with why (OK of the dialog then refuses
  // to convert). Cards are not checked here but at OK.
  void readBack_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<DialogOptions>("options");
    QTest::addColumn<QString>("problem");
    DialogOptions camera;
    camera.cameraData = true;
    camera.utcOffset = "-05:30";
    DialogOptions cards;
    cards.cards = QStringList{"OBJECT=M 31"};
    QTest::newRow("no file") << "" << DialogOptions() << "";
    QTest::newRow("by hand: camera data, an offset")
        << "[Options]\ncameraData=true\nutcOffset=-05:30\n"
        << camera << "";
    QTest::newRow("by hand: one card without quotes, a blank one")
        << "[Options]\ncards=OBJECT=M 31, \" \"\nbitpix=16\n"
        << cards << "";
    QTest::newRow("by hand: a bad card is read as it is")
        << "[Options]\ncards=NAXIS=3\n"
        << DialogOptions{false, {}, {"NAXIS=3"}, false, false} << "";
    QTest::newRow("switch neither true nor false")
        << "[Options]\ncameraData=1\nutcOffset=-05:30\nupdate=maybe\n"
        << DialogOptions{false, "-05:30", {}, false, false}
        << "cameraData=1: a switch is true or false";
    QTest::newRow("sample format neither 8 nor 16")
        << "[Options]\nbitpix=12\nupdate=true\n"
        << DialogOptions{false, {}, {}, true, false}
        << "bitpix=12: the sample format is 8 (bytes) or 16 (unsigned 16-bit values)";
  }
  void readBack() {
    QFETCH(QString, file);
    QFETCH(DialogOptions, options);
    QFETCH(QString, problem);
    if (!file.isEmpty()) QVERIFY(WriteSettingsFile(file));
    OptionsFile settings;
    QString found;
    QVERIFY(ReadOptions(settings, &found) == options);
    QCOMPARE(found, problem);
    // Written by the program, they read back the same.
    WriteOptions(settings, Everything());
    settings.sync();
    OptionsFile again;
    QVERIFY(ReadOptions(again, &found) == Everything());
  }

  // A settings file that cannot be written (its folder lies below a file):
  // a box says so, and the options hold until the program ends (the box
  // shows them again).
  void optionsThatCannotBeKept() {
    QTemporaryDir scratch;
    QFile blocker(scratch.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.filePath("blocker"));
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    WhenOptionsBoxIsUp([](OptionsDialog& box) {
      Child<QCheckBox>(box, "eightBit")->click();
      box.accept();
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    bool held = false;
    WhenOptionsBoxIsUp([&](OptionsDialog& box) { held = box.options().eightBit; });
    QTest::mouseClick(Child<QPushButton>(dialog, "optionsButton"), Qt::LeftButton);
    QVERIFY(settings_.use());  // for the next
    QVERIFY(held);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QCOMPARE(boxes.messages[0].owner, &dialog);
    QCOMPARE(boxes.messages[0].message.text, "The options could not be saved in " +
                                                 scratch.filePath("blocker/orvane/orvane.ini") +
                                                 ". They hold until the program ends.");
  }

 private:
  ScratchSettings settings_;
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"

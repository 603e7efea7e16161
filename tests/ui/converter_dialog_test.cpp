// The conversion dialog before a run: its widgets, sizes, tab order and
// keys; Browse with a scripted file-open box and the fields it fills in; OK
// refused before anything is written (no image, a prefix or a FITS path that
// cannot be used, options kept that do not pass the rules); the About,
// Copyrights and help boxes and the window menu.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include "platform/files.h"
#include "scratch_settings.h"
#include "scripted_boxes.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "ui/converter_dialog.h"
#include "ui/dialog_units.h"
#include "ui/options_dialog.h"
#include "ui/resources.h"
#include "ui/small_windows.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// Dialog units of a font, worked out here on their own: a quarter of the
// average width of the 52 Latin letters across, an eighth of the font's
// height down, each value rounded half up.
QRect Pixels(const QFont& font, const QRect& units) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double across = ((letters / 26 + 1) / 2) / 4.0;
  const double down = metrics.height() / 8.0;
  auto round = [](double value) { return int(std::floor(value + 0.5)); };
  return QRect(round(units.x() * across), round(units.y() * down), round(units.width() * across),
               round(units.height() * down));
}

QLineEdit* Edit(const QDialog& dialog, const char* name) {
  return dialog.findChild<QLineEdit*>(name);
}

QPushButton* Button(const QDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(name);
}

QStringList Fields(const QDialog& dialog) {
  return {Edit(dialog, "jpegFile")->text(), Edit(dialog, "fitsPath")->text(),
          Edit(dialog, "prefix")->text()};
}

// Replaces the three fields' texts key by key, as a person types them.
void TypeFields(const QDialog& dialog, const QStringList& texts) {
  const char* names[] = {"jpegFile", "fitsPath", "prefix"};
  for (int i = 0; i < 3; ++i) {
    QLineEdit* edit = Edit(dialog, names[i]);
    edit->clear();
    QTest::keyClicks(edit, texts[i]);
  }
}

// The static texts of a window, from top to bottom.
QStringList TextsTopToBottom(const QWidget& window) {
  QList<QLabel*> labels = window.findChildren<QLabel*>();
  labels.erase(std::remove_if(labels.begin(), labels.end(),
                              [](QLabel* label) { return label->text().isEmpty(); }),
               labels.end());
  std::stable_sort(labels.begin(), labels.end(),
                   [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
  QStringList texts;
  for (QLabel* label : labels) texts << label->text();
  return texts;
}

// The box's text for an image file or an output folder that cannot be used.
QString UnusableText(const QString& image, const QString& folder) {
  return "Please check the image file and the output folder.\n\nImage file: " + image +
         "\nOutput folder: " + folder +
         "\n\nThe image file must exist and be readable, and the output folder must be a place "
         "where new folders can be made.";
}

enum class Opener { kButtonA, kButtonC, kWindowMenu };
enum class Closer { kOk, kEscape, kCloseButton };

}  // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Closer)

class ConverterDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(settings_.use()); }
  void init() {
    savedDir_ = QDir::currentPath();
    ScratchSettings::clear();
  }
  void cleanup() { QDir::setCurrent(savedDir_); }

  // The widgets where the layout puts them, in dialog units of the font.
  void widgets_data() {
    QTest::addColumn<QString>("name");  // a label's text, or the widget's name
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("dialogUnits");
    QTest::newRow("OK") << "okButton"
                        << "OK" << QRect(75, 133, 50, 14);
    QTest::newRow("Cancel") << "cancelButton"
                            << "Cancel" << QRect(149, 132, 50, 14);
    QTest::newRow("image label") << ""
                                 << "First JPEG  Image To Process:" << QRect(19, 16, 134, 8);
    QTest::newRow("image field") << "jpegFile"
                                 << "" << QRect(19, 26, 179, 17);
    QTest::newRow("FITS label") << ""
                                << "FITS LRGB Files Path:" << QRect(21, 54, 134, 8);
    QTest::newRow("FITS field") << "fitsPath"
                                << "" << QRect(20, 63, 180, 17);
    QTest::newRow("Browse") << "browseButton"
                            << "Browse..." << QRect(205, 25, 47, 14);
    QTest::newRow("Options") << "optionsButton"
                             << "&Options..." << QRect(205, 64, 47, 14);
    QTest::newRow("prefix field") << "prefix"
                                  << "" << QRect(19, 100, 180, 17);
    QTest::newRow("prefix label") << ""
                                  << "FITS Files Prefix:" << QRect(22, 91, 89, 8);
    QTest::newRow("A") << "aboutButton"
                       << "A" << QRect(243, 104, 19, 14);
    QTest::newRow("C") << "copyrightsButton"
                       << "C" << QRect(243, 123, 19, 14);
  }
  void widgets() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, dialogUnits);
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    QWidget* widget = nullptr;
    if (name.isEmpty()) {
      for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == text) widget = label;
      }
      QVERIFY(widget != nullptr);
      QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
      QVERIFY(static_cast<QLabel*>(widget)->wordWrap());
    } else {
      widget = dialog.findChild<QWidget*>(name);
      QVERIFY(widget != nullptr);
      if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), text);  // every field starts empty
        QVERIFY(edit->hasFrame());
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
      }
      QVERIFY((widget->focusPolicy() & Qt::TabFocus) != 0);
    }
    QCOMPARE(widget->geometry(), Pixels(dialog.font(), dialogUnits));
  }

  // The window: its caption, size, frame and icon; the focus on OK, the
  // default button, and Tab in the order of the layout.
  void window() {
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    QCOMPARE(dialog.windowTitle(), QString("Orvane V 1.0"));
    const QRect size = Pixels(dialog.font(), QRect(0, 0, 278, 161));
    QCOMPARE(dialog.minimumSize(), size.size());
    QCOMPARE(dialog.maximumSize(), size.size());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint);  // only the hints named here
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog.windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(dialog.windowIcon().availableSizes().contains(QSize(32, 32)));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), Button(dialog, "okButton"));
    QVERIFY(Button(dialog, "okButton")->isDefault());
    QStringList order;
    QWidget* widget = dialog.focusWidget();
    do {
      if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == &dialog) {
        order << widget->objectName();
      }
      widget = widget->nextInFocusChain();
    } while (widget != dialog.focusWidget());
    QCOMPARE(order, QStringList({"okButton", "cancelButton", "jpegFile", "fitsPath", "browseButton",
                                 "optionsButton", "prefix", "aboutButton", "copyrightsButton"}));
  }

  // Browse fills in the picked file's bare name, ./FITS and F_, whatever was
  // typed before; a cancelled box changes nothing. The picked file's folder
  // becomes the working directory, and OK converts it while the image field
  // holds what the pick put there; once the field names another file, OK
  // converts that file's folder.
  void browse_data() {
    QTest::addColumn<QStringList>("picks");  // relative to the scratch folder; "" cancels
    QTest::addColumn<QStringList>("typedBeforeTheLast");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("folder");            // "@" stands for the scratch folder
    QTest::addColumn<QString>("workingDirectory");  // relative to the scratch folder; "" unchanged
    const QStringList none;
    QTest::newRow("first pick") << QStringList({"sky/M31/IMG_0001.jpg"})
                                << QStringList({"typed.jpg", "/somewhere/FITS", "P_"})
                                << QStringList({"IMG_0001.jpg", "./FITS", "F_"}) << "@/sky/M31/"
                                << "sky/M31";
    QTest::newRow("second pick resets path and prefix")
        << QStringList({"sky/M31/IMG_0001.jpg", "B/second.JPG"})
        << QStringList({"IMG_0001.jpg", "/elsewhere", "X_"})
        << QStringList({"second.JPG", "./FITS", "F_"}) << "@/B/"
        << "B";
    QTest::newRow("cancelled pick keeps what was typed")
        << QStringList({"sky/M31/IMG_0001.jpg", ""}) << QStringList({"other.jpg", "out", ""})
        << QStringList({"other.jpg", "out", ""}) << "./"
        << "sky/M31";
    QTest::newRow("another photo typed after the pick")
        << QStringList({"sky/M31/IMG_0001.jpg", ""})
        << QStringList({"../../B/second.JPG", "./FITS", "F_"})
        << QStringList({"../../B/second.JPG", "./FITS", "F_"}) << "../../B/"
        << "sky/M31";
    QTest::newRow("pick left as it was, path and prefix edited")
        << QStringList({"sky/M31/IMG_0001.jpg", ""}) << QStringList({"IMG_0001.jpg", "out", "X_"})
        << QStringList({"IMG_0001.jpg", "out", "X_"}) << "@/sky/M31/"
        << "sky/M31";
    QTest::newRow("cancelled before any pick")
        << QStringList({""}) << none << QStringList({"", "", ""}) << "./"
        << "";
  }
  void browse() {
    QFETCH(QStringList, picks);
    QFETCH(QStringList, typedBeforeTheLast);
    QFETCH(QStringList, fields);
    QFETCH(QString, folder);
    QFETCH(QString, workingDirectory);
    ScratchFolder scratch;
    for (const char* photo : {"sky/M31/IMG_0001.jpg", "B/second.JPG"}) {
      scratch.WriteJpeg(photo, MakeStarField(8, 8, 2, 1));
    }
    ScriptedBoxes boxes;
    for (const QString& pick : picks) {
      boxes.picks.push_back(pick.isEmpty() ? QString()
                                           : QString::fromStdString(scratch / pick.toStdString()));
    }
    ConverterDialog dialog(boxes);
    dialog.show();
    for (int i = 0; i < picks.size(); ++i) {
      if (i == picks.size() - 1 && !typedBeforeTheLast.isEmpty())
        TypeFields(dialog, typedBeforeTheLast);
      QTest::mouseClick(Button(dialog, "browseButton"), Qt::LeftButton);
    }
    QCOMPARE(boxes.pickOwners, std::vector<QWidget*>(picks.size(), &dialog));
    QCOMPARE(Fields(dialog), fields);
    QCOMPARE(QString::fromStdString(dialog.jpegFolder()),
             folder.replace("@", QString::fromStdString(scratch.path())));
    const QString expectedDirectory =
        workingDirectory.isEmpty()
            ? savedDir_
            : QString::fromStdString(scratch / workingDirectory.toStdString());
    QCOMPARE(QDir::currentPath(), expectedDirectory);
    QCOMPARE(boxes.messages.size(), std::size_t{0});
  }

  // The folder OK converts: that of the last pick, with its separator; or,
  // without a pick, the folder part of the typed image field.
  void foldersToConvert_data() {
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("path");  // picked, or typed into the image field
    QTest::addColumn<std::string>("folder");
    QTest::newRow("pick") << true << "/media/sky/M31/IMG_0001.jpg"
                          << std::string("/media/sky/M31/");
    QTest::newRow("pick in the file-system root") << true << "/IMG_0001.jpg" << std::string("/");
    QTest::newRow("pick named like its folder") << true << "/a.jpg/a.jpg" << std::string("/a.jpg/");
    QTest::newRow("typed bare name") << false << "IMG_0001.jpg" << std::string("./");
    QTest::newRow("typed nothing") << false << "" << std::string("./");
    QTest::newRow("typed full path")
        << false << "/media/sky/IMG_0001.jpg" << std::string("/media/sky/");
    QTest::newRow("typed relative path") << false << "sky/IMG_0001.jpg" << std::string("sky/");
  }
  void foldersToConvert() {
    QFETCH(bool, picked);
    QFETCH(QString, path);
    QFETCH(std::string, folder);
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    if (picked) {
      boxes.picks.push_back(path);
      QTest::mouseClick(Button(dialog, "browseButton"), Qt::LeftButton);
    } else {
      TypeFields(dialog, {path, "", ""});
    }
    QCOMPARE(dialog.jpegFolder(), folder);
  }

  // The image field names no file that can be opened: one message, owned by
  // the dialog, names the field and the FITS path; nothing is made and the
  // dialog stays as it was.
  void okWithoutAnImage_data() {
    QTest::addColumn<QString>("jpegField");  // "@" stands for the scratch folder
    QTest::newRow("empty field") << "";
    QTest::newRow("bare name not there") << "IMG_0009.jpg";
    QTest::newRow("full path not there") << "@/IMG_0009.jpg";
    QTest::newRow("a folder") << "@";
  }
  void okWithoutAnImage() {
    QFETCH(QString, jpegField);
    ScratchFolder scratch;
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    jpegField.replace("@", QString::fromStdString(scratch.path()));
    ScriptedBoxes boxes;
    bool busyCursorWhenShown = true;
    boxes.onMessage = [&](const ScriptedBoxes::Shown&) {
      busyCursorWhenShown = QGuiApplication::overrideCursor() != nullptr;
    };
    ConverterDialog dialog(boxes);
    dialog.show();
    TypeFields(dialog, {jpegField, "./FITS", "F_"});
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);

    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const ScriptedBoxes::Shown& box = boxes.messages[0];
    QCOMPARE(box.owner, &dialog);
    QCOMPARE(box.message.caption, QString("orvane"));
    QVERIFY(!box.message.errorSign);
    QVERIFY(box.message.about.isEmpty());
    QCOMPARE(box.message.text, UnusableText(jpegField, "./FITS"));
    QVERIFY(!busyCursorWhenShown);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isConverting());
    QCOMPARE(Fields(dialog), QStringList({jpegField, "./FITS", "F_"}));
    QVERIFY(!orvane::platform::PathExists(scratch / "FITS"));
  }

  // OK with a photo, but with a prefix that would put the files elsewhere,
  // a FITS path where no folder can be made, or options kept in the
  // settings file that no longer pass the rules (edited by hand): one box,
  // owned by the dialog, says why; nothing is written and the dialog stays.
  void refusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QString>("fitsPath");  // "@" stands for the scratch folder
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("kept");  // the settings file; empty: none
    QTest::addColumn<QString>("text");     // "~" stands for the settings file
    QTest::addColumn<QString>("about");
    const QString fits = "./FITS";
    const QString none;
    auto kept = [](const QString& why) {
      return "The options kept in ~ cannot be used:\n\n" + why +
             "\n\nNothing was converted. Options... shows them: correct them there and press OK.";
    };
    const QByteArray noFile;
    QTest::newRow("prefix with a slash")
        << fits << "M31/F_" << noFile
        << "FITS files prefix \"M31/F_\": a prefix may not hold \"/\": it would put the FITS "
           "files into other folders"
        << none;
    QTest::newRow("prefix with a NUL byte")
        << fits << QString("F") + QChar(0) + "_" << noFile
        << QString("FITS files prefix \"F") + QChar(0) + "_\": a prefix may not hold a NUL byte"
        << none;
    QTest::newRow("FITS path that is a file")
        << "@/blocker"
        << "F_" << noFile << UnusableText("IMG_0001.jpg", "@/blocker")
        << "@/blocker/L: Not a directory";
    QTest::newRow("FITS path below a file")
        << "@/blocker/FITS"
        << "F_" << noFile << UnusableText("IMG_0001.jpg", "@/blocker/FITS")
        << "@/blocker/FITS/L: Not a directory";
    QTest::newRow("kept card refused")
        << fits << "F_" << QByteArray("[Cards]\nOBJECT=M 31\nNAXIS=3\n")
        << kept("Line 3: NAXIS=3: NAXIS is written into every FITS file by Orvane itself") << none;
    QTest::newRow("kept card of the camera's, with camera data")
        << fits << "F_" << QByteArray("[Options]\ncameraData=true\n[Cards]\nEXPTIME=30\n")
        << kept(
               "Line 4: EXPTIME=30: EXPTIME is written from each photo's camera data while "
               "\"Camera data from each photo\" is checked")
        << none;
    QTest::newRow("kept offset refused")
        << fits << "F_" << QByteArray("[Options]\ncameraData=true\nutcOffset=+1\n")
        << kept(
               "Line 3: utcOffset=+1: not an offset from UTC; write it +HH:MM or -HH:MM (hours 00 "
               "to 23, minutes 00 to 59), +00:00 for a camera set to UTC")
        << none;
    QTest::newRow("kept switch neither true nor false")
        << fits << "F_" << QByteArray("[Options]\nupdate=yes\n")
        << kept("Line 2: update=yes: a switch is true or false") << none;
    QTest::newRow("kept sample format refused")
        << fits << "F_" << QByteArray("[Options]\nbitpix=12\n")
        << kept("Line 2: bitpix=12: the sample format is 8 (bytes) or 16 (unsigned 16-bit values)")
        << none;
    QTest::newRow("every fault kept named")
        << fits << "F_" << QByteArray("[Options]\nupdate=yes\nbitpix=12\n[Cards]\nNAXIS=3\n")
        << kept(
               "Line 2: update=yes: a switch is true or false\n"
               "Line 3: bitpix=12: the sample format is 8 (bytes) or 16 (unsigned 16-bit values)\n"
               "Line 5: NAXIS=3: NAXIS is written into every FITS file by Orvane itself")
        << none;
    QTest::newRow("a settings file of no settings")
        << fits << "F_" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
        << kept("The file holds no settings: it is not UTF-8 text.") << none;
  }
  void refusedBeforeAnythingIsWritten() {
    QFETCH(QString, fitsPath);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, kept);
    QFETCH(QString, text);
    QFETCH(QString, about);
    ScratchFolder scratch;
    const QString root = QString::fromStdString(scratch.path());
    scratch.WriteJpeg("sky/IMG_0001.jpg", MakeStarField(8, 8, 2, 1));
    scratch.WriteText("blocker", "a file, not a folder");
    if (!kept.isEmpty()) QVERIFY(WriteSettingsFile(kept));
    ScriptedBoxes boxes;
    bool busyCursorWhenShown = true;
    boxes.onMessage = [&](const ScriptedBoxes::Shown&) {
      busyCursorWhenShown = QGuiApplication::overrideCursor() != nullptr;
    };
    ConverterDialog dialog(boxes);
    dialog.show();
    boxes.picks.push_back(QString::fromStdString(scratch / "sky/IMG_0001.jpg"));
    QTest::mouseClick(Button(dialog, "browseButton"), Qt::LeftButton);
    const QStringList fields = {"IMG_0001.jpg", fitsPath.replace("@", root), prefix};
    Edit(dialog, "fitsPath")->setText(fields[1]);
    Edit(dialog, "prefix")->setText(fields[2]);
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);

    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const ScriptedBoxes::Shown& box = boxes.messages[0];
    QCOMPARE(box.owner, &dialog);
    QCOMPARE(box.message.caption, QString("orvane"));
    QCOMPARE(box.message.text, text.replace("@", root).replace("~", OptionsFilePath()));
    QCOMPARE(box.message.about, about.replace("@", root));
    QVERIFY(!busyCursorWhenShown);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isConverting());
    QCOMPARE(Fields(dialog), fields);
    QVERIFY(!orvane::platform::PathExists(scratch / "sky/FITS"));
    QVERIFY(!orvane::platform::PathExists(scratch / "sky/M31"));
    QCOMPARE(ReadBytes(scratch / "blocker").size(), std::strlen("a file, not a folder"));
  }

  // The box about options kept with a card of 3000 characters, as the real
  // Boxes show it: on the screen with its OK button, the whole card broken
  // across lines.
  void longKeptCardOnTheScreen() {
    const QString card = "OBJECT=" + QString(3000, 'x');
    QVERIFY(WriteSettingsFile("[Cards]\n" + card + "\n"));
    ScratchFolder scratch;
    scratch.WriteJpeg("sky/IMG_0001.jpg", MakeStarField(8, 8, 2, 1));
    QString offScreen = "no box came";
    QString text;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget())) {
        offScreen = BoxOffScreen(*box);
        text = BoxText(*box, "text");
        box->accept();
      }
    });
    watcher.start(10);
    struct : Boxes {
      QString pickJpegFile(QWidget*) override { return picked; }
      QString picked;
    } boxes;
    boxes.picked = QString::fromStdString(scratch / "sky/IMG_0001.jpg");
    ConverterDialog dialog(boxes);
    dialog.show();
    QTest::mouseClick(Button(dialog, "browseButton"), Qt::LeftButton);
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
    watcher.stop();
    QCOMPARE(offScreen, QString());
    QCOMPARE(text, "The options kept in " + OptionsFilePath() +
                       " cannot be used:\n\nLine 2: " + card +
                       ": the value has 3000 characters; a FITS string holds at most 68 (a ' "
                       "counts twice)\n\nNothing was converted. Options... shows them: correct "
                       "them there and press OK.");
    QVERIFY(dialog.isVisible());
    QVERIFY(!orvane::platform::PathExists(scratch / "sky/FITS"));
  }

  // No text of the three windows is cut off: a static text, wrapped at its
  // width, fits its height; a button's caption fits the button.
  void textsFitTheirPlaces_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("dialog") << "dialog";
    QTest::newRow("About") << "About";
    QTest::newRow("Copyrights") << "Copyrights";
  }
  void textsFitTheirPlaces() {
    QFETCH(QString, window);
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    std::unique_ptr<QDialog> box;
    if (window == "About") box = std::make_unique<AboutBox>(&dialog);
    if (window == "Copyrights") box = std::make_unique<CopyrightsBox>(&dialog);
    const QWidget& shown = box ? static_cast<QWidget&>(*box) : dialog;
    for (QLabel* label : shown.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;  // the icon
      const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                             Qt::TextWordWrap, label->text());
      QVERIFY2(needed.height() <= label->height() && needed.width() <= label->width(),
               qPrintable(label->text()));
    }
    for (QPushButton* button : shown.findChildren<QPushButton*>()) {
      QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) < button->width());
      QVERIFY(button->fontMetrics().height() < button->height());
    }
  }

  // A and C open the About and Copyrights boxes, and so does the About item
  // of the window menu; each box is modal to the dialog, reads as it should
  // and closes with OK, Escape or its close button, leaving what was typed.
  void informationBoxes_data() {
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<Closer>("closer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");         // in dialog units
    QTest::addColumn<QRect>("okButton");     // in dialog units
    QTest::addColumn<QStringList>("texts");  // from top to bottom
    const QStringList about = {"Orvane V 1.0", text::kCopyrightLine, text::kCreditLine,
                               "See Copyrights for more details."};
    const QStringList copyrights = {text::kLicenceCopyright,     text::kLicenceGrant,
                                    text::kLicenceConditions12,  text::kLicenceCondition3,
                                    text::kLicenceWarrantyStart, text::kLicenceWarrantyEnd};
    QTest::newRow("A, OK") << Opener::kButtonA << Closer::kOk << "About Orvane" << QSize(235, 107)
                           << QRect(178, 7, 50, 16) << about;
    QTest::newRow("A, Escape") << Opener::kButtonA << Closer::kEscape << "About Orvane"
                               << QSize(235, 107) << QRect(178, 7, 50, 16) << about;
    QTest::newRow("window menu, close button")
        << Opener::kWindowMenu << Closer::kCloseButton << "About Orvane" << QSize(235, 107)
        << QRect(178, 7, 50, 16) << about;
    QTest::newRow("C, OK") << Opener::kButtonC << Closer::kOk << "Copyrights" << QSize(377, 163)
                           << QRect(320, 7, 50, 14) << copyrights;
    QTest::newRow("C, Escape") << Opener::kButtonC << Closer::kEscape << "Copyrights"
                               << QSize(377, 163) << QRect(320, 7, 50, 14) << copyrights;
  }
  void informationBoxes() {
    QFETCH(Opener, opener);
    QFETCH(Closer, closer);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QRect, okButton);
    QFETCH(QStringList, texts);
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    const QStringList typed = {"IMG_0007.jpg", "/data/FITS", "M42_"};
    TypeFields(dialog, typed);

    QString seenCaption;
    QSize seenSize;
    QRect okGeometry;
    QStringList seenTexts;
    bool modalToTheDialog = false;
    bool onlyOkTakesTheFocus = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box == nullptr || box == &dialog) return;
      seenCaption = box->windowTitle();
      seenSize = box->size();
      QPushButton* ok = box->findChild<QPushButton*>();
      okGeometry = ok->geometry();
      seenTexts = TextsTopToBottom(*box);
      modalToTheDialog = box->parentWidget() == &dialog && box->isModal();
      onlyOkTakesTheFocus = ok->isDefault() && box->focusWidget() == ok &&
                            box->findChildren<QPushButton*>().size() == 1;
      switch (closer) {
        case Closer::kOk:
          QTest::mouseClick(ok, Qt::LeftButton);
          break;
        case Closer::kEscape:
          QTest::keyClick(box, Qt::Key_Escape);
          break;
        case Closer::kCloseButton:
          box->close();
          break;
      }
    });
    switch (opener) {
      case Opener::kButtonA:
        QTest::mouseClick(Button(dialog, "aboutButton"), Qt::LeftButton);
        break;
      case Opener::kButtonC:
        QTest::mouseClick(Button(dialog, "copyrightsButton"), Qt::LeftButton);
        break;
      case Opener::kWindowMenu:
        dialog.findChild<QMenu*>()->actions().back()->trigger();
        break;
    }
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenSize, Pixels(dialog.font(), QRect(QPoint(0, 0), size)).size());
    QCOMPARE(okGeometry, Pixels(dialog.font(), okButton));
    QCOMPARE(seenTexts, texts);
    QVERIFY(modalToTheDialog);
    QVERIFY(onlyOkTakesTheFocus);
    QCOMPARE(Fields(dialog), typed);
    QVERIFY(dialog.isVisible());
    QCOMPARE(boxes.messages.size(), std::size_t{0});
  }

  // The window menu on a right click and on Alt+Space: moving and closing,
  // then the About item; F1 tells how to use the dialog.
  void windowMenuAndHelpKey() {
    ScriptedBoxes boxes;
    ConverterDialog dialog(boxes);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* menu = dialog.findChild<QMenu*>();
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    QCOMPARE(items, QStringList({"&Move", "&Close", "", "&About Orvane..."}));

    QTest::keyClick(&dialog, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->close();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 dialog.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&dialog, &rightClick);
    QTRY_VERIFY(menu->isVisible());
    menu->close();

    QTest::keyClick(Edit(dialog, "prefix"), Qt::Key_F1);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QCOMPARE(boxes.messages[0].owner, &dialog);
    QCOMPARE(boxes.messages[0].message.caption, QString("orvane Help"));
    QVERIFY(boxes.messages[0].message.text.contains("Browse..."));
    QVERIFY(!boxes.messages[0].message.errorSign);
    QVERIFY(dialog.isVisible());

    // Close: the dialog ends without converting.
    QSignalSpy finished(&dialog, &QDialog::finished);
    menu->actions()[1]->trigger();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

 private:
  QString savedDir_;
  ScratchSettings settings_;
};

QTEST_MAIN(ConverterDialogTest)
#include "converter_dialog_test.moc"

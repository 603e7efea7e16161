// The real boxes: a box as built for a problem of a run or for the dialog's
// own message (caption, text, the file it names, its sign, owner and width),
// the summary box's buttons, the file-open box, and the requests to end the
// program arriving as signals of the user-interface thread.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <thread>

#include "scripted_boxes.h"
#include "support/scratch_folder.h"
#include "ui/boxes.h"
#include "ui/conversion_run.h"
#include "ui/termination_signals.h"

Q_DECLARE_METATYPE(orvane::ProblemKind)

namespace {

// The width `box` needs for its caption in a title bar: the caption in a
// bold face, beside the window's icon and three buttons.
int CaptionRoom(const QWidget& box) {
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics title(bold);
  return title.horizontalAdvance(box.windowTitle()) + 8 * title.height();
}

// True when the whole of a box's text shows in its view, without scrolling.
bool WholeText(const QTextEdit& view) {
  const QSizeF text = view.document()->size();
  return text.width() <= view.viewport()->width() && text.height() <= view.viewport()->height();
}

// The number of lines the first paragraph of a box's text takes.
int LinesOfFirstParagraph(const QTextEdit& view) {
  return view.document()->firstBlock().layout()->lineCount();
}

}  // namespace

class BoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { savedDir_ = QDir::currentPath(); }
  void cleanup() { QDir::setCurrent(savedDir_); }

  // A problem's box: captioned after its kind (the program's own problems
  // with the program's name), its text as it is, the error sign exactly
  // when the problem has one, and below the text the file it is about (its
  // name, then its full path made absolute against the working directory,
  // then the detail), all as plain text; one OK button, the default,
  // application-modal over its owner; wide enough for its caption in a
  // title bar and for a usual path on one line.
  void problemBox_data() {
    QTest::addColumn<orvane::ProblemKind>("kind");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("errorSign");
    QTest::addColumn<QString>("file");  // "@" stands for the scratch folder
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("about");
    using orvane::ProblemKind;
    QTest::newRow("no file") << ProblemKind::kProgram << "orvane" << false << ""
                             << ""
                             << "orvane"
                             << "";
    QTest::newRow("full path, error sign")
        << ProblemKind::kJpegFatalError << "orvane" << true << "@/sky/IMG_0007.JPG"
        << ""
        << "JPEG Fatal Error"
        << "File: IMG_0007.JPG\nFull path: @/sky/IMG_0007.JPG";
    QTest::newRow("listed relative to the working directory")
        << ProblemKind::kJpegWarning << "orvane" << false << "./sky/../c.jpg"
        << ""
        << "JPEG Error"
        << "File: c.jpg\nFull path: @/c.jpg";
    QTest::newRow("with the detail")
        << ProblemKind::kWriteFailed << "orvane" << false << "@/d.jpg"
        << "FITS/R/R_F_d.fit: CFITSIO status 105"
        << "Fail"
        << "File: d.jpg\nFull path: @/d.jpg\n\nFITS/R/R_F_d.fit: CFITSIO status 105";
    QTest::newRow("EXIF") << ProblemKind::kExif << "orvane" << false << "@/e.jpg"
                          << ""
                          << "EXIF"
                          << "File: e.jpg\nFull path: @/e.jpg";
    QTest::newRow("markup in the name")
        << ProblemKind::kWriteFailed << "orvane" << false << "@/<i>M31&amp;.jpg"
        << ""
        << "Fail"
        << "File: <i>M31&amp;.jpg\nFull path: @/<i>M31&amp;.jpg";
    QTest::newRow("the program's own, with an error sign")
        << ProblemKind::kProgram << "orvane-test" << true << "@/f.jpg"
        << ""
        << "orvane-test"
        << "File: f.jpg\nFull path: @/f.jpg";
    QTest::newRow("caption longer than the text")
        << ProblemKind::kProgram << "The caption of this box is longer than its text" << false
        << "/media/astro/2026-03-14/M31/IMG_0007.JPG"
        << ""
        << "The caption of this box is longer than its text"
        << "File: IMG_0007.JPG\nFull path: /media/astro/2026-03-14/M31/IMG_0007.JPG";
  }
  void problemBox() {
    QFETCH(orvane::ProblemKind, kind);
    QFETCH(QString, program);
    QFETCH(bool, errorSign);
    QFETCH(QString, file);
    QFETCH(QString, detail);
    QFETCH(QString, caption);
    QFETCH(QString, about);
    ScratchFolder scratch;
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    file.replace("@", QString::fromStdString(scratch.path()));
    about.replace("@", QString::fromStdString(scratch.path()));
    const QString text = "Line one\n<b>not markup</b> & more";
    const orvane::Problem problem{file.toStdString(), kind,
                                  errorSign ? orvane::Severity::kError : orvane::Severity::kNotice,
                                  text.toStdString(), detail.toStdString()};
    const BoxMessage message = ProblemMessage(problem, program.toStdString());
    QCOMPARE(message.caption, caption);
    QCOMPARE(message.text, text);
    QCOMPARE(message.errorSign, errorSign);
    QCOMPARE(message.about, about);

    QWidget owner;
    MessageBox box(&owner, message);
    auto* textView = box.findChild<QTextEdit*>("text");
    auto* aboutView = box.findChild<QTextEdit*>("about");
    auto* icon = box.findChild<QLabel*>("icon");
    auto* ok = box.findChild<QPushButton*>("okButton");
    QCOMPARE(box.windowTitle(), caption);
    QVERIFY(textView != nullptr);
    // Shown as plain text: markup would lose its tags.
    QCOMPARE(textView->toPlainText(), text);
    QVERIFY(textView->isReadOnly());
    QCOMPARE(aboutView != nullptr, !about.isEmpty());
    if (aboutView != nullptr) QCOMPARE(aboutView->toPlainText(), about);
    QCOMPARE(icon != nullptr, errorSign);
    if (icon != nullptr) QVERIFY(!icon->pixmap().isNull());
    QCOMPARE(box.parentWidget(), &owner);
    QCOMPARE(box.windowModality(), Qt::ApplicationModal);
    QCOMPARE(box.findChildren<QPushButton*>(), QList<QPushButton*>({ok}));
    QCOMPARE(ok->text(), QString("OK"));
    QVERIFY(ok->isDefault());

    box.setWindowModality(Qt::NonModal);  // looked at, not run
    box.show();
    QVERIFY(box.width() >= CaptionRoom(box));
    if (aboutView != nullptr) {
      const QString pathLine = about.section('\n', 1, 1);
      QVERIFY(aboutView->viewport()->width() >=
              aboutView->fontMetrics().horizontalAdvance(pathLine));
      QVERIFY(WholeText(*aboutView));
    }
    QVERIFY(WholeText(*textView));
    QCOMPARE(box.focusWidget(), ok);
  }

  // The dialog's own boxes: a long text wraps rather than make the box wider
  // than half the screen or 500 pixels, and none of it is cut off.
  void longTextWraps() {
    QWidget owner;
    QString text;
    for (int i = 0; i < 12; ++i) text += "A sentence of a long help text that goes on. ";
    MessageBox box(&owner, {"orvane Help", text, false, {}});
    box.show();
    QVERIFY(box.width() <= std::max(500, CaptionRoom(box)));
    QVERIFY(WholeText(*box.findChild<QTextEdit*>("text")));
  }

  // Texts too long for the screen: a word longer than a line (a card, a
  // path of thousands of characters) is broken anywhere, a text higher than
  // the screen scrolls, and the box, placed by Qt over its owner wherever
  // that stands, keeps itself and its OK button on the screen. Shown by the
  // real Boxes, as the program shows them.
  void boxesStayOnTheScreen_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("about");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QString>("ownerAt");  // "left", "right": at that edge of the screen
    const QString card = "OBJECT=" + QString(3000, 'x');
    const QString path = "/media/astro/" + QString(3000, 'p') + "/IMG_0001.JPG";
    QString lines;
    for (int i = 1; i <= 200; ++i)
      lines += QString("Line %1: \"A%1=\": the value is empty\n").arg(i);
    QTest::newRow("refusal of a card of 3000 characters")
        << "orvane"
        << "Line 1: \"" + card +
               "\": the value has 3000 characters; a FITS string "
               "holds at most 68 (a ' counts twice)"
        << "" << false << "left";
    QTest::newRow("the same, the owner at the screen's right edge")
        << "orvane"
        << "Line 1: \"" + card + "\": the value has 3000 characters"
        << "" << false << "right";
    QTest::newRow("a path of 3000 characters below the text")
        << "JPEG Error"
        << "Premature end of JPEG file"
        << "File: IMG_0001.JPG\nFull path: " + path << false << "right";
    QTest::newRow("200 refusals, higher than the screen")
        << "orvane" << lines.trimmed() << "" << false << "left";
    QTest::newRow("200 refusals and a long path")
        << "orvane" << lines.trimmed() << "File: IMG_0001.JPG\nFull path: " + path << false
        << "left";
    QTest::newRow("summary naming a folder of 3000 characters")
        << "orvane"
        << "Converted 1 of 1 JPEG files (0 not converted), 4 FITS files written to " +
               path.section('/', 0, -2) + "/FITS"
        << "" << true << "right";
    QTest::newRow("caption of 3000 characters") << QString(3000, 'c') << "A short text"
                                                << "" << false << "left";
  }
  void boxesStayOnTheScreen() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, about);
    QFETCH(bool, summary);
    QFETCH(QString, ownerAt);
    QWidget owner;
    owner.resize(200, 100);
    const QRect screen = owner.screen()->availableGeometry();
    owner.move(ownerAt == "right" ? screen.right() - 220 : screen.left(), screen.top() + 20);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QString offScreen = "no box came";
    QString shownText;
    QString shownAbout;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      offScreen = BoxOffScreen(*box);
      shownText = BoxText(*box, "text");
      shownAbout = BoxText(*box, "about");
      QTest::keyClick(box, Qt::Key_Return);
    });
    Boxes boxes;
    boxes.showMessage(&owner, {caption, text, false, about, summary});
    QCOMPARE(offScreen, QString());
    QCOMPARE(shownText, text);
    QCOMPARE(shownAbout, about);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // The summary box: the caption and the line as given, the line whole on
  // one line; "Open Folder" and "OK", OK the default, with the keyboard,
  // and Escape's; the answer tells which was chosen.
  void summaryBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Open Folder") << "Open Folder";
    QTest::newRow("OK") << "OK";
    QTest::newRow("Return") << "Return";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close button") << "close";
  }
  void summaryBox() {
    QFETCH(QString, answer);
    const QString line =
        "Converted 41 of 42 JPEG files (1 not converted), 164 FITS files written "
        "to /data/astro/2026-03-14/M31/FITS";
    QWidget owner;
    owner.show();
    QStringList buttons;
    QString caption;
    bool okIsDefault = false;
    bool lineWhole = false;
    bool onTop = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      auto* ok = box->findChild<QPushButton*>("okButton");
      auto* openFolderButton = box->findChild<QPushButton*>("openFolderButton");
      auto* view = box->findChild<QTextEdit*>("text");
      caption = box->windowTitle();
      onTop = box->parentWidget() == &owner && box->windowModality() == Qt::ApplicationModal;
      for (QPushButton* button : box->findChildren<QPushButton*>()) buttons << button->text();
      okIsDefault = ok->isDefault() && box->focusWidget() == ok && !openFolderButton->isDefault();
      lineWhole = view->toPlainText() == line && LinesOfFirstParagraph(*view) == 1;
      if (answer == "Return" || answer == "Escape") {
        QTest::keyClick(box, answer == "Return" ? Qt::Key_Return : Qt::Key_Escape);
      } else if (answer == "close") {
        box->close();
      } else {
        (answer == "OK" ? ok : openFolderButton)->click();
      }
    });
    Boxes boxes;
    const bool openFolder = boxes.showMessage(&owner, {"orvane", line, false, {}, true});
    QCOMPARE(openFolder, answer == "Open Folder");
    QCOMPARE(caption, QString("orvane"));
    buttons.sort();
    QCOMPARE(buttons, QStringList({"OK", "Open Folder"}));
    QVERIFY(okIsDefault);
    QVERIFY(lineWhole);
    QVERIFY(onTop);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // closeBox dismisses the box that is up, as OK would.
  void closeBoxDismissesTheBoxShown() {
    QWidget owner;
    owner.show();
    Boxes boxes;
    bool wasUp = false;
    QTimer::singleShot(0, [&] {
      wasUp = qobject_cast<MessageBox*>(QApplication::activeModalWidget()) != nullptr;
      boxes.closeBox();
    });
    boxes.showMessage(&owner,
                      {"JPEG Fatal Error", "Not a JPEG file: starts with 0x89 0x50", true, {}});
    QVERIFY(wasUp);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // The real file-open box: Qt's own, for existing files, "*.jpg" in any
  // letter case, starting in the working directory; a pick gives the full
  // path.
  void filePicker() {
    ScratchFolder scratch;
    scratch.WriteText("IMG_0002.JPG", "x");
    scratch.WriteText("img_0001.jpg", "x");
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    QWidget owner;
    QStringList nameFilters;
    QString suffix;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool caseSensitive = true;
    QString directory;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      nameFilters = box->nameFilters();
      suffix = box->defaultSuffix();
      mode = box->fileMode();
      caseSensitive = (box->filter() & QDir::CaseSensitive) != 0;
      directory = box->directory().absolutePath();
      parent = box->parentWidget();
      box->selectFile("IMG_0002.JPG");
      static_cast<QDialog*>(box)->accept();
    });
    Boxes boxes;
    const QString picked = boxes.pickJpegFile(&owner);
    QCOMPARE(picked, QString::fromStdString(scratch / "IMG_0002.JPG"));
    QCOMPARE(nameFilters, QStringList({"JPEG Files (*.jpg)"}));
    QCOMPARE(suffix, QString("jpg"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QVERIFY(!caseSensitive);
    QCOMPARE(directory, QString::fromStdString(scratch.path()));
    QCOMPARE(parent, &owner);
  }

  // SIGTERM, SIGHUP and SIGINT, from any thread, arrive on the
  // user-interface thread, each time, in order; the signals' earlier
  // handling comes back when the watcher goes.
  void terminationSignals_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void terminationSignals() {
    QFETCH(int, signalNumber);
    struct sigaction before = {};
    QCOMPARE(::sigaction(signalNumber, nullptr, &before), 0);
    QList<int> received;
    bool onUserInterfaceThread = true;
    {
      TerminationSignals watcher;
      QVERIFY(watcher.isActive());
      QObject::connect(&watcher, &TerminationSignals::received, [&](int number) {
        received << number;
        onUserInterfaceThread = onUserInterfaceThread && QThread::currentThread() == qApp->thread();
      });
      std::raise(signalNumber);
      std::thread([signalNumber] { std::raise(signalNumber); }).join();
      QTRY_COMPARE(received, QList<int>({signalNumber, signalNumber}));
    }
    QVERIFY(onUserInterfaceThread);
    struct sigaction after = {};
    QCOMPARE(::sigaction(signalNumber, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
  }

 private:
  QString savedDir_;
};

QTEST_MAIN(BoxesTest)
#include "boxes_test.moc"

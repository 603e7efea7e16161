// The real boxes: a message box as built for a message (caption, text, the
// file it names, its icon, owner and width), the summary box's buttons, the
// file-open box, and the requests to end the program arriving as signals of
// the user-interface thread.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <thread>

#include "scripted_boxes.h"
#include "support/scratch_folder.h"
#include "ui/message_boxes.h"
#include "ui/termination_signals.h"

namespace {

// The label of a box that shows `text`.
QLabel* LabelShowing(const QMessageBox& box, const QString& text) {
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  return nullptr;
}

}  // namespace

class BoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { savedDir_ = QDir::currentPath(); }
  void cleanup() { QDir::setCurrent(savedDir_); }

  // A box shows the message's caption and text as they are, names the file
  // the message is about (its name, then its full path made absolute
  // against the working directory, then the detail), all as plain text, and
  // is wide enough for its caption in a title bar and a usual path.
  void messageBox_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<QString>("subject");  // "@" stands for the scratch folder
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<int>("icon");
    QTest::newRow("no file") << "orvane" << platform::MB_OK << "" << "" << "" << int(QMessageBox::NoIcon);
    QTest::newRow("full path, error") << "JPEG Fatal Error" << platform::MB_ICONERROR
                                      << "@/sky/IMG_0007.JPG" << ""
                                      << "File: IMG_0007.JPG\nFull path: @/sky/IMG_0007.JPG"
                                      << int(QMessageBox::Critical);
    QTest::newRow("listed relative to the working directory")
        << "JPEG Error" << platform::MB_OK << "./sky/../c.jpg" << ""
        << "File: c.jpg\nFull path: @/c.jpg" << int(QMessageBox::NoIcon);
    QTest::newRow("with the detail") << "Fail" << platform::MB_OK << "@/d.jpg"
                                     << "FITS/R/R_F_d.fit: CFITSIO status 105"
                                     << "File: d.jpg\nFull path: @/d.jpg\n\nFITS/R/R_F_d.fit: CFITSIO status 105"
                                     << int(QMessageBox::NoIcon);
    QTest::newRow("markup in the name") << "Fail" << platform::MB_OK << "@/<i>M31&amp;.jpg" << ""
                                        << "File: <i>M31&amp;.jpg\nFull path: @/<i>M31&amp;.jpg"
                                        << int(QMessageBox::NoIcon);
    QTest::newRow("caption longer than the text")
        << "The caption of this box is longer than its text" << platform::MB_OK
        << "/media/astro/2026-03-14/M31/IMG_0007.JPG" << ""
        << "File: IMG_0007.JPG\nFull path: /media/astro/2026-03-14/M31/IMG_0007.JPG"
        << int(QMessageBox::NoIcon);
  }
  void messageBox() {
    QFETCH(QString, caption);
    QFETCH(unsigned, type);
    QFETCH(QString, subject);
    QFETCH(QString, detail);
    QFETCH(QString, informative);
    QFETCH(int, icon);
    ScratchFolder scratch;
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    subject.replace("@", QString::fromStdString(scratch.path()));
    informative.replace("@", QString::fromStdString(scratch.path()));
    QWidget owner;
    platform::Message message;
    message.text = "Line one\n<b>not markup</b> & more";
    message.caption = caption.toStdString();
    message.type = type;
    message.subject = subject.toStdString();
    message.detail = detail.toStdString();
    std::unique_ptr<QMessageBox> box = BuildMessageBox(&owner, message);

    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->text(), QString("Line one\n<b>not markup</b> & more"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->informativeText(), informative);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->parentWidget(), &owner);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    QLabel* fileLabel = informative.isEmpty() ? nullptr : LabelShowing(*box, informative);
    if (fileLabel != nullptr) QCOMPARE(fileLabel->textFormat(), Qt::PlainText);
    QVERIFY(informative.isEmpty() || fileLabel != nullptr);

    box->setWindowModality(Qt::NonModal);  // looked at, not run
    box->show();
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    QVERIFY(box->width() >= title.horizontalAdvance(caption) + 8 * title.height());
    if (fileLabel != nullptr) {
      const QString pathLine = informative.section('\n', 1, 1);
      QVERIFY(fileLabel->width() >= fileLabel->fontMetrics().horizontalAdvance(pathLine));
    }
    box->hide();
  }

  // The summary box: the caption and the line as given, the line whole on
  // one line; "Open Folder" and "OK", OK the default and Escape's; the
  // answer tells which was chosen.
  void summaryBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Open Folder") << "Open Folder";
    QTest::newRow("OK") << "OK";
    QTest::newRow("Escape") << "";
  }
  void summaryBox() {
    QFETCH(QString, answer);
    const QString line = "Converted 41 of 42 JPEG files (1 not converted), 164 FITS files written "
                         "to /data/astro/2026-03-14/M31/FITS";
    QWidget owner;
    owner.show();
    QStringList buttons;
    QString caption;
    QString defaultButton;
    bool lineWhole = false;
    bool onTop = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      caption = box->windowTitle();
      onTop = box->parentWidget() == &owner && box->windowModality() == Qt::ApplicationModal;
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
      if (QLabel* label = LabelShowing(*box, line)) {
        lineWhole = label->width() >= label->fontMetrics().horizontalAdvance(line);
      }
      if (answer.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == answer) button->click();
      }
    });
    QtMessageBoxes boxes;
    const bool openFolder = boxes.showSummary(&owner, "orvane", line);
    QCOMPARE(openFolder, answer == "Open Folder");
    QCOMPARE(caption, QString("orvane"));
    buttons.sort();
    QCOMPARE(buttons, QStringList({"OK", "Open Folder"}));
    QCOMPARE(defaultButton, QString("OK"));
    QVERIFY(lineWhole);
    QVERIFY(onTop);
  }

  // closeBox dismisses the box that is up, as OK would.
  void closeBoxDismissesTheBoxShown() {
    QWidget owner;
    owner.show();
    QtMessageBoxes boxes;
    bool wasUp = false;
    QTimer::singleShot(0, [&] {
      wasUp = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
      boxes.closeBox();
    });
    platform::Message message;
    message.caption = "JPEG Fatal Error";
    message.text = "Not a JPEG file: starts with 0x89 0x50";
    boxes.showMessage(&owner, message);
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
    QtFilePicker picker;
    const QString picked = picker.pickJpegFile(&owner);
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

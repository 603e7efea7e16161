// The conversion dialog: Browse with a scripted file-open box, OK with a
// missing image, with folders that cannot be made and over small folders of
// JPEG files, the boxes of a run (owned by the progress window, naming their
// files, in file order, real boxes answered from the keyboard while the
// dialog runs modally), Cancel in the progress window, SIGTERM, SIGHUP and
// SIGINT during a run, no input while converting, the help key and the
// centring of the minimised icon.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include "app/converter_app.h"
#include "platform/files.h"
#include "platform_qt/dialog.h"
#include "platform_qt/message_box.h"
#include "platform_qt/strings.h"
#include "platform_qt/termination.h"
#include "scan/folder_scanner.h"
#include "scripted_boxes.h"
#include "support/fits_reader.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "ui/conversion_progress.h"
#include "ui/converter_dlg.h"
#include "ui/resources.h"

Q_DECLARE_METATYPE(std::string)

namespace {

QLineEdit* Edit(CConverterDlg& dialog, int id) {
  return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
}

// Replaces an edit's text key by key, as a person types it.
void Type(CConverterDlg& dialog, int id, const std::string& text) {
  QLineEdit* edit = Edit(dialog, id);
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

QStringList EditTexts(CConverterDlg& dialog) {
  return {Edit(dialog, IDC_JPEG_FILE)->text(), Edit(dialog, IDC_FITS_PATH)->text(),
          Edit(dialog, IDC_PREFIX)->text()};
}

QStringList Fields(const CConverterDlg& dialog) {
  return {QString::fromStdString(dialog.m_strJpegFile),
          QString::fromStdString(dialog.m_strFitsPath),
          QString::fromStdString(dialog.m_strPrefix)};
}

void Click(CConverterDlg& dialog, int id) {
  QTest::mouseClick(dialog.GetDlgItem(id), Qt::LeftButton);
}

void WriteImage(const ScratchFolder& scratch, const std::string& relative, int width, int height) {
  scratch.WriteJpeg(relative, MakeStarField(width, height, 6, static_cast<std::uint32_t>(width)));
}

// The .fit files below `root`, relative to it, sorted.
QStringList FitsFilesBelow(const std::string& root) {
  QStringList files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".fit") {
      files << QString::fromStdString(entry.path().lexically_relative(root).string());
    }
  }
  files.sort();
  return files;
}

// The four channel files of each base name, in sorted order.
QStringList ChannelFiles(const QString& prefix, const QStringList& baseNames) {
  QStringList files;
  for (const char* channel : {"B", "G", "L", "R"}) {
    for (const QString& base : baseNames) {
      files << QString("%1/%1_%2%3.fit").arg(channel, prefix, base);
    }
  }
  files.sort();
  return files;
}

// The file names of a folder's JPEG files in the order a run takes them.
QStringList ListingOrder(const std::string& folder) {
  CFolderScanner scanner;
  QStringList names;
  for (const QString& line : QString::fromStdString(scanner.ListFiles(folder)).split('\n')) {
    if (!line.isEmpty()) names << line.section('/', -1);
  }
  return names;
}

// The name of the file a box is about.
// Three files in "broken/" that are not JPEG files: each raises a box.
void WriteBrokenPhotos(const ScratchFolder& scratch) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    scratch.WriteText(std::string("broken/") + name, "not a JPEG file");
  }
}

// The data rows of a test run with one job and with several.
void AddJobRows() {
  QTest::addColumn<int>("jobs");
  QTest::newRow("one file at a time") << 1;
  QTest::newRow("three at once") << 3;
}

QString SubjectName(const platform::MessageBoxRequest& request) {
  return QString::fromStdString(request.subject).section('/', -1);
}

CConversionProgress* ProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* progress = dynamic_cast<CConversionProgress*>(widget)) {
      if (progress->isVisible()) return progress;
    }
  }
  return nullptr;
}

// How OK is reached in a conversion case.
enum class Setup {
  kPick,              // Browse picks A/IMG_0001.jpg
  kPickAndEdit,       // ... then the FITS path and the prefix are edited
  kTypedFullPath,     // no Browse: the full path of A/IMG_0001.jpg is typed
  kTypedBareName,     // no Browse: the working directory is A, the bare name typed
  kPickThenRetype,    // Browse picks in A, then the field names a file in B
};

}  // namespace

Q_DECLARE_METATYPE(Setup)

namespace {

// Turns the events of the user-interface thread until `done` holds, for at
// most five seconds.
template <typename Condition>
bool ProcessEventsUntil(Condition done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

}  // namespace

class ConverterDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    messages_ = std::make_unique<platform::QtMessageService>();
    termination_ = std::make_unique<platform::TerminationSignals>();
    QVERIFY(termination_->Active());
  }
  void cleanupTestCase() {
    termination_.reset();
    messages_.reset();
  }
  void init() { savedDir_ = QDir::currentPath(); }
  void cleanup() {
    QDir::setCurrent(savedDir_);
    app_.m_pMainWnd = nullptr;
    QCOMPARE(app_.WaitCursorCount(), 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(ProgressWindow() == nullptr);
  }

  void startsEmptyWithTheAboutItem() {
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    QCOMPARE(EditTexts(dialog), QStringList({"", "", ""}));
    QCOMPARE(dialog.m_strJpegFolder, std::string());
    const QList<QAction*> items = dialog.GetSystemMenu(false)->menu()->actions();
    QVERIFY(items.size() >= 2);
    QVERIFY(items[items.size() - 2]->isSeparator());
    QCOMPARE(items.back()->text(), QString("&About Orvane..."));
    QCOMPARE(items.back()->data().toUInt(), IDM_ABOUTBOX);
    QVERIFY(dialog.windowIcon().availableSizes().contains(QSize(16, 16)));
  }

  void browsePicksTheFirstImage() {
    ScratchFolder scratch;
    WriteImage(scratch, "sky/M31/IMG_0001.jpg", 16, 12);
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "sky/M31/IMG_0001.jpg");
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    Type(dialog, IDC_JPEG_FILE, "typed.jpg");
    Type(dialog, IDC_FITS_PATH, "/somewhere/FITS");
    Type(dialog, IDC_PREFIX, "P_");
    Click(dialog, IDC_BROWSE);

    QCOMPARE(boxes.fileBoxes.size(), std::size_t{1});
    const ScriptedBoxes::FileBoxRequest& box = boxes.fileBoxes[0];
    QCOMPARE(box.owner, static_cast<QWidget*>(&dialog));
    QCOMPARE(box.defaultExtension, std::string("jpg"));
    QCOMPARE(box.initialFileName, std::string("*.jpg"));
    QCOMPARE(box.flags, 0x1004U);
    QCOMPARE(box.filters.size(), std::size_t{1});
    QCOMPARE(box.filters[0].description, std::string("JPEG Files (*.jpg)"));
    QCOMPARE(box.filters[0].patterns, std::vector<std::string>({"*.jpg"}));

    const QStringList expected = {"IMG_0001.jpg", "./FITS", "F_"};
    QCOMPARE(Fields(dialog), expected);
    QCOMPARE(EditTexts(dialog), expected);
    QCOMPARE(dialog.m_strJpegFolder, scratch / "sky/M31/");
    QCOMPARE(QDir::currentPath(), QString::fromStdString(scratch / "sky/M31"));
  }

  void secondBrowseResetsPathAndPrefix() {
    ScratchFolder scratch;
    WriteImage(scratch, "A/first.jpg", 8, 8);
    WriteImage(scratch, "B/second.JPG", 8, 8);
    ScriptedBoxes boxes;
    boxes.picks = {scratch / "A/first.jpg", scratch / "B/second.JPG"};
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    Click(dialog, IDC_BROWSE);
    Type(dialog, IDC_FITS_PATH, "/elsewhere");
    Type(dialog, IDC_PREFIX, "X_");
    Click(dialog, IDC_BROWSE);
    QCOMPARE(EditTexts(dialog), QStringList({"second.JPG", "./FITS", "F_"}));
    QCOMPARE(dialog.m_strJpegFolder, scratch / "B/");
    QCOMPARE(QDir::currentPath(), QString::fromStdString(scratch / "B"));
  }

  void cancelledBrowseKeepsWhatWasTyped() {
    ScratchFolder scratch;
    WriteImage(scratch, "A/first.jpg", 8, 8);
    ScriptedBoxes boxes;
    boxes.picks = {scratch / "A/first.jpg", std::nullopt};
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    Click(dialog, IDC_BROWSE);
    Type(dialog, IDC_JPEG_FILE, "other.jpg");
    Type(dialog, IDC_FITS_PATH, "out");
    Type(dialog, IDC_PREFIX, "");
    Click(dialog, IDC_BROWSE);
    QCOMPARE(boxes.fileBoxes.size(), std::size_t{2});
    const QStringList typed = {"other.jpg", "out", ""};
    QCOMPARE(EditTexts(dialog), typed);
    QCOMPARE(Fields(dialog), typed);
    QCOMPARE(dialog.m_strJpegFolder, scratch / "A/");
    QCOMPARE(QDir::currentPath(), QString::fromStdString(scratch / "A"));
  }

  void folderOfAPick_data() {
    QTest::addColumn<std::string>("pathName");
    QTest::addColumn<std::string>("fileName");
    QTest::addColumn<std::string>("folder");
    QTest::newRow("nested") << std::string("/media/sky/M31/IMG_0001.jpg")
                            << std::string("IMG_0001.jpg") << std::string("/media/sky/M31/");
    QTest::newRow("file-system root") << std::string("/IMG_0001.jpg")
                                      << std::string("IMG_0001.jpg") << std::string("/");
    QTest::newRow("name also in the folder") << std::string("/a.jpg/a.jpg") << std::string("a.jpg")
                                             << std::string("/a.jpg/");
  }
  void folderOfAPick() {
    QFETCH(std::string, pathName);
    QFETCH(std::string, fileName);
    QFETCH(std::string, folder);
    QCOMPARE(JpegFolderOfPick(pathName, fileName), folder);
  }

  void folderOfATypedFile_data() {
    QTest::addColumn<std::string>("typed");
    QTest::addColumn<std::string>("folder");
    QTest::newRow("bare name") << std::string("IMG_0001.jpg") << std::string("./");
    QTest::newRow("empty") << std::string() << std::string("./");
    QTest::newRow("full path") << std::string("/media/sky/IMG_0001.jpg")
                               << std::string("/media/sky/");
    QTest::newRow("relative path") << std::string("sky/IMG_0001.jpg") << std::string("sky/");
  }
  void folderOfATypedFile() {
    QFETCH(std::string, typed);
    QFETCH(std::string, folder);
    QCOMPARE(FolderOfTypedFile(typed), folder);
  }

  // The image is not there: one message naming the field and the FITS path,
  // shown with the wait cursor off; the dialog stays as it was.
  void okWithoutAnImage_data() {
    QTest::addColumn<std::string>("jpegField");  // "@" stands for the scratch folder
    QTest::newRow("empty field") << std::string();
    QTest::newRow("bare name not there") << std::string("IMG_0009.jpg");
    QTest::newRow("full path not there") << std::string("@/IMG_0009.jpg");
    QTest::newRow("a folder") << std::string("@");
  }
  void okWithoutAnImage() {
    QFETCH(std::string, jpegField);
    ScratchFolder scratch;
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    if (!jpegField.empty() && jpegField[0] == '@') jpegField.replace(0, 1, scratch.path());
    ScriptedBoxes boxes;
    std::vector<int> waitCursorWhenShown;
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      waitCursorWhenShown.push_back(app_.WaitCursorCount());
    };
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    Type(dialog, IDC_JPEG_FILE, jpegField);
    Type(dialog, IDC_FITS_PATH, "./FITS");
    Type(dialog, IDC_PREFIX, "F_");
    Click(dialog, platform::IDOK);

    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const platform::MessageBoxRequest& box = boxes.messages[0].request;
    std::string expected;
    platform::AfxFormatString2(expected, platform::IDP_FILE_OR_FOLDER_UNUSABLE, jpegField,
                               "./FITS");
    QCOMPARE(box.text, expected);
    QCOMPARE(box.owner, static_cast<QWidget*>(&dialog));
    QCOMPARE(box.caption, std::string("orvane"));
    QCOMPARE(box.type, platform::MB_OK);
    QCOMPARE(waitCursorWhenShown, std::vector<int>({0}));
    QVERIFY(dialog.isVisible());
    QCOMPARE(EditTexts(dialog), QStringList({QString::fromStdString(jpegField), "./FITS", "F_"}));
    QVERIFY(!platform::PathExists(scratch / "FITS"));
    QVERIFY(!dialog.IsConverting());
  }

  // The channel folders cannot be made (a file stands where a folder must
  // go): the message comes while the wait cursor is on, then the conversion
  // runs all the same, its writes fail with their own boxes, and the dialog
  // closes.
  void okWhenFoldersCannotBeMade() {
    ScratchFolder scratch;
    WriteImage(scratch, "sky/IMG_0001.jpg", 12, 8);
    scratch.WriteText("blocker", "a file, not a folder");
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "sky/IMG_0001.jpg");
    std::vector<int> waitCursorWhenShown;
    std::vector<bool> ownedByTheProgressWindow;
    boxes.onMessage = [&](const platform::MessageBoxRequest& request) {
      waitCursorWhenShown.push_back(app_.WaitCursorCount());
      ownedByTheProgressWindow.push_back(request.owner != nullptr &&
                                         request.owner == ProgressWindow());
    };
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    Click(dialog, IDC_BROWSE);
    const std::string fitsPath = scratch / "blocker/FITS";
    Type(dialog, IDC_FITS_PATH, fitsPath);
    Click(dialog, platform::IDOK);

    QVERIFY(boxes.messages.size() >= 2);
    std::string expected;
    platform::AfxFormatString2(expected, platform::IDP_FILE_OR_FOLDER_UNUSABLE, "IMG_0001.jpg",
                               fitsPath);
    QCOMPARE(boxes.messages[0].request.text, expected);
    QCOMPARE(boxes.messages[0].request.owner, static_cast<QWidget*>(&dialog));
    QCOMPARE(waitCursorWhenShown.front(), 1);
    QVERIFY(!ownedByTheProgressWindow.front());
    // The failure boxes of the run: owned by the progress window, naming the
    // photograph and the output file that could not be written.
    for (std::size_t i = 1; i < boxes.messages.size(); ++i) {
      const ScriptedBoxes::ShownMessage& shown = boxes.messages[i];
      QCOMPARE(shown.request.caption, std::string("Fail"));
      QCOMPARE(shown.request.kind, platform::MessageOwner::kWindow);
      QVERIFY(ownedByTheProgressWindow[i]);
      QCOMPARE(shown.request.subject, scratch / "sky/IMG_0001.jpg");
      QVERIFY(shown.request.detail.find(fitsPath) != std::string::npos);
      QVERIFY(shown.onUserInterfaceThread);
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), platform::IDOK);
  }

  void okConvertsTheFolder_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("outputRoot");  // relative to the scratch folder
    QTest::addColumn<QString>("prefix");
    QTest::newRow("picked") << Setup::kPick << "A/FITS" << "F_";
    QTest::newRow("picked, path and prefix edited") << Setup::kPickAndEdit << "out/deep"
                                                    << "M31_";
    QTest::newRow("full path typed, no pick") << Setup::kTypedFullPath << "outA" << "P_";
    QTest::newRow("bare name typed, no pick") << Setup::kTypedBareName << "A/FITS2" << "";
    QTest::newRow("other file typed after the pick") << Setup::kPickThenRetype << "A/FITS"
                                                     << "F_";
  }
  void okConvertsTheFolder() {
    QFETCH(Setup, setup);
    QFETCH(QString, outputRoot);
    QFETCH(QString, prefix);
    ScratchFolder scratch;
    WriteImage(scratch, "A/IMG_0001.jpg", 40, 30);
    WriteImage(scratch, "A/Img_0002.JPG", 20, 10);
    scratch.WriteText("A/notes.txt", "not an image");
    WriteImage(scratch, "B/other.jpg", 8, 8);
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "A/IMG_0001.jpg");
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    app_.m_pMainWnd = &dialog;

    const std::string output = scratch / outputRoot.toStdString();
    switch (setup) {
      case Setup::kPick:
        Click(dialog, IDC_BROWSE);
        break;
      case Setup::kPickAndEdit:
        Click(dialog, IDC_BROWSE);
        Type(dialog, IDC_FITS_PATH, output);
        Type(dialog, IDC_PREFIX, prefix.toStdString());
        break;
      case Setup::kTypedFullPath:
        Type(dialog, IDC_JPEG_FILE, scratch / "A/IMG_0001.jpg");
        Type(dialog, IDC_FITS_PATH, output);
        Type(dialog, IDC_PREFIX, prefix.toStdString());
        break;
      case Setup::kTypedBareName:
        QDir::setCurrent(QString::fromStdString(scratch / "A"));
        Type(dialog, IDC_JPEG_FILE, "IMG_0001.jpg");
        Type(dialog, IDC_FITS_PATH, "FITS2");
        Type(dialog, IDC_PREFIX, "");
        break;
      case Setup::kPickThenRetype:
        Click(dialog, IDC_BROWSE);
        Type(dialog, IDC_JPEG_FILE, scratch / "B/other.jpg");
        break;
    }
    Click(dialog, platform::IDOK);

    QCOMPARE(boxes.messages.size(), std::size_t{0});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), platform::IDOK);
    QCOMPARE(FitsFilesBelow(output), ChannelFiles(prefix, {"img_0001", "img_0002"}));
    QCOMPARE(FitsFilesBelow(scratch / "B"), QStringList());
    const FitsContents first = ReadFits(output + "/L/L_" + prefix.toStdString() + "img_0001.fit");
    QVERIFY2(first.ok, first.error.c_str());
    QCOMPARE(first.axes, std::vector<long>({40, 30}));
    const FitsContents second = ReadFits(output + "/R/R_" + prefix.toStdString() + "img_0002.fit");
    QCOMPARE(second.axes, std::vector<long>({20, 10}));
  }

  // The boxes of a run, one file at a time or several at once: each is
  // owned by the progress window, names its file and comes on the
  // user-interface thread, in the order in which the run takes the files.
  void boxesComeInFileOrder_data() {
    AddJobRows();
  }
  void boxesComeInFileOrder() {
    QFETCH(int, jobs);
    ScratchFolder scratch;
    const QStringList bad = {"b1.jpg", "b2.jpg", "b3.jpg", "blocked.jpg"};
    for (const char* name : {"b1.jpg", "b2.jpg", "b3.jpg"}) {
      scratch.WriteText(std::string("run/") + name, "not a JPEG file");
    }
    for (const char* name : {"good1.jpg", "good2.jpg", "good3.jpg", "blocked.jpg"}) {
      WriteImage(scratch, std::string("run/") + name, 64, 48);
    }
    // A folder with a file in it where the red file of blocked.jpg would go.
    scratch.WriteText("FITS/R/R_F_blocked.fit/keep", "in the way");
    QVERIFY(CreateChannelFolders(scratch / "FITS"));

    ScriptedBoxes boxes;
    std::vector<bool> ownedByTheProgressWindow;
    boxes.onMessage = [&](const platform::MessageBoxRequest& request) {
      CConversionProgress* progress = ProgressWindow();
      ownedByTheProgressWindow.push_back(progress != nullptr && request.owner == progress &&
                                         request.kind == platform::MessageOwner::kWindow);
    };
    QWidget dialog;
    dialog.show();
    const ConversionSummary summary =
        RunConversion(&dialog, "F_", scratch / "FITS", scratch / "run", jobs);

    QStringList expected;
    for (const QString& name : ListingOrder(scratch / "run")) {
      if (bad.contains(name)) expected << name;
    }
    QStringList subjects;
    for (const ScriptedBoxes::ShownMessage& shown : boxes.messages) {
      subjects << SubjectName(shown.request);
      QVERIFY(shown.onUserInterfaceThread);
      QCOMPARE(shown.request.caption,
               std::string(shown.request.subject == scratch / "run/blocked.jpg"
                               ? "Fail" : "JPEG Fatal Error"));
    }
    QCOMPARE(subjects, expected);
    QCOMPARE(ownedByTheProgressWindow, std::vector<bool>(expected.size(), true));
    QCOMPARE(summary.converted, 3);
    QCOMPARE(summary.failed, 4);
  }

  // Two photos whose names differ only in letter case would write the same
  // four files: the first in name order is converted, and one box, naming
  // both, says why the other is not. The same with one job and several.
  void samePhotoNameInTwoCasesConvertsTheFirst_data() {
    AddJobRows();
  }
  void samePhotoNameInTwoCasesConvertsTheFirst() {
    QFETCH(int, jobs);
    ScratchFolder scratch;
    WriteImage(scratch, "run/IMG_0001.JPG", 24, 16);
    WriteImage(scratch, "run/img_0001.jpg", 12, 8);
    WriteImage(scratch, "run/img_0002.jpg", 12, 8);
    QVERIFY(CreateChannelFolders(scratch / "FITS"));
    ScriptedBoxes boxes;
    QWidget dialog;
    dialog.show();
    const ConversionSummary summary =
        RunConversion(&dialog, "F_", scratch / "FITS", scratch / "run", jobs);

    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const platform::MessageBoxRequest& box = boxes.messages[0].request;
    QCOMPARE(SubjectName(box), QString("img_0001.jpg"));
    QVERIFY2(box.text.find("IMG_0001.JPG") != std::string::npos, box.text.c_str());
    QVERIFY2(box.text.find("img_0001.jpg is not converted") != std::string::npos, box.text.c_str());
    QCOMPARE(summary.converted, 2);
    QCOMPARE(summary.sameOutput, 1);
    QCOMPARE(FitsFilesBelow(scratch / "FITS"), ChannelFiles("F_", {"img_0001", "img_0002"}));
    // The files of F_img_0001 are those of IMG_0001.JPG, the first in name order.
    QCOMPARE(ReadFits(scratch / "FITS/R/R_F_img_0001.fit").axes, std::vector<long>({24, 16}));
  }

  // The real program's way: the dialog runs modally, the boxes are real, and
  // each is answered with Return sent to its window as the window system
  // sends keys. A box that Qt holds behind a modal window never gets the key.
  void realBoxesTakeTheKeyboardWhileTheDialogRunsModally() {
    ScratchFolder scratch;
    WriteImage(scratch, "run/IMG_0001.jpg", 40, 30);
    scratch.WriteText("run/b.jpg", "a PNG file, say");
    // Cut in its image data, as a transfer that broke off leaves it: a
    // warning, and the file is converted all the same.
    WriteImage(scratch, "run/c.jpg", 400, 300);
    std::vector<unsigned char> cut = ReadBytes(scratch / "run/c.jpg");
    cut.resize(cut.size() * 3 / 5);
    scratch.WriteFile("run/c.jpg", cut);
    const platform::FileDialogHook savedFiles = platform::SetFileDialogHook(
        [&](const platform::CFileDialog&, std::string& picked) {
          picked = scratch / "run/IMG_0001.jpg";
          return platform::IDOK;
        });

    struct SeenBox {
      QPointer<QMessageBox> box;
      QString caption;
      QString informative;
      bool ownedByTheProgressWindow = false;
      Qt::WindowModality modality = Qt::NonModal;
      QElapsedTimer since;
      bool forced = false;  // closed by the watchdog: the key did nothing
    };
    std::vector<SeenBox> seen;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      for (SeenBox& box : seen) {
        if (box.box && box.box->isVisible() && !box.forced && box.since.elapsed() > 3000) {
          box.forced = true;  // let the run go on; the test fails below
          box.box->accept();
        }
      }
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        if (std::any_of(seen.begin(), seen.end(), [box](const SeenBox& s) { return s.box == box; })) {
          continue;
        }
        SeenBox entry;
        entry.box = box;
        entry.caption = box->windowTitle();
        entry.informative = box->informativeText();
        entry.ownedByTheProgressWindow =
            dynamic_cast<CConversionProgress*>(box->parentWidget()) != nullptr;
        entry.modality = box->windowModality();
        entry.since.start();
        seen.push_back(entry);
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
      }
    });
    watcher.start();

    CConverterDlg dialog;
    app_.m_pMainWnd = &dialog;
    QTimer::singleShot(0, &dialog, [&] {
      Click(dialog, IDC_BROWSE);
      Click(dialog, platform::IDOK);
    });
    const int result = dialog.DoModal();
    watcher.stop();
    platform::SetFileDialogHook(savedFiles);

    QCOMPARE(result, platform::IDOK);
    QCOMPARE(seen.size(), std::size_t{2});
    std::map<QString, QString> fileOfCaption = {{"JPEG Fatal Error", "b.jpg"},
                                                {"JPEG Error", "c.jpg"}};
    for (const SeenBox& box : seen) {
      QVERIFY2(fileOfCaption.count(box.caption) == 1, qPrintable(box.caption));
      const QString file = fileOfCaption[box.caption];
      QVERIFY2(box.informative.contains("File: " + file), qPrintable(box.informative));
      QVERIFY2(box.informative.contains(QString::fromStdString(scratch / "run/") + file),
               qPrintable(box.informative));
      QVERIFY2(!box.forced, qPrintable(box.caption + " did not take the Return key"));
      QVERIFY(box.ownedByTheProgressWindow);
      QCOMPARE(box.modality, Qt::ApplicationModal);
    }
    QCOMPARE(FitsFilesBelow(scratch / "run/FITS"), ChannelFiles("F_", {"c", "img_0001"}));
  }

  // One file at a time: Cancel, chosen while the first box is up, ends the
  // run before the second file.
  void cancelStopsBeforeTheNextFile() {
    ScratchFolder scratch;
    WriteBrokenPhotos(scratch);
    ScriptedBoxes boxes;
    bool cancelled = false;
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      if (cancelled) return;
      if (CConversionProgress* progress = ProgressWindow()) {
        progress->cancelButton()->click();
        cancelled = true;
      }
    };
    QWidget dialog;
    dialog.show();
    const ConversionSummary summary =
        RunConversion(&dialog, "F_", scratch / "FITS", scratch / "broken", 1);
    QVERIFY(cancelled);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QVERIFY(summary.stopped);
    QCOMPARE(summary.failed, 1);
  }

  // Several files at once, through the dialog: Cancel lets the files under
  // way finish and starts no further one, so the files converted are the
  // first ones the run took, each with its four files; the dialog closes.
  void cancelStopsAParallelRun() {
    ScratchFolder scratch;
    const int count = 48;
    WriteImage(scratch, "many/img_0001.jpg", 320, 240);
    const std::vector<unsigned char> photo = ReadBytes(scratch / "many/img_0001.jpg");
    for (int i = 2; i <= count; ++i) {
      scratch.WriteFile(QString("many/img_%1.jpg").arg(i, 4, 10, QChar('0')).toStdString(), photo);
    }
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "many/img_0001.jpg");
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    Click(dialog, IDC_BROWSE);
    bool cancelled = false;
    // The first event the run's loop takes.
    QTimer::singleShot(0, &dialog, [&] {
      if (CConversionProgress* progress = ProgressWindow()) {
        progress->cancelButton()->click();
        cancelled = true;
      }
    });
    Click(dialog, platform::IDOK);

    QVERIFY(cancelled);
    QCOMPARE(boxes.messages.size(), std::size_t{0});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), platform::IDOK);
    const QStringList order = ListingOrder(scratch / "many");
    QCOMPARE(order.size(), count);
    const QStringList files = FitsFilesBelow(scratch / "many/FITS");
    int converted = 0;
    while (converted < count &&
           files.contains("L/L_F_" + order[converted].chopped(4) + ".fit")) {
      ++converted;
    }
    QVERIFY2(converted < count, "Cancel stopped nothing");
    QStringList taken;
    for (int i = 0; i < converted; ++i) taken << order[i].chopped(4);
    QCOMPARE(files, ChannelFiles("F_", taken));
  }

  // A request to end the program during a run: the run stops as after
  // Cancel, and the request is passed on to the handler outside the run.
  void terminationStopsTheRun_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void terminationStopsTheRun() {
    QFETCH(int, signalNumber);
    ScratchFolder scratch;
    WriteBrokenPhotos(scratch);
    int passedOn = 0;
    platform::TerminationHandler saved =
        platform::SetTerminationHandler([&](int number) { passedOn = number; });
    ScriptedBoxes boxes;
    bool stoppedWhileTheBoxWasUp = false;
    int passedOnWhileRunning = -1;
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      if (boxes.messages.size() > 1) return;
      std::raise(signalNumber);
      CConversionProgress* progress = ProgressWindow();
      stoppedWhileTheBoxWasUp =
          ProcessEventsUntil([&] { return progress != nullptr && progress->StopRequested(); });
      passedOnWhileRunning = passedOn;
    };
    QWidget dialog;
    dialog.show();
    const ConversionSummary summary =
        RunConversion(&dialog, "F_", scratch / "FITS", scratch / "broken", 1);
    platform::SetTerminationHandler(std::move(saved));

    QVERIFY(stoppedWhileTheBoxWasUp);
    QCOMPARE(passedOnWhileRunning, 0);  // not before the run is over
    QCOMPARE(passedOn, signalNumber);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QVERIFY(summary.stopped);
    QVERIFY(!platform::EventLoopsEnded());
  }

  // A request to end the program while a real box holds the run: the box
  // closes by itself, no other box comes, and the run ends.
  void terminationClosesTheBoxThatHoldsTheRun() {
    ScratchFolder scratch;
    WriteBrokenPhotos(scratch);
    int passedOn = 0;
    platform::TerminationHandler saved =
        platform::SetTerminationHandler([&](int number) { passedOn = number; });
    QList<QPointer<QMessageBox>> seen;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible() || seen.contains(box)) continue;
        seen << box;
        if (seen.size() == 1) {
          std::raise(SIGTERM);
        } else {
          box->accept();
        }
      }
    });
    watcher.start();
    QWidget dialog;
    dialog.show();
    QElapsedTimer elapsed;
    elapsed.start();
    const ConversionSummary summary =
        RunConversion(&dialog, "F_", scratch / "FITS", scratch / "broken", 1);
    watcher.stop();
    platform::SetTerminationHandler(std::move(saved));

    QCOMPARE(seen.size(), 1);
    QVERIFY(elapsed.elapsed() < 5000);
    QVERIFY(summary.stopped);
    QCOMPARE(passedOn, int(SIGTERM));
  }

  // While a conversion runs the progress window is modal to the dialog, and
  // the dialog starts nothing: no Browse, no box, no second run, no closing.
  void noInputWhileConverting() {
    ScratchFolder scratch;
    scratch.WriteText("broken/a.jpg", "not a JPEG file");
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "broken/a.jpg");
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    app_.m_pMainWnd = &dialog;
    bool converting = false;
    bool modalToTheDialog = false;
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      if (boxes.messages.size() > 1) return;
      converting = dialog.IsConverting();
      CConversionProgress* progress = ProgressWindow();
      modalToTheDialog = progress != nullptr && progress->parentWidget() == &dialog &&
                         progress->windowModality() == Qt::WindowModal;
      boxes.picks.push_back(scratch / "broken/a.jpg");
      for (int id : {IDC_BROWSE, IDC_SHOW_ABOUT, IDC_SHOW_COPYRIGHTS, int(platform::IDOK),
                     int(platform::IDCANCEL)}) {
        dialog.SendCommand(id);
      }
      dialog.SendSysCommand(IDM_ABOUTBOX);
      dialog.SendSysCommand(platform::SC_CLOSE);
      QTest::keyClick(&dialog, Qt::Key_F1);
    };
    Click(dialog, IDC_BROWSE);
    Click(dialog, platform::IDOK);

    QVERIFY(converting);
    QVERIFY(modalToTheDialog);
    QCOMPARE(boxes.fileBoxes.size(), std::size_t{1});
    QCOMPARE(boxes.modalTemplates.size(), std::size_t{0});
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QCOMPARE(dialog.result(), platform::IDOK);
    QVERIFY(!dialog.IsConverting());
  }

  void helpKeyTellsHowToUseTheDialog() {
    ScriptedBoxes boxes;
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    app_.m_pMainWnd = &dialog;
    QTest::keyClick(Edit(dialog, IDC_PREFIX), Qt::Key_F1);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const platform::MessageBoxRequest& box = boxes.messages[0].request;
    QCOMPARE(box.owner, static_cast<QWidget*>(&dialog));
    QCOMPARE(box.caption, std::string("orvane Help"));
    QVERIFY(box.text.find("Browse") != std::string::npos);
    QVERIFY(dialog.isVisible());
  }

  void minimisedIconIsCentred_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("same size") << QSize(32, 32) << QSize(32, 32) << QPoint(0, 0);
    QTest::newRow("even margins") << QSize(100, 60) << QSize(32, 32) << QPoint(34, 14);
    QTest::newRow("odd margins") << QSize(33, 35) << QSize(32, 32) << QPoint(1, 2);
    QTest::newRow("smaller client rounds toward zero") << QSize(20, 10) << QSize(32, 32)
                                                       << QPoint(-5, -10);
  }
  void minimisedIconIsCentred() {
    QFETCH(QSize, client);
    QFETCH(QSize, icon);
    QFETCH(QPoint, origin);
    QCOMPARE(IconOrigin(client, icon), origin);
  }

 private:
  CConverterApp app_;
  std::unique_ptr<platform::QtMessageService> messages_;
  std::unique_ptr<platform::TerminationSignals> termination_;
  QString savedDir_;
};

QTEST_MAIN(ConverterDialogTest)
#include "converter_dialog_test.moc"

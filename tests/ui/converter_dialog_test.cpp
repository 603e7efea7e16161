// The conversion dialog: Browse with a scripted file-open box, OK with a
// missing image, with folders that cannot be made and over small folders of
// JPEG files, Cancel in the progress window, no input while converting, the
// help key and the centring of the minimised icon.
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <filesystem>

#include "app/converter_app.h"
#include "platform/files.h"
#include "platform_qt/dialog.h"
#include "platform_qt/message_box.h"
#include "platform_qt/strings.h"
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

class ConverterDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { messages_ = std::make_unique<platform::QtMessageService>(); }
  void cleanupTestCase() { messages_.reset(); }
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
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      waitCursorWhenShown.push_back(app_.WaitCursorCount());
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
    for (std::size_t i = 1; i < boxes.messages.size(); ++i) {
      const ScriptedBoxes::ShownMessage& shown = boxes.messages[i];
      QCOMPARE(shown.request.caption, std::string("Fail"));
      QCOMPARE(shown.request.kind, platform::MessageOwner::kNone);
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

  // Files that cannot be decoded each show a box; Cancel, chosen while the
  // first box is up, ends the run before the second file, and the dialog
  // closes as after a whole run.
  void cancelStopsBeforeTheNextFile() {
    ScratchFolder scratch;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      scratch.WriteText(std::string("broken/") + name, "not a JPEG file");
    }
    ScriptedBoxes boxes;
    boxes.picks.push_back(scratch / "broken/a.jpg");
    bool cancelled = false;
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      if (cancelled) return;
      if (CConversionProgress* progress = ProgressWindow()) {
        progress->cancelButton()->click();
        cancelled = true;
      }
    };
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    Click(dialog, IDC_BROWSE);
    Click(dialog, platform::IDOK);

    QVERIFY(cancelled);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), platform::IDOK);
    QVERIFY(platform::PathExists(scratch / "broken/FITS/L"));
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
  QString savedDir_;
};

QTEST_MAIN(ConverterDialogTest)
#include "converter_dialog_test.moc"

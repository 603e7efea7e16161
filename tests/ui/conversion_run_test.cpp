// Runs of the dialog: the folder OK converts (after a pick, and after a pick
// and a typed path), the options kept in the settings file (camera data,
// cards, update, 8-bit samples), the boxes of a run (in the order of the
// files, owned by the progress window, on the user-interface thread), the
// summary box, what its line says of a run that ended early or left photos
// without DATE-OBS, and Open Folder, Cancel, and SIGTERM, SIGHUP and SIGINT
// during a run and while the dialog waits.
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "convert/folder_tree.h"
#include "convert/header_request.h"
#include "scan/jpeg_listing.h"
#include "scratch_settings.h"
#include "scripted_boxes.h"
#include "support/exif.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "ui/conversion_run.h"
#include "ui/converter_dialog.h"
#include "ui/dialog_units.h"
#include "ui/options_dialog.h"
#include "ui/small_windows.h"
#include "ui/termination_signals.h"

namespace {

orvane::ConversionOptions Jobs(int jobs) {
  orvane::ConversionOptions options;
  options.jobs = jobs;
  return options;
}

void WritePhoto(const ScratchFolder& scratch, const std::string& relative, int width, int height) {
  scratch.WriteJpeg(relative, MakeStarField(width, height, 6, static_cast<std::uint32_t>(width)));
}

// A photo cut in its image data, as a transfer that broke off leaves it: a
// warning, and the file is converted all the same.
void WriteCutPhoto(const ScratchFolder& scratch, const std::string& relative) {
  WritePhoto(scratch, relative, 400, 300);
  std::vector<unsigned char> cut = ReadBytes(scratch / relative);
  cut.resize(cut.size() * 3 / 5);
  scratch.WriteFile(relative, cut);
}

// The Cancel button of a progress window.
QPushButton* CancelButton(const ProgressWindow& progress) {
  return progress.findChild<QPushButton*>("cancelButton");
}

// A photo with the EXIF block of a camera whose clock keeps local time
// without a zone (MakeCameraExifBlock: taken 2024-03-09 22:14:05).
void WriteCameraPhoto(const ScratchFolder& scratch, const std::string& relative) {
  const SyntheticImage image = MakeStarField(24, 16, 4, 7);
  JpegEncodeOptions options;
  options.app1 = MakeCameraExifBlock().bytes;
  scratch.WriteFile(relative, EncodeJpeg(image.samples.data(), image.width, image.height,
                                         image.components, options));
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

// The four channel files of each base name, sorted.
QStringList ChannelFiles(const QString& prefix, const QStringList& baseNames) {
  QStringList files;
  for (const char* channel : {"B", "G", "L", "R"}) {
    for (const QString& base : baseNames)
      files << QString("%1/%1_%2%3.fit").arg(channel, prefix, base);
  }
  files.sort();
  return files;
}

// The file names of a folder's JPEG files in the order a run takes them.
QStringList ListingOrder(const std::string& folder) {
  QStringList names;
  for (const orvane::ListedFile& file : orvane::ListJpegFiles(folder).files) {
    names << QString::fromStdString(file.name);
  }
  return names;
}

// The name of the file a box is about ("File: NAME" below its text).
QString FileName(const BoxMessage& message) {
  const QString line = message.about.section('\n', 0, 0);
  return line.startsWith("File: ") ? line.mid(6) : QString();
}

// A folder "run/" with three files that are not JPEG files, three good
// photos and one whose red channel file cannot be written (a folder stands
// in its place below FITS/): each bad one raises one box.
const QStringList kBadFiles = {"b1.jpg", "b2.jpg", "b3.jpg", "blocked.jpg"};
void WriteMixedFolder(const ScratchFolder& scratch) {
  for (const char* name : {"b1.jpg", "b2.jpg", "b3.jpg"}) {
    scratch.WriteText(std::string("run/") + name, "not a JPEG file");
  }
  for (const char* name : {"good1.jpg", "good2.jpg", "good3.jpg", "blocked.jpg"}) {
    WritePhoto(scratch, std::string("run/") + name, 64, 48);
  }
  scratch.WriteText("run/FITS/R/R_F_blocked.fit/keep", "in the way");
}

// While it lives, what the process writes to standard error goes to a file.
class CapturedStandardError {
 public:
  explicit CapturedStandardError(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~CapturedStandardError() { Stop(); }
  /// Restores standard error and returns what was written.
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    const std::vector<unsigned char> bytes = ReadBytes(path_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// Records the URLs the desktop is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

// The dialog with scripted boxes, as the program makes it.
struct Program {
  Program() : dialog(boxes), finished(&dialog, &QDialog::finished) { dialog.show(); }

  void pick(const std::string& path) {
    boxes.picks.push_back(QString::fromStdString(path));
    QTest::mouseClick(dialog.findChild<QPushButton*>("browseButton"), Qt::LeftButton);
  }
  void type(const char* field, const std::string& text) {
    auto* edit = dialog.findChild<QLineEdit*>(field);
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  void clickOk() { QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton); }
  /// Waits for the dialog to close; false when it did not within a minute.
  bool waitForTheEnd() {
    return QTest::qWaitFor([this] { return finished.size() > 0; }, 60000);
  }

  ScriptedBoxes boxes;
  ConverterDialog dialog;
  QSignalSpy finished;
};

enum class Setup {
  kPick,              // Browse picks A/IMG_0001.jpg
  kPickAndEdit,       // ... then the FITS path and the prefix are edited
  kTypedFullPath,     // no Browse: the full path of A/IMG_0001.jpg is typed
  kTypedBareName,     // no Browse: the working directory is A, the bare name typed
  kPickThenFullPath,  // Browse picks in A, then the full path of B/other.jpg is typed
  kPickThenRelative,  // Browse picks in A, then ../B/other.jpg is typed
  kPickRetyped,       // Browse picks in A, the field is cleared and the same name typed
};

}  // namespace

Q_DECLARE_METATYPE(Setup)

class ConversionRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(settings_.use()); }
  void init() {
    savedDir_ = QDir::currentPath();
    KeepOptions({});
  }
  void cleanup() {
    QDir::setCurrent(savedDir_);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // OK converts the folder of the last pick while the image field holds
  // what the pick put there; otherwise, and without a pick, that of the
  // typed file, relative to the working directory (the picked folder after
  // Browse). The FITS path is taken as it stands, relative to the working
  // directory too, and the summary names it in full.
  void okConvertsTheRightFolder_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("outputRoot");  // relative to the scratch folder
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("converted");  // base names
    const QStringList a = {"img_0001", "img_0002"};
    const QStringList b = {"other"};
    QTest::newRow("picked") << Setup::kPick << "A/FITS"
                            << "F_" << a;
    QTest::newRow("picked, path and prefix edited") << Setup::kPickAndEdit << "out/deep"
                                                    << "M31_" << a;
    QTest::newRow("full path typed, no pick") << Setup::kTypedFullPath << "outA"
                                              << "P_" << a;
    QTest::newRow("bare name typed, no pick") << Setup::kTypedBareName << "A/FITS2"
                                              << "" << a;
    QTest::newRow("other photo's full path typed after the pick")
        << Setup::kPickThenFullPath << "A/FITS"
        << "F_" << b;
    QTest::newRow("other photo's relative path typed after the pick")
        << Setup::kPickThenRelative << "A/FITS"
        << "F_" << b;
    QTest::newRow("picked name typed again") << Setup::kPickRetyped << "A/FITS"
                                             << "F_" << a;
  }
  void okConvertsTheRightFolder() {
    QFETCH(Setup, setup);
    QFETCH(QString, outputRoot);
    QFETCH(QString, prefix);
    QFETCH(QStringList, converted);
    ScratchFolder scratch;
    WritePhoto(scratch, "A/IMG_0001.jpg", 40, 30);
    WritePhoto(scratch, "A/Img_0002.JPG", 20, 10);
    scratch.WriteText("A/notes.txt", "not an image");
    WritePhoto(scratch, "B/other.jpg", 8, 8);
    Program program;
    const std::string output = scratch / outputRoot.toStdString();
    switch (setup) {
      case Setup::kPick:
        program.pick(scratch / "A/IMG_0001.jpg");
        break;
      case Setup::kPickAndEdit:
        program.pick(scratch / "A/IMG_0001.jpg");
        program.type("fitsPath", output);
        program.type("prefix", prefix.toStdString());
        break;
      case Setup::kTypedFullPath:
        program.type("jpegFile", scratch / "A/IMG_0001.jpg");
        program.type("fitsPath", output);
        program.type("prefix", prefix.toStdString());
        break;
      case Setup::kTypedBareName:
        QDir::setCurrent(QString::fromStdString(scratch / "A"));
        program.type("jpegFile", "IMG_0001.jpg");
        program.type("fitsPath", "FITS2");
        program.type("prefix", "");
        break;
      case Setup::kPickThenFullPath:
        program.pick(scratch / "A/IMG_0001.jpg");
        program.type("jpegFile", scratch / "B/other.jpg");
        break;
      case Setup::kPickThenRelative:
        program.pick(scratch / "A/IMG_0001.jpg");
        program.type("jpegFile", "../B/other.jpg");
        break;
      case Setup::kPickRetyped:
        program.pick(scratch / "A/IMG_0001.jpg");
        program.type("jpegFile", "IMG_0001.jpg");
        break;
    }
    program.clickOk();
    QVERIFY(program.dialog.isConverting());
    QVERIFY(program.waitForTheEnd());

    QCOMPARE(program.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(program.boxes.messages.size(), std::size_t{0});
    QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
    QCOMPARE(program.boxes.summaries[0].text,
             QString("Converted %1 of %1 JPEG files (0 not converted), %2 FITS files written to ")
                     .arg(converted.size())
                     .arg(4 * converted.size()) +
                 QString::fromStdString(output));
    // Nothing else is written anywhere.
    QStringList expected;
    for (const QString& file : ChannelFiles(prefix, converted)) expected << outputRoot + "/" + file;
    expected.sort();
    QCOMPARE(FitsFilesBelow(scratch.path()), expected);
    const std::vector<long> axes =
        converted[0] == "other" ? std::vector<long>{8, 8} : std::vector<long>{40, 30};
    QCOMPARE(ReadFits(output + "/L/L_" + prefix.toStdString() + converted[0].toStdString() + ".fit")
                 .axes,
             axes);
  }

  // The summary says why a run ended early: a full disk; output that cannot
  // be written; a stop (Cancel or a signal) only when it left files
  // unconverted, not one that came while the last files were converted, all
  // of which were finished; an exception.
  void summaryEnding_data() {
    QTest::addColumn<int>("converted");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("notStarted");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<bool>("outputUnwritable");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("line");
    const QString converted6 =
        "Converted 6 of 6 JPEG files (0 not converted), 24 FITS files written to /data/FITS";
    QTest::newRow("all converted") << 6 << 0 << 0 << false << false << false << false << converted6;
    QTest::newRow("stopped, files not started")
        << 2 << 0 << 4 << true << false << false << false
        << "Converted 2 of 6 JPEG files (4 not converted), 8 FITS files written to /data/FITS; "
           "the run was stopped";
    QTest::newRow("stopped during the last files")
        << 6 << 0 << 0 << true << false << false << false << converted6;
    QTest::newRow("stopped during the last files, one failed")
        << 5 << 1 << 0 << true << false << false << false
        << "Converted 5 of 6 JPEG files (1 not converted), 20 FITS files written to /data/FITS";
    QTest::newRow("disk full")
        << 2 << 1 << 3 << false << true << false << false
        << "Converted 2 of 6 JPEG files (4 not converted), 8 FITS files written to /data/FITS; "
           "the run ended early: the disk is full";
    QTest::newRow("output that cannot be written")
        << 0 << 0 << 6 << false << false << true << false
        << "Converted 0 of 6 JPEG files (6 not converted), 0 FITS files written to /data/FITS; "
           "the run ended early: the FITS files cannot be written";
    QTest::newRow("an exception")
        << 2 << 0 << 0 << false << false << false << true
        << "Converted 2 of 6 JPEG files (4 not converted), 8 FITS files written to /data/FITS; "
           "the run ended early";
  }
  void summaryEnding() {
    QFETCH(int, converted);
    QFETCH(int, failed);
    QFETCH(int, notStarted);
    QFETCH(bool, stopped);
    QFETCH(bool, diskFull);
    QFETCH(bool, outputUnwritable);
    QFETCH(bool, interrupted);
    QFETCH(QString, line);
    orvane::ConversionSummary summary;
    summary.listed = 6;
    summary.converted = converted;
    summary.failed = failed;
    summary.notStarted = notStarted;
    summary.stopped = stopped;
    summary.diskFull = diskFull;
    summary.outputUnwritable = outputUnwritable;
    summary.interrupted = interrupted;
    summary.fitsWritten = 4 * converted;
    QCOMPARE(QString::fromStdString(RunSummaryLine(summary, "/data/FITS")), line);
  }

  // One file at a time or several at once: each message comes on the
  // user-interface thread, to the run's box owner, naming its file, in the
  // order in which the run takes the files.
  void messagesComeInFileOrder_data() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("one file at a time") << 1;
    QTest::newRow("three at once") << 3;
  }
  void messagesComeInFileOrder() {
    QFETCH(int, jobs);
    ScratchFolder scratch;
    WriteMixedFolder(scratch);
    QVERIFY(orvane::CreateChannelFolders(scratch / "run/FITS"));
    ScriptedBoxes boxes;
    QWidget owner;
    ConversionRun run({scratch / "run/", {scratch / "run/FITS", "F_"}, Jobs(jobs)}, boxes, &owner);
    QSignalSpy finished(&run, &ConversionRun::finished);
    QSignalSpy started(&run, &ConversionRun::fileStarted);
    run.start();
    QVERIFY(QTest::qWaitFor([&] { return finished.size() > 0; }, 60000));

    QStringList expected;
    for (const QString& name : ListingOrder(scratch / "run")) {
      if (kBadFiles.contains(name)) expected << name;
    }
    QStringList files;
    for (const ScriptedBoxes::Shown& shown : boxes.messages) {
      files << FileName(shown.message);
      QVERIFY(shown.onUserInterfaceThread);
      QCOMPARE(shown.owner, &owner);
      QCOMPARE(shown.message.caption,
               QString(FileName(shown.message) == "blocked.jpg" ? "Fail" : "JPEG Fatal Error"));
      QCOMPARE(shown.message.errorSign, FileName(shown.message) != "blocked.jpg");
    }
    QCOMPARE(files, expected);
    QCOMPARE(started.size(), 7);
    QCOMPARE(run.summary().converted, 3);
    QCOMPARE(run.summary().failed, 4);
    QCOMPARE(run.summary().fitsWritten, 15);
    QVERIFY(!run.summary().interrupted);
  }

  // Through the dialog: the boxes are owned by the progress window, the
  // summary box too, with the command line's summary line; Open Folder
  // opens the FITS folder, OK does not; then the dialog closes.
  void summaryAfterTheRun_data() {
    QTest::addColumn<bool>("openFolder");
    QTest::newRow("OK") << false;
    QTest::newRow("Open Folder") << true;
  }
  void summaryAfterTheRun() {
    QFETCH(bool, openFolder);
    ScratchFolder scratch;
    WriteMixedFolder(scratch);
    UrlRecorder desktop;
    Program program;
    program.boxes.openFolder = openFolder;
    QList<quintptr> owners;  // the progress window is gone by the end
    program.boxes.onMessage = [&](const ScriptedBoxes::Shown& shown) {
      auto* progress = qobject_cast<ProgressWindow*>(shown.owner);
      QVERIFY(progress != nullptr && progress->parentWidget() == &program.dialog &&
              progress->isVisible() && progress->windowModality() == Qt::WindowModal);
      owners << quintptr(shown.owner);
    };
    program.pick(scratch / "run/good1.jpg");
    program.clickOk();
    QVERIFY(program.waitForTheEnd());

    QCOMPARE(program.boxes.messages.size(), std::size_t(kBadFiles.size()));
    QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
    const ScriptedBoxes::Summary& summary = program.boxes.summaries[0];
    for (quintptr owner : owners) QCOMPARE(owner, quintptr(summary.owner));
    QCOMPARE(summary.caption, QString("orvane"));
    QCOMPARE(summary.text,
             "Converted 3 of 7 JPEG files (4 not converted), 15 FITS files written to " +
                 QString::fromStdString(scratch / "run/FITS"));
    const QList<QUrl> expected =
        openFolder
            ? QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(scratch / "run/FITS"))})
            : QList<QUrl>();
    QCOMPARE(desktop.opened, expected);
    QCOMPARE(program.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!program.dialog.isConverting());
    QVERIFY(program.dialog.findChild<ProgressWindow*>() == nullptr);
  }

  // The options kept in the settings file reach the engine as the command
  // line's reach it: the dialog writes byte for byte the files that
  // ConvertFolder writes with the options that --camera-data, --utc-offset,
  // --card and --bitpix make (the HISTORY card naming the dialog), and with
  // every option off the files of a run without options. Photos that got
  // no DATE-OBS for want of an offset are counted below the summary line.
  void runsWithOptions_data() {
    QTest::addColumn<bool>("cameraData");
    QTest::addColumn<QString>("utcOffset");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<bool>("eightBit");
    QTest::addColumn<int>("cameraPhotos");  // of a.jpg, b.jpg; c.jpg has no EXIF block
    QTest::addColumn<QString>("note");      // the summary's second paragraph
    const QStringList cards = {"TELESCOP=150/750 Newtonian", "OBJECT=M 31's core", "COMMENT=first",
                               "COMMENT=second"};
    const QString none;
    QTest::newRow("every option off") << false << none << QStringList() << false << 2 << none;
    QTest::newRow("camera data, offset, cards") << true << "+01:00" << cards << false << 2 << none;
    QTest::newRow("cards; an offset without camera data is set aside")
        << false << "+1" << cards << false << 2 << none;
    QTest::newRow("camera data without an offset")
        << true << none << QStringList() << false << 2
        << "2 photos have no DATE-OBS: the camera data gives the local time of the camera clock "
           "but not its offset from UTC. Set the camera clock's offset in Options... (+00:00 for "
           "a camera set to UTC).";
    QTest::newRow("camera data without an offset, one photo")
        << true << none << QStringList() << false << 1
        << "1 photo has no DATE-OBS: the camera data gives the local time of the camera clock "
           "but not its offset from UTC. Set the camera clock's offset in Options... (+00:00 for "
           "a camera set to UTC).";
    QTest::newRow("8-bit samples") << false << none << QStringList() << true << 2 << none;
    QTest::newRow("everything at once") << true << "-05:30" << cards << true << 2 << none;
  }
  void runsWithOptions() {
    QFETCH(bool, cameraData);
    QFETCH(QString, utcOffset);
    QFETCH(QStringList, cards);
    QFETCH(bool, eightBit);
    QFETCH(int, cameraPhotos);
    QFETCH(QString, note);
    ScratchFolder scratch;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      if (name[0] - 'a' < cameraPhotos) {
        WriteCameraPhoto(scratch, std::string("photos/") + name);
      } else {
        WritePhoto(scratch, std::string("photos/") + name, 24, 16);
      }
    }
    WritePhoto(scratch, "photos/c.jpg", 16, 12);
    KeepOptions({cameraData, utcOffset, cards, false, eightBit});
    Program program;
    program.pick(scratch / "photos/a.jpg");
    program.clickOk();
    QVERIFY(program.waitForTheEnd());
    QCOMPARE(program.boxes.messages.size(), std::size_t{0});
    QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
    QCOMPARE(program.boxes.summaries[0].text,
             "Converted 3 of 3 JPEG files (0 not converted), 12 FITS files written to " +
                 QString::fromStdString(scratch / "photos/FITS") +
                 (note.isEmpty() ? QString() : "\n\n" + note));

    orvane::HeaderRequest request;
    request.cameraData = cameraData;
    if (cameraData) request.utcOffset = utcOffset.toStdString();
    for (const QString& card : cards) request.cards.push_back(card.toStdString());
    orvane::ConversionOptions reference;
    QVERIFY(!orvane::ApplyHeaderRequest(request, "orvane " ORVANE_VERSION, reference));
    reference.format = eightBit ? orvane::SampleFormat::kBytes : orvane::SampleFormat::kUnsigned16;
    QVERIFY(orvane::ConvertFolder({scratch / "photos/", {scratch / "reference", "F_"}, reference},
                                  nullptr)
                .AllConverted());
    const QStringList files = FitsFilesBelow(scratch / "photos/FITS");
    QCOMPARE(files, ChannelFiles("F_", {"a", "b", "c"}));
    for (const QString& file : files) {
      const std::string name = file.toStdString();
      QVERIFY2(ReadBytes(scratch / ("photos/FITS/" + name)) ==
                   ReadBytes(scratch / ("reference/" + name)),
               qPrintable(file));
    }
    // What a stacking program reads in the header of a photo with camera data.
    const std::string a = scratch / "photos/FITS/R/R_F_a.fit";
    QCOMPARE(ReadFits(a).bitpix, eightBit ? 8 : 16);
    QCOMPARE(ReadFitsKey(a, "INSTRUME").found, cameraData);
    QCOMPARE(ReadFitsKey(a, "DATE-OBS").value,
             std::string(!cameraData || utcOffset.isEmpty() ? ""
                         : utcOffset == "+01:00"            ? "2024-03-09T21:14:05"
                                                            : "2024-03-10T03:44:05"));
    QCOMPARE(ReadFitsKey(a, "OBJECT").value, std::string(cards.isEmpty() ? "" : "M 31's core"));
    std::vector<std::string> history;
    for (std::string card : ReadFits(a).cards) {
      card.erase(card.find_last_not_of(' ') + 1);
      if (card.rfind("HISTORY", 0) == 0) history.push_back(card);
    }
    QCOMPARE(history, cameraData ? std::vector<std::string>{"HISTORY Converted from a.jpg by "
                                                            "orvane " ORVANE_VERSION}
                                 : std::vector<std::string>{});
  }

  // An update run, the option kept: the first run converts every photo, the
  // next only the one added since; each summary counts the photos left alone.
  void updateRunCountsThePhotosLeftAlone() {
    ScratchFolder scratch;
    WritePhoto(scratch, "night/a.jpg", 16, 12);
    WritePhoto(scratch, "night/b.jpg", 16, 12);
    DialogOptions update;
    update.update = true;
    KeepOptions(update);
    const QString where = QString::fromStdString(scratch / "night/FITS");
    const QString expected[] = {
        "Converted 2 of 2 JPEG files (0 up to date), 8 FITS files written to " + where,
        "Converted 1 of 3 JPEG files (2 up to date), 4 FITS files written to " + where,
        "Converted 0 of 3 JPEG files (3 up to date), 0 FITS files written to " + where,
    };
    for (const QString& summary : expected) {
      if (&summary == &expected[1]) WritePhoto(scratch, "night/c.jpg", 16, 12);
      Program program;
      program.pick(scratch / "night/a.jpg");
      program.clickOk();
      QVERIFY(program.waitForTheEnd());
      QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
      QCOMPARE(program.boxes.summaries[0].text, summary);
    }
    QCOMPARE(FitsFilesBelow(scratch / "night/FITS"), ChannelFiles("F_", {"a", "b", "c"}));
  }

  // One file at a time: a stop asked while the first box is up ends the run
  // before the second file.
  void stopBeforeTheNextFile() {
    ScratchFolder scratch;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      scratch.WriteText(std::string("broken/") + name, "not a JPEG file");
    }
    ScriptedBoxes boxes;
    QWidget owner;
    ConversionRun run({scratch / "broken/", {scratch / "FITS", "F_"}, Jobs(1)}, boxes, &owner);
    boxes.onMessage = [&](const ScriptedBoxes::Shown&) { run.stop(); };
    QSignalSpy finished(&run, &ConversionRun::finished);
    run.start();
    QVERIFY(QTest::qWaitFor([&] { return finished.size() > 0; }, 60000));
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    QVERIFY(run.summary().stopped);
    QCOMPARE(run.summary().failed, 1);
    QCOMPARE(run.summary().notStarted, 2);
  }

  // Cancel in the progress window: the files under way finish, no further
  // one starts, so the files converted are the first ones of the run, each
  // whole; the summary says that the run was stopped.
  void cancelInTheProgressWindow() {
    ScratchFolder scratch;
    // Large enough that the run is not over before the click, on a busy
    // machine too.
    const int count = 48;
    WritePhoto(scratch, "many/img_0001.jpg", 640, 480);
    const std::vector<unsigned char> photo = ReadBytes(scratch / "many/img_0001.jpg");
    for (int i = 2; i <= count; ++i) {
      scratch.WriteFile(QString("many/img_%1.jpg").arg(i, 4, 10, QChar('0')).toStdString(), photo);
    }
    Program program;
    program.pick(scratch / "many/img_0001.jpg");
    program.clickOk();
    auto* progress = program.dialog.findChild<ProgressWindow*>();
    QVERIFY(progress != nullptr);
    // Once the first file is done, as a person sees the window and clicks.
    auto* bar = progress->findChild<QProgressBar*>();
    QVERIFY(QTest::qWaitFor([&] { return bar->value() >= 1; }, 30000));
    QTest::mouseClick(CancelButton(*progress), Qt::LeftButton);
    QVERIFY(!CancelButton(*progress)->isEnabled());
    QVERIFY(program.waitForTheEnd());

    const QStringList order = ListingOrder(scratch / "many");
    const QStringList files = FitsFilesBelow(scratch / "many/FITS");
    int converted = 0;
    while (converted < count && files.contains("L/L_F_" + order[converted].chopped(4) + ".fit")) {
      ++converted;
    }
    QVERIFY2(converted < count, "Cancel stopped nothing");
    QStringList taken;
    for (int i = 0; i < converted; ++i) taken << order[i].chopped(4);
    QCOMPARE(files, ChannelFiles("F_", taken));
    QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
    QCOMPARE(program.boxes.summaries[0].text,
             QString("Converted %1 of %2 JPEG files (%3 not converted), %4 FITS files written to %5"
                     "; the run was stopped")
                 .arg(converted)
                 .arg(count)
                 .arg(count - converted)
                 .arg(4 * converted)
                 .arg(QString::fromStdString(scratch / "many/FITS")));
    QCOMPARE(program.dialog.result(), int(QDialog::Accepted));
  }

  // Cancel, Escape and the progress window's close button each ask the run
  // to stop, once however often they come; the window stays and says that
  // the run is stopping until the run closes it.
  void progressWindowCancel_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close button") << "close";
  }
  void progressWindowCancel() {
    QFETCH(QString, how);
    QWidget owner;
    owner.show();
    ProgressWindow progress(&owner);
    progress.setWindowModality(Qt::NonModal);  // looked at, not run
    progress.show();
    progress.setTotal(12);
    progress.showFile(3, 12, "/data/M31/img_0003.jpg");
    QSignalSpy requested(&progress, &ProgressWindow::cancelRequested);
    QPushButton* cancel = CancelButton(progress);
    for (int i = 0; i < 2; ++i) {
      if (how == "Cancel") QTest::mouseClick(cancel, Qt::LeftButton);
      if (how == "Escape") QTest::keyClick(&progress, Qt::Key_Escape);
      if (how == "close") progress.close();
    }
    progress.showFile(4, 12, "/data/M31/img_0004.jpg");
    QCOMPARE(requested.size(), 1);
    QVERIFY(progress.isVisible());
    QVERIFY(!cancel->isEnabled());
    QStringList texts;
    for (QLabel* label : progress.findChildren<QLabel*>()) texts << label->text();
    QVERIFY2(texts.contains("Stopping after the files under way..."), qPrintable(texts.join('|')));
  }

  // Cancel while the box of the last file holds the run: every file has
  // been started and is finished, so the run converted them all and the
  // summary does not say that it was stopped.
  void cancelDuringTheLastFile() {
    ScratchFolder scratch;
    for (int i = 1; i <= 5; ++i)
      WritePhoto(scratch, "run/good" + std::to_string(i) + ".jpg", 64, 48);
    WriteCutPhoto(scratch, "run/z_cut.jpg");  // last in name order
    Program program;
    program.boxes.onMessage = [](const ScriptedBoxes::Shown& shown) {
      if (auto* progress = qobject_cast<ProgressWindow*>(shown.owner)) {
        QTest::mouseClick(CancelButton(*progress), Qt::LeftButton);
      }
    };
    program.pick(scratch / "run/good1.jpg");
    program.clickOk();
    QVERIFY(program.waitForTheEnd());

    QCOMPARE(program.boxes.messages.size(), std::size_t{1});
    QCOMPARE(program.boxes.messages[0].message.caption, QString("JPEG Error"));
    QCOMPARE(FitsFilesBelow(scratch / "run/FITS"),
             ChannelFiles("F_", {"good1", "good2", "good3", "good4", "good5", "z_cut"}));
    QCOMPARE(program.boxes.summaries.size(), std::size_t{1});
    QCOMPARE(program.boxes.summaries[0].text,
             "Converted 5 of 6 JPEG files (1 incomplete, 0 not converted), 24 FITS files written "
             "to " +
                 QString::fromStdString(scratch / "run/FITS"));
  }

  // A request to end the program while a box holds a run: the run stops as
  // after Cancel, the box closes, the file's next message goes to standard
  // error as the command line writes it, the files under way are finished,
  // and the dialog closes without a summary. (How many photos were done by
  // then depends on the processors; see stopBeforeTheNextFile.)
  void signalDuringARun_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void signalDuringARun() {
    QFETCH(int, signalNumber);
    ScratchFolder scratch;
    // The first photo's red and green files cannot be written: two messages.
    WritePhoto(scratch, "run/a_blocked.jpg", 64, 48);
    for (int i = 1; i <= 6; ++i)
      WritePhoto(scratch, "run/good" + std::to_string(i) + ".jpg", 64, 48);
    scratch.WriteText("run/FITS/R/R_F_a_blocked.fit/keep", "in the way");
    scratch.WriteText("run/FITS/G/G_F_a_blocked.fit/keep", "in the way");
    TerminationSignals termination;
    QVERIFY(termination.isActive());
    Program program;
    QObject::connect(&termination, &TerminationSignals::received, &program.dialog,
                     &ConverterDialog::endOnSignal);
    bool closedBySignal = false;
    bool stoppingAsAfterCancel = false;
    program.boxes.onMessage = [&](const ScriptedBoxes::Shown& shown) {
      if (program.boxes.messages.size() > 1) return;
      std::raise(signalNumber);
      closedBySignal = QTest::qWaitFor([&] { return !program.boxes.up; }, 5000);
      auto* progress = qobject_cast<ProgressWindow*>(shown.owner);
      stoppingAsAfterCancel = progress != nullptr && !CancelButton(*progress)->isEnabled();
    };
    program.pick(scratch / "run/a_blocked.jpg");
    CapturedStandardError captured(scratch / "stderr.txt");
    program.clickOk();
    const bool ended = program.waitForTheEnd();
    const std::string written = captured.Stop();
    QVERIFY(ended);

    QVERIFY(closedBySignal);
    QVERIFY(stoppingAsAfterCancel);
    QCOMPARE(program.boxes.messages.size(), std::size_t{1});
    const std::string line =
        "orvane: " + (scratch / "run/a_blocked.jpg") + ": Fail: fits_create_file (";
    QVERIFY2(written.rfind(line, 0) == 0, written.c_str());
    QVERIFY2(written.find("G_F_a_blocked.fit") != std::string::npos, written.c_str());
    QCOMPARE(program.boxes.summaries.size(), std::size_t{0});
    QCOMPARE(program.dialog.result(), int(QDialog::Rejected));
    // Every photo has all four of its files or none.
    const QStringList files = FitsFilesBelow(scratch / "run/FITS");
    for (int i = 1; i <= 6; ++i) {
      const QStringList four = ChannelFiles("F_", {QString("good%1").arg(i)});
      const auto present = std::count_if(four.begin(), four.end(),
                                         [&](const QString& file) { return files.contains(file); });
      QVERIFY(present == 0 || present == 4);
    }
  }

  // A request to end the program while the dialog waits with its About box
  // open: the box and the dialog close.
  void signalWhileTheDialogWaits() {
    TerminationSignals termination;
    Program program;
    QObject::connect(&termination, &TerminationSignals::received, &program.dialog,
                     &ConverterDialog::endOnSignal);
    bool aboutWasOpen = false;
    QTimer::singleShot(0, [&] {
      aboutWasOpen = QApplication::activeModalWidget() != &program.dialog;
      std::raise(SIGTERM);
    });
    QTimer watchdog;  // should the box stay, the test fails instead of hanging
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
    });
    watchdog.start(10000);
    QTest::mouseClick(program.dialog.findChild<QPushButton*>("aboutButton"), Qt::LeftButton);
    QVERIFY(watchdog.isActive());
    QVERIFY(aboutWasOpen);
    QCOMPARE(program.finished.size(), 1);
    QCOMPARE(program.dialog.result(), int(QDialog::Rejected));
  }

  // The real boxes of a run, answered with Return as a person does: each is
  // owned by the progress window, modal to the application, names its file,
  // shows the error sign where the problem has one, and takes the key; the
  // summary box closes on Return too.
  void realBoxesTakeTheKeyboard() {
    ScratchFolder scratch;
    WritePhoto(scratch, "run/IMG_0001.jpg", 40, 30);
    scratch.WriteText("run/b.jpg", "a PNG file, say");
    WriteCutPhoto(scratch, "run/c.jpg");

    struct SeenBox {
      QPointer<MessageBox> box;
      QString caption;
      QString text;
      bool errorSign = false;
      bool ownedByTheProgressWindow = false;
      Qt::WindowModality modality = Qt::NonModal;
    };
    std::vector<SeenBox> seen;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<MessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        if (std::any_of(seen.begin(), seen.end(),
                        [box](const SeenBox& s) { return s.box == box; })) {
          continue;
        }
        seen.push_back(
            {box, box->windowTitle(), BoxText(*box, "text") + "\n" + BoxText(*box, "about"),
             box->findChild<QLabel*>("icon") != nullptr,
             qobject_cast<ProgressWindow*>(box->parentWidget()) != nullptr, box->windowModality()});
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
      }
    });
    watcher.start();
    // The real boxes, but for the file-open box.
    struct : Boxes {
      QString pickJpegFile(QWidget*) override { return picked; }
      QString picked;
    } boxes;
    boxes.picked = QString::fromStdString(scratch / "run/IMG_0001.jpg");
    ConverterDialog dialog(boxes);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("browseButton"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return finished.size() > 0; }, 60000));
    watcher.stop();

    QCOMPARE(seen.size(), std::size_t{3});
    const QString folder = QString::fromStdString(scratch / "run/");
    const std::tuple<const char*, QString, bool> expected[] = {
        {"JPEG Fatal Error", "File: b.jpg\nFull path: " + folder + "b.jpg", true},
        {"JPEG Error", "File: c.jpg\nFull path: " + folder + "c.jpg", false},
        {"orvane",
         "Converted 1 of 3 JPEG files (1 incomplete, 1 not converted), 8 FITS files "
         "written to " +
             folder + "FITS",
         false},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
      QCOMPARE(seen[i].caption, QString(std::get<0>(expected[i])));
      QVERIFY2(seen[i].text.contains(std::get<1>(expected[i])), qPrintable(seen[i].text));
      QCOMPARE(seen[i].errorSign, std::get<2>(expected[i]));
      QVERIFY(seen[i].ownedByTheProgressWindow);
      QCOMPARE(seen[i].modality, Qt::ApplicationModal);
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(FitsFilesBelow(scratch / "run/FITS"), ChannelFiles("F_", {"c", "img_0001"}));
  }

 private:
  QString savedDir_;
  ScratchSettings settings_;
};

QTEST_MAIN(ConversionRunTest)
#include "conversion_run_test.moc"

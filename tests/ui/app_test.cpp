// What the desktop gets: the .desktop file and the AppStream metainfo
// validate and carry the program's version information, and the icon's
// pictures are built for the icon theme.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

#include "ui/resources.h"

namespace {

// Checks the desktop entry and the metainfo in the source tree, and the icon pictures that were
// built. Outside validators judge the two files as a whole, while direct reads pin single values;
// a validator that was not found skips only its own test. The paths come in as string-literal
// macros.
const QString kDesktopFile = QStringLiteral(ORVANE_SOURCE_DIR "/src/app/orvane.desktop");
const QString kMetainfoFile = QStringLiteral(ORVANE_SOURCE_DIR "/src/app/orvane.metainfo.xml");

// Runs a checker; its exit code and everything it printed.
std::pair<int, QString> Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  process.waitForFinished(-1);
  // A checker that crashed has no meaningful exit code, so -1 stands in and fails the callers'
  // test for 0.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

// The text of the first element of that name.
QString ElementText(const QString& path, const QString& element, const QString& attribute = {}) {
  QFile file(path);
  // An unreadable file gives an empty string, as a missing element does, so the comparisons below
  // fail instead of passing unnoticed.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  // readNextStartElement also returns false at a closing tag, so atEnd decides when the search is
  // over; it is true after a parse error too.
  while (xml.readNextStartElement() || !xml.atEnd()) {
    if (xml.isStartElement() && xml.name() == element) {
      return attribute.isEmpty() ? xml.readElementText()
                                 : xml.attributes().value(attribute).toString();
    }
    if (!xml.isStartElement()) xml.readNext();
  }
  return {};
}

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private slots:
  void desktopFileValidates() {
    const QString validator = QStringLiteral(DESKTOP_FILE_VALIDATE);
    if (validator.isEmpty() || validator.endsWith("NOTFOUND")) {
      QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    }
    const auto [code, output] = Run(validator, {kDesktopFile});
    // Printed output fails the test even with exit code 0, so a mere warning counts.
    QVERIFY2(code == 0 && output.trimmed().isEmpty(), qPrintable(output));
  }

  void desktopFileStartsTheProgram() {
    QFile file(kDesktopFile);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The list is searched for whole lines: "Exec=orvane %f" would not match.
    QVERIFY(lines.contains("Exec=orvane"));
    QVERIFY(lines.contains("Icon=orvane"));
    QVERIFY(lines.contains("Name=Orvane"));
    QVERIFY(lines.contains("Type=Application"));
  }

  void metainfoValidates() {
    const QString validator = QStringLiteral(APPSTREAMCLI);
    if (validator.isEmpty() || validator.endsWith("NOTFOUND")) {
      QSKIP("appstreamcli is not installed (package appstream)");
    }
    // The component id is the executable's name; the project has no domain
    // of its own for a reverse-DNS id.
    const auto [code, output] =
        Run(validator,
            {"validate", "--no-net", "--override=cid-desktopapp-is-not-rdns=info", kMetainfoFile});
    QVERIFY2(code == 0, qPrintable(output));
  }

  void metainfoCarriesTheVersionInformation() {
    QCOMPARE(ElementText(kMetainfoFile, "name"), QString("Orvane"));
    QCOMPARE(ElementText(kMetainfoFile, "summary"), QString("Image Convertion Tool"));
    QCOMPARE(ElementText(kMetainfoFile, "release", "version"), QString("1.0.0.1"));
    QCOMPARE(ElementText(kMetainfoFile, "launchable"), QString("orvane.desktop"));
    QCOMPARE(ElementText(kMetainfoFile, "binary"), QString("orvane"));
  }

  void iconPicturesForTheTheme_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
  }
  void iconPicturesForTheTheme() {
    QFETCH(int, size);
    // One arg call fills both %1 places, so size 16 gives "/16x16/orvane.png".
    const QString path = QStringLiteral(ORVANE_ICON_DIR "/%1x%1/orvane.png").arg(size);
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    QCOMPARE(picture.size(), QSize(size, size));
    const QImage windowIcon = ProgramIcon().pixmap(size, size).toImage();
    // QImage's comparison treats differing pixel formats as unequal, so both sides are first
    // brought to the same one.
    QCOMPARE(picture.convertToFormat(QImage::Format_ARGB32),
             windowIcon.convertToFormat(QImage::Format_ARGB32));
  }
};

// The macro's main creates the application object first, which the pixmap in the icon test needs.
QTEST_MAIN(AppTest)
#include "app_test.moc"

// orvane: the dialog program that turns a folder of colour JPEG photographs
// into L, R, G and B FITS files.
#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/boxes.h"
#include "ui/converter_dialog.h"
#include "ui/termination_signals.h"

namespace {

ConverterDialog* g_dialog = nullptr;  // while the event loop runs

// Qt ends the program with exit() from inside the event loop when its display
// goes away (the X server ended, an `ssh -X` connection dropped), and exit()
// would destroy the program's objects while the run's threads still write.
// Registered last, this runs first: it stops the run as SIGHUP does, waits for
// the files under way and ends the program, with status 0 as after a signal.
void EndWithoutDisplay() {
  if (g_dialog == nullptr || QThread::currentThread() != g_dialog->thread()) return;
  g_dialog->endNow();
  std::fflush(nullptr);
  std::_Exit(0);
}

// `orvane --version` and `orvane --help` answer without a display, before Qt
// starts; every other argument is left to Qt (-platform, -style, ...).
bool AnsweredOnTheTerminal(int argc, char* argv[]) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvane %s\n", ORVANE_VERSION);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf(
        "Usage: orvane [QT-OPTION...]\n"
        "Shows the dialog that turns a folder of colour JPEG photographs into L, R, G and B\n"
        "FITS files. For scripts and many folders, use orvane-convert.\n\n"
        "  --version  print the version and end\n"
        "  --help     print this help and end\n");
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AnsweredOnTheTerminal(argc, argv)) return 0;
  QApplication app(argc, argv);
  // Boxes without a caption of their own show the program's name: that of
  // the executable file without its extension.
  const QString name =
      QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).completeBaseName();
  QApplication::setApplicationName(name.isEmpty() ? QStringLiteral("orvane") : name);
  QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));

  TerminationSignals termination;
  Boxes boxes;
  ConverterDialog dialog(boxes);
  QObject::connect(&termination, &TerminationSignals::received, &dialog,
                   &ConverterDialog::endOnSignal);
  QObject::connect(&dialog, &QDialog::finished, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  dialog.show();
  g_dialog = &dialog;
  std::atexit(EndWithoutDisplay);
  const int status = QApplication::exec();
  g_dialog = nullptr;
  return status;
}

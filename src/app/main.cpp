// orvane: the dialog program that turns a folder of colour JPEG photographs
// into L, R, G and B FITS files.
#include <QApplication>
#include <QFileInfo>

#include "platform/messages.h"
#include "ui/converter_dialog.h"
#include "ui/message_boxes.h"
#include "ui/termination_signals.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Boxes without a caption of their own show the program's name: that of
  // the executable file without its extension.
  const QString name = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).completeBaseName();
  if (!name.isEmpty()) platform::SetApplicationName(name.toLocal8Bit().toStdString());
  QApplication::setApplicationName(QString::fromLocal8Bit(platform::ApplicationName()));
  QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));

  TerminationSignals termination;
  QtMessageBoxes boxes;
  QtFilePicker picker;
  ConverterDialog dialog(boxes, picker);
  QObject::connect(&termination, &TerminationSignals::received, &dialog, &ConverterDialog::endOnSignal);
  QObject::connect(&dialog, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  dialog.show();
  return QApplication::exec();
}

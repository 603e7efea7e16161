// A Qt Widgets dialog; prints the platform plugin and the style, and closes
// itself after the number of milliseconds given (default 4000).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Qt on Windows"));
  // The layout belongs to the dialog, and widgets added to it become the dialog's children, so
  // nothing here is deleted by hand.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Qt %1, platform %2, style %3")
                                   .arg(QString::fromLatin1(qVersion()), QGuiApplication::platformName(),
                                        app.style()->name())));
  auto* button = new QPushButton(QStringLiteral("Close"));
  layout->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Timer and button both accept, giving exit status 0; dismissing the dialog otherwise gives 1.
  // An argument that is no number becomes 0 and closes it at once.
  QTimer::singleShot(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4000, &dialog, &QDialog::accept);
  dialog.show();
  std::printf("platform %s, style %s\n", qPrintable(QGuiApplication::platformName()),
              qPrintable(app.style()->name()));
  // Flushed before exec blocks, so the line is out while the dialog is still open.
  std::fflush(stdout);
  return dialog.exec() == QDialog::Accepted ? 0 : 1;
}

/*
 * Builds a small window-modal dialog that shows how far a conversion run has come and lets the
 * user ask for its end. Until setTotal gives the number of files, the bar only shows activity;
 * from then on showFile writes the texts and fileDone moves the bar. The button, Esc and the title
 * bar's close button all lead to cancel, which sets stopping_ so that later calls leave the
 * stopping text in place while the bar goes on counting.
 */
#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/resources.h"

ProgressWindow::ProgressWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("progressWindow"));
  setWindowTitle(QString::fromUtf8(text::kProgressTitle));
  // As the dialog's own windows: a title bar with the window menu and the
  // close button (which acts as Cancel), no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowModality(Qt::WindowModal);

  count_ = new QLabel(QString::fromUtf8(text::kListingFiles), this);
  name_ = new QLabel(this);
  name_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(QString::fromUtf8(text::kCancel), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count_);
  layout->addWidget(name_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  name_->setFixedWidth(fontMetrics().averageCharWidth() * 56);
  setFixedSize(sizeHint());
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::setTotal(int total) {
  // A total of 0 becomes the range 0 to 1, because a range of 0 to 0 would keep the busy animation
  // running.
  bar_->setRange(0, total > 0 ? total : 1);
  bar_->setValue(0);
  if (stopping_) return;
  count_->setText(total > 0 ? QString::fromUtf8(text::kFilesToConvert).arg(total)
                            : QString::fromUtf8(text::kNoFilesToConvert));
}

void ProgressWindow::showFile(int index, int total, const QString& path) {
  if (stopping_) return;
  count_->setText(QString::fromUtf8(text::kConvertingFile).arg(index).arg(total));
  name_->setText(fontMetrics().elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle,
                                          name_->width()));
  name_->setToolTip(path);
}

void ProgressWindow::fileDone(int index) {
  // Before setTotal the maximum is still 0, so an early index of 1 is dropped here.
  if (index <= bar_->maximum()) bar_->setValue(index);
}

void ProgressWindow::cancel() {
  if (stopping_) return;
  stopping_ = true;
  cancel_->setEnabled(false);
  count_->setText(QString::fromUtf8(text::kStopping));
  emit cancelRequested();
}

// Esc arrives here. QDialog::reject is not called, since it would hide the window while files are
// still under way.
void ProgressWindow::reject() { cancel(); }

void ProgressWindow::closeEvent(QCloseEvent* event) {
  cancel();
  event->ignore();  // the window closes with the run
}

/*
 * Lays out two fixed-size information boxes and a progress window. The boxes are placed by hand:
 * DialogRect turns positions given in dialog units into pixels for the box at hand, and
 * AddOkButton adds the button that closes it. The progress window uses a layout instead and is
 * driven from outside through setTotal, showFile, showWaiting and fileDone. Its cancel method sets
 * stopping_, after which the texts stay as they are and only the bar still moves.
 */
#include "ui/small_windows.h"
#include "ui/dialog_units.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/resources.h"

namespace {

// The box's one button, the default, which closes it.
void AddOkButton(QDialog* box, const QRect& geometry) {
  // Accepting the dialog is what closes it. Being the default button and holding the focus, OK
  // answers both Enter and the space bar at once.
  QPushButton* ok = AddButton(box, text::kOk, "okButton", geometry);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
  ok->setFocus();
}

}  // namespace

AboutBox::AboutBox(QWidget* owner) : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(Text(text::kAboutTitle));
  setFixedSize(DialogRect(*this, 0, 0, 235, 107).size());
  // The icon takes the size in which large icons are drawn.
  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
  icon->setPixmap(ProgramIcon().pixmap(size, size));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only the corner comes from dialog units. The size is the style's pixel size, so the label fits
  // the pixmap and the 20 by 20 units are not used.
  icon->setGeometry(QRect(DialogRect(*this, 11, 17, 20, 20).topLeft(), QSize(size, size)));
  AddStaticText(this, text::kVersionLine, DialogRect(*this, 40, 10, 119, 8));
  AddStaticText(this, text::kCopyrightLine, DialogRect(*this, 40, 25, 126, 19));
  AddOkButton(this, DialogRect(*this, 178, 7, 50, 16));
  AddStaticText(this, text::kCreditLine, DialogRect(*this, 38, 53, 165, 17));
  AddStaticText(this, text::kSeeCopyrights, DialogRect(*this, 39, 73, 165, 17));
}

CopyrightsBox::CopyrightsBox(QWidget* owner) : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(Text(text::kCopyrightsTitle));
  setFixedSize(DialogRect(*this, 0, 0, 377, 163).size());
  AddOkButton(this, DialogRect(*this, 320, 7, 50, 14));
  AddStaticText(this, text::kLicenceCopyright, DialogRect(*this, 32, 25, 331, 16));
  AddStaticText(this, text::kLicenceGrant, DialogRect(*this, 31, 47, 331, 19));
  AddStaticText(this, text::kLicenceConditions12, DialogRect(*this, 31, 67, 331, 25));
  AddStaticText(this, text::kLicenceCondition3, DialogRect(*this, 31, 90, 331, 19));
  AddStaticText(this, text::kLicenceWarrantyStart, DialogRect(*this, 31, 111, 331, 17));
  AddStaticText(this, text::kLicenceWarrantyEnd, DialogRect(*this, 31, 127, 331, 21));
}

ProgressWindow::ProgressWindow(QWidget* owner) : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(Text(text::kProgressTitle));
  setWindowModality(Qt::WindowModal);

  count_ = new QLabel(Text(text::kListingFiles), this);
  name_ = new QLabel(this);
  // A file name may contain markup such as <b>, which automatic format detection could render
  // instead of showing.
  name_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(Text(text::kCancel), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Push buttons in a dialog are auto-default, so without this a stray Enter could cancel the run.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count_);
  layout->addWidget(name_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  // The name is still empty here, so its width has to be fixed before sizeHint is taken. With an
  // average character of 7 pixels it gets 392, and longer names are elided to fit.
  name_->setFixedWidth(fontMetrics().averageCharWidth() * 56);
  setFixedSize(sizeHint());
}

void ProgressWindow::setTotal(int total) {
  bar_->setRange(0, total > 0 ? total : 1);
  bar_->setValue(0);
  // The bar is set before this check, so it keeps a proper range even if the user cancels during
  // the listing.
  if (stopping_) return;
  count_->setText(total > 0 ? Text(text::kFilesToConvert).arg(total)
                            : Text(text::kNoFilesToConvert));
}

void ProgressWindow::showFile(int index, int total, const QString& path) {
  if (stopping_) return;
  count_->setText(Text(text::kConvertingFile).arg(index).arg(total));
  name_->setText(
      fontMetrics().elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle, name_->width()));
  name_->setToolTip(path);
}

void ProgressWindow::fileDone(int index) {
  if (index <= bar_->maximum()) bar_->setValue(index);
}

void ProgressWindow::setWatch() { cancel_->setText(Text(text::kStop)); }

void ProgressWindow::showWaiting(int converted, const QString& path) {
  if (stopping_) return;
  count_->setText(Text(text::kWaitingForPhotos).arg(converted));
  const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
  name_->setText(fontMetrics().elidedText(name, Qt::ElideMiddle, name_->width()));
  // An empty path clears both the name and the tooltip, so no earlier file stays on show.
  name_->setToolTip(path);
}

void ProgressWindow::cancel() {
  // Makes repeated requests harmless: cancelRequested is emitted once at most.
  if (stopping_) return;
  stopping_ = true;
  cancel_->setEnabled(false);
  count_->setText(Text(text::kStopping));
  emit cancelRequested();
}

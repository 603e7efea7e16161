#include "ui/message_boxes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

#include "ui/resources.h"

namespace {

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The label that shows `text` in a box.
QLabel* LabelShowing(const QMessageBox& box, const QString& text) {
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  return nullptr;
}

// Window managers draw the caption in the title bar beside the window's icon
// and up to three buttons, and cut a caption that does not fit. The box is
// made at least as wide as the caption in a bold face plus room for those,
// and wide enough for the lines of `label` up to about `characters`
// characters, so that a usual path stays on one line. (A message box sizes
// itself from its layout, so the room is made there.)
void MakeRoom(QMessageBox& box, QLabel* label, int characters) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QFontMetrics titleMetrics(titleFont);
  const int captionWidth =
      titleMetrics.horizontalAdvance(box.windowTitle()) + 8 * titleMetrics.height();
  const int rows = grid->rowCount();
  grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), rows,
                0, 1, grid->columnCount());

  const int index = label != nullptr ? grid->indexOf(label) : -1;
  if (index < 0) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  const QFontMetrics metrics(label->font());
  int textWidth = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n'))) {
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
  }
  textWidth = std::min(textWidth, characters * metrics.averageCharWidth());
  grid->addItem(new QSpacerItem(textWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), rows + 1,
                column, 1, columnSpan);
}

// A box shown over a minimised window would stand alone on the screen, away
// from what it is about: its owner's windows come back first.
void RestoreMinimisedOwners(QWidget* owner) {
  for (QWidget* window = owner != nullptr ? owner->window() : nullptr; window != nullptr;
       window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr) {
    if (window->isMinimized()) window->showNormal();
  }
}

}  // namespace

QString SubjectText(const platform::Message& message) {
  if (message.subject.empty()) return {};
  const QFileInfo info(QFile::decodeName(message.subject.c_str()));
  QString text = QStringLiteral("File: ") + info.fileName() + QStringLiteral("\nFull path: ") +
                 QDir::cleanPath(info.absoluteFilePath());
  if (!message.detail.empty()) text += QStringLiteral("\n\n") + Local(message.detail);
  return text;
}

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const platform::Message& message) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(Local(message.caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(Local(message.text));
  box->setIcon((message.type & platform::MB_ICONERROR) != 0 ? QMessageBox::Critical
                                                             : QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setWindowModality(Qt::ApplicationModal);
  QLabel* fileLabel = nullptr;
  const QString about = SubjectText(message);
  if (!about.isEmpty()) {
    box->setInformativeText(about);
    // File names are text, never markup.
    fileLabel = LabelShowing(*box, about);
    if (fileLabel != nullptr) fileLabel->setTextFormat(Qt::PlainText);
  }
  MakeRoom(*box, fileLabel, 64);  // last: the setters above lay the box out anew
  return box;
}

void QtMessageBoxes::run(QMessageBox* box) {
  shown_ = box;
  RestoreMinimisedOwners(box->parentWidget());
  box->show();
  box->raise();
  box->activateWindow();
  box->exec();
}

void QtMessageBoxes::showMessage(QWidget* owner, const platform::Message& message) {
  // Held by a guard: should its owner go away while it is shown, it takes
  // the box along.
  QPointer<QMessageBox> box = BuildMessageBox(owner, message).release();
  run(box);
  delete box.data();
}

void QtMessageBoxes::closeBox() {
  if (shown_) shown_->done(QMessageBox::Ok);
}

bool QtMessageBoxes::showSummary(QWidget* owner, const QString& caption, const QString& text) {
  QPointer<QMessageBox> box = new QMessageBox(owner);
  box->setWindowTitle(caption);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  QPushButton* openFolder = box->addButton(QString::fromUtf8(text::kOpenFolder),
                                           QMessageBox::ActionRole);
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  box->setWindowModality(Qt::ApplicationModal);
  // The line names a folder: it stays whole on one line where it can.
  MakeRoom(*box, LabelShowing(*box, text), 120);
  run(box);
  const bool open = box && box->clickedButton() == openFolder;
  delete box.data();
  return open;
}

QString QtFilePicker::pickJpegFile(QWidget* owner) {
  QFileDialog box(owner);
  // Qt's own box on every desktop: the desktops' boxes may match patterns
  // with regard to letter case, and "*.jpg" must also show IMG_0001.JPG.
  box.setOption(QFileDialog::DontUseNativeDialog, true);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setFilter((box.filter() & ~QDir::CaseSensitive) | QDir::AllDirs | QDir::Files);
  box.setNameFilter(QString::fromUtf8(text::kJpegFilter));
  box.setDefaultSuffix(QString::fromUtf8(text::kJpegSuffix));
  box.setDirectory(QDir::current());
  box.selectFile(QString::fromUtf8(text::kJpegPattern));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return QFileInfo(box.selectedFiles().front()).absoluteFilePath();
}

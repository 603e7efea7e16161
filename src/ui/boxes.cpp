#include "ui/boxes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "ui/dialog_units.h"
#include "ui/resources.h"

namespace {

// Plain text (file names are never markup), wrapped, selectable where the style allows.
QLabel* TextLabel(const QString& text, const char* name, QWidget* box) {
  auto* label = new QLabel(text, box);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextInteractionFlags(
      box->style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, box)));
  return label;
}

// The width of the widest line of `text` with some room, at most `limit`.
int LineWidth(const QFontMetrics& metrics, const QString& text, int limit) {
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    width = std::max(width, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
  }
  return std::min(width, limit);
}

// Shows `box` over its owner, on top and with the keyboard, until it is
// dismissed, and deletes it; true when "Open Folder" closed it.
bool Run(MessageBox* box, QPointer<MessageBox>& shown) {
  // A box over a minimised window would stand alone on the screen, away from
  // what it is about: its owner's windows come back first.
  for (QWidget* window = box->parentWidget(); window != nullptr; window = window->parentWidget()) {
    if (window->isWindow() && window->isMinimized()) window->showNormal();
  }
  const QPointer<MessageBox> guard = box;  // its owner may go away, and take it along
  shown = box;
  box->show();
  box->raise();
  box->activateWindow();
  const bool openFolder = box->exec() == MessageBox::kOpenFolder;
  delete guard.data();
  return openFolder;
}

}  // namespace

MessageBox::MessageBox(QWidget* owner, const BoxMessage& message)
    : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(message.caption);
  setWindowModality(Qt::ApplicationModal);
  auto* grid = new QGridLayout(this);
  const int column = message.errorSign ? 2 : 1;
  if (message.errorSign) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  }
  const int indent = message.errorSign ? 7 : 15;
  grid->addItem(new QSpacerItem(indent, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, column - 1,
                2, 1);
  // Lines up to the limit stay whole; a summary's line names a folder, and
  // stays whole where it can.
  const QFontMetrics metrics = fontMetrics();
  const int limit = (message.summary ? 120 : 64) * metrics.averageCharWidth();
  const int width =
      std::max(LineWidth(metrics, message.text, limit), LineWidth(metrics, message.about, limit));
  QLabel* textLabel = TextLabel(message.text, "text", this);
  textLabel->setMinimumWidth(width);
  grid->addWidget(textLabel, 0, column);
  if (!message.about.isEmpty()) {
    QLabel* aboutLabel = TextLabel(message.about, "about", this);
    aboutLabel->setMinimumWidth(width);
    aboutLabel->setContentsMargins(0, 7, 0, 7);
    grid->addWidget(aboutLabel, 1, column);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  ok->setFocus();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  if (message.summary) {
    QPushButton* openFolder =
        buttons->addButton(Text(text::kOpenFolder), QDialogButtonBox::ActionRole);
    openFolder->setObjectName(QStringLiteral("openFolderButton"));
    connect(openFolder, &QPushButton::clicked, this, [this] { done(kOpenFolder); });
  }
  grid->addWidget(buttons, 2, 0, 1, column + 1);

  int boxWidth = sizeHint().width();
  const int softLimit = std::min(screen()->availableGeometry().width() / 2, 500);
  const int longText = boxWidth - width + LineWidth(metrics, message.text, softLimit);
  boxWidth = std::max(boxWidth, std::min(longText, softLimit));
  // Window managers draw the caption in the title bar beside the window's
  // icon and up to three buttons, and cut a caption that does not fit.
  QFont titleFont = font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  boxWidth = std::max(boxWidth, title.horizontalAdvance(message.caption) + 8 * title.height());
  // The wrapped labels are as high as their texts need at that width.
  setFixedSize(boxWidth, heightForWidth(boxWidth));
}

bool Boxes::showMessage(QWidget* owner, const BoxMessage& message) {
  return Run(new MessageBox(owner, message), shown_);
}

void Boxes::closeBox() {
  if (shown_) shown_->accept();
}

QString Boxes::pickJpegFile(QWidget* owner) {
  QFileDialog box(owner);
  // Qt's own box on every desktop: the desktops' boxes may match patterns
  // with regard to letter case, and "*.jpg" must also show IMG_0001.JPG.
  box.setOption(QFileDialog::DontUseNativeDialog, true);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setFilter((box.filter() & ~QDir::CaseSensitive) | QDir::AllDirs | QDir::Files);
  box.setNameFilter(Text(text::kJpegFilter));
  box.setDefaultSuffix(Text(text::kJpegSuffix));
  box.setDirectory(QDir::current());
  box.selectFile(Text(text::kJpegPattern));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return QFileInfo(box.selectedFiles().front()).absoluteFilePath();
}

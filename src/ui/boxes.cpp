#include "ui/boxes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "ui/dialog_units.h"
#include "ui/resources.h"

namespace {

// Plain text (file names are never markup), selectable where the style
// allows, wrapped at word boundaries and, for a word longer than a line (a
// path, a long card), anywhere; it scrolls when it is given less height than
// it needs. Drawn on the box's own background, without a frame, as a label.
class WrappedText final : public QTextEdit {
 public:
  WrappedText(const QString& text, const char* name, QWidget* box) : QTextEdit(box) {
    setObjectName(QString::fromLatin1(name));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);  // OK keeps the keyboard
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextInteractionFlags(
        box->style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, box)));
    setPlainText(text);
  }

  /// The height of the whole text wrapped at `width`.
  int heightFor(int width) const {
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(option);
    measure.setPlainText(toPlainText());
    measure.setTextWidth(width);
    return int(std::ceil(measure.size().height()));
  }

  /// Blank room above and below the text.
  void setVerticalMargin(int margin) {
    margin_ = margin;
    setViewportMargins(0, margin, 0, margin);
  }
  /// Takes room for `width` x `height` of text.
  void setTextSize(int width, int height) { setFixedSize(width, height + 2 * margin_); }
  /// Takes room for `width` x `height` of text, with a scroll bar when the
  /// text needs more height.
  void fit(int width, int height) {
    setVerticalScrollBarPolicy(heightFor(width) > height ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
    setTextSize(width, height);
  }

 private:
  int margin_ = 0;
};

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
  auto* textView = new WrappedText(message.text, "text", this);
  grid->addWidget(textView, 0, column, Qt::AlignTop);
  WrappedText* aboutView = nullptr;
  if (!message.about.isEmpty()) {
    aboutView = new WrappedText(message.about, "about", this);
    aboutView->setVerticalMargin(7);
    grid->addWidget(aboutView, 1, column, Qt::AlignTop);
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

  // What the box takes around its texts, across and down.
  auto sizeWith = [&](int width, int textHeight, int aboutHeight) {
    textView->setTextSize(width, textHeight);
    if (aboutView != nullptr) aboutView->setTextSize(width, aboutHeight);
    grid->invalidate();
    return sizeHint();
  };
  const int wide = 10000;
  const QSize around = sizeWith(wide, 0, 0) - QSize(wide, 0);
  const int narrowest = sizeWith(0, 0, 0).width();  // the buttons' width, at least

  // Lines up to the limit stay whole; a summary's line names a folder, and
  // stays whole where it can. A longer text widens the box to half the
  // screen, up to 500 pixels, as Qt's message boxes do.
  const QFontMetrics metrics = fontMetrics();
  const int limit = (message.summary ? 120 : 64) * metrics.averageCharWidth();
  const int width =
      std::max(LineWidth(metrics, message.text, limit), LineWidth(metrics, message.about, limit));
  const QScreen* where = owner != nullptr ? owner->screen() : screen();
  const QRect screenArea = where->availableGeometry();
  const int softLimit = std::min(screenArea.width() / 2, 500);
  int boxWidth = std::max(around.width() + width, narrowest);
  boxWidth = std::max(
      boxWidth, std::min(around.width() + LineWidth(metrics, message.text, softLimit), softLimit));
  // Window managers draw the caption in the title bar beside the window's
  // icon and up to three buttons, and cut a caption that does not fit.
  QFont titleFont = font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  boxWidth = std::max(boxWidth, title.horizontalAdvance(message.caption) + 8 * title.height());
  // Never wider or higher than the screen with the window manager's frame (a
  // few pixels across, a title bar down): a word too long for a line is
  // broken, and a text too long for the screen scrolls.
  const int frame = metrics.height();
  boxWidth = std::max(std::min(boxWidth, screenArea.width() - 2 * frame), narrowest);
  const int textWidth = std::max(boxWidth - around.width(), 1);
  const int room = std::max(screenArea.height() - 4 * frame - around.height(), 2 * frame);
  int textHeight = textView->heightFor(textWidth);
  int aboutHeight = aboutView != nullptr ? aboutView->heightFor(textWidth) : 0;
  if (textHeight + aboutHeight > room) {
    // Each scrolls in a part of the room as large as it needs, up to half.
    const int aboutPart = std::min(aboutHeight, std::max(room / 2, room - textHeight));
    textHeight = std::min(textHeight, room - aboutPart);
    aboutHeight = room - textHeight;
  }
  textView->fit(textWidth, textHeight);
  if (aboutView != nullptr) aboutView->fit(textWidth, aboutHeight);
  grid->invalidate();
  setFixedSize(boxWidth, sizeHint().height());
}

void MessageBox::showEvent(QShowEvent* event) {
  // Qt centres a dialog over its owner and keeps it on the screen, but with
  // the frame's left border only: over an owner at the right edge of the
  // screen, the box's right border would stand beyond it. Placed here with the
  // whole frame (that of the owner's window, which the window manager drew
  // as it will draw the box's), before the window manager maps it.
  const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QRect area = (owner != nullptr ? owner->screen() : screen())->availableGeometry();
  QMargins frame;
  QRect over = area;
  if (owner != nullptr && owner->isVisible()) {
    const QRect outer = owner->frameGeometry();
    const QRect inner = owner->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
    over = outer;
  }
  const QSize outer = size().grownBy(frame);
  auto place = [](int centre, int length, int start, int room) {
    return std::max(start, std::min(centre - length / 2, start + room - length));
  };
  move(place(over.center().x(), outer.width(), area.left(), area.width()),
       place(over.center().y(), outer.height(), area.top(), area.height()));
  QDialog::showEvent(event);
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

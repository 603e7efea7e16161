#include "platform_qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform_qt/app.h"
#include "platform_qt/dialog.h"

namespace platform {
namespace {

// All read and written on the user-interface thread only.
MessageBoxHook g_hook;
QPointer<QWidget> g_engineBoxOwner;          // set by ScopedMessageOwner
bool g_messagesToStandardError = false;      // set by ScopedMessagesToStandardError
std::vector<QPointer<QMessageBox>> g_shown;  // boxes ShowMessageBox is showing, innermost last

QWidget* OwnerOf(const Message& message) {
  switch (message.owner) {
    case MessageOwner::kNone:
      return nullptr;
    case MessageOwner::kWindow:
      return WidgetOf(message.window);
    case MessageOwner::kMainWindow:
      return WidgetOf(HandleOf(AfxGetMainWnd()));
  }
  return nullptr;
}

bool OnUserInterfaceThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Window managers draw the caption in the title bar beside the window's icon
// and up to three buttons, and cut a caption that does not fit. The box is
// made at least as wide as the caption in a bold face plus room for those,
// and wide enough for the lines of its informative text (the file's path)
// up to about 64 characters, so that a usual path stays on one line.
void SetMinimumWidth(QMessageBox& box, const QString& informative) {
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

  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  const int index = label != nullptr ? grid->indexOf(label) : -1;
  if (index < 0) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  const QFontMetrics metrics(label->font());
  int textWidth = 0;
  for (const QString& line : informative.split(QLatin1Char('\n'))) {
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
  }
  textWidth = std::min(textWidth, 64 * metrics.averageCharWidth());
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

std::string SubjectText(const std::string& subject, const std::string& detail) {
  if (subject.empty()) return {};
  const QFileInfo info(QFile::decodeName(subject.c_str()));
  const QString fullPath = QDir::cleanPath(info.absoluteFilePath());
  std::string text = "File: " + QFile::encodeName(info.fileName()).toStdString() +
                     "\nFull path: " + QFile::encodeName(fullPath).toStdString();
  if (!detail.empty()) text += "\n\n" + detail;
  return text;
}

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>(request.owner);
  box->setWindowTitle(QString::fromLocal8Bit(request.caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromLocal8Bit(request.text));
  const QString about = QString::fromLocal8Bit(SubjectText(request.subject, request.detail));
  if (!about.isEmpty()) {
    box->setInformativeText(about);
    // File names are text, never markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
    }
  }
  box->setIcon((request.type & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  // A box with an owner holds every window; one without owner disables none.
  box->setWindowModality(request.owner != nullptr ? Qt::ApplicationModal : Qt::NonModal);
  SetMinimumWidth(*box, about);  // last: the setters above lay the box out anew
  return box;
}

int ShowMessageBox(const MessageBoxRequest& request) {
  if (g_hook) return g_hook(request);
  std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
  QPointer<QMessageBox> alive(box.get());
  g_shown.push_back(alive);
  if (request.owner != nullptr) {
    RestoreMinimisedOwners(request.owner);
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
  } else {
    // exec() would make the box modal; wait for it in a loop of our own.
    QEventLoop loop;
    QObject::connect(box.get(), &QMessageBox::finished, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec(QEventLoop::DialogExec);
  }
  g_shown.erase(std::remove(g_shown.begin(), g_shown.end(), alive), g_shown.end());
  if (alive.isNull()) (void)box.release();  // its owner went away and took it along
  return IDOK;
}

void CloseMessageBoxes() {
  const std::vector<QPointer<QMessageBox>> shown = g_shown;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    QMessageBox* box = it->data();
    if (box == nullptr) continue;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->accept();
    }
  }
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook previous = std::move(g_hook);
  g_hook = std::move(hook);
  return previous;
}

class QtMessageService::Sink final : public MessageSink {
 public:
  int Show(const Message& message) override {
    int result = IDOK;
    auto show = [&message, &result] {
      if (g_messagesToStandardError) {
        Message logged = message;
        if (logged.caption.empty()) logged.caption = ApplicationName();
        std::fputs(MessageLine(logged).c_str(), stderr);
        std::fflush(stderr);
        result = IDOK;
        return;
      }
      MessageBoxRequest request;
      request.kind = message.owner;
      request.owner = OwnerOf(message);
      if (QWidget* owner = g_engineBoxOwner.data()) {
        request.kind = MessageOwner::kWindow;
        request.owner = owner;
      }
      request.text = message.text;
      request.caption = message.caption.empty() ? ApplicationName() : message.caption;
      request.type = message.type;
      request.subject = message.subject;
      request.detail = message.detail;
      result = ShowMessageBox(request);
    };
    if (OnUserInterfaceThread()) {
      show();
    } else {
      // The worker waits here until the box on the user-interface thread is
      // dismissed, as it would for a box of its own.
      QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::BlockingQueuedConnection);
    }
    return result;
  }
};

QtMessageService::QtMessageService()
    : sink_(std::make_unique<Sink>()), previous_(SetMessageSink(sink_.get())) {}

QtMessageService::~QtMessageService() { SetMessageSink(previous_); }

ScopedMessageOwner::ScopedMessageOwner(QWidget* owner) : previous_(g_engineBoxOwner.data()) {
  g_engineBoxOwner = owner;
}

ScopedMessageOwner::~ScopedMessageOwner() { g_engineBoxOwner = previous_; }

ScopedMessagesToStandardError::ScopedMessagesToStandardError()
    : previous_(g_messagesToStandardError) {
  g_messagesToStandardError = true;
}

ScopedMessagesToStandardError::~ScopedMessagesToStandardError() {
  g_messagesToStandardError = previous_;
}

}  // namespace platform

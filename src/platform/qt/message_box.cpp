#include "platform_qt/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "platform_qt/app.h"
#include "platform_qt/dialog.h"

namespace platform {
namespace {

// Read and written on the user-interface thread only.
MessageBoxHook g_hook;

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

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>(request.owner);
  box->setWindowTitle(QString::fromLocal8Bit(request.caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromLocal8Bit(request.text));
  box->setIcon((request.type & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  // A box with an owner holds every window; one without owner disables none.
  box->setWindowModality(request.owner != nullptr ? Qt::ApplicationModal : Qt::NonModal);
  return box;
}

int ShowMessageBox(const MessageBoxRequest& request) {
  if (g_hook) return g_hook(request);
  std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
  QPointer<QMessageBox> alive(box.get());
  if (request.owner != nullptr) {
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
  if (alive.isNull()) (void)box.release();  // its owner went away and took it along
  return IDOK;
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
      MessageBoxRequest request;
      request.kind = message.owner;
      request.owner = OwnerOf(message);
      request.text = message.text;
      request.caption = message.caption.empty() ? ApplicationName() : message.caption;
      request.type = message.type;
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

}  // namespace platform

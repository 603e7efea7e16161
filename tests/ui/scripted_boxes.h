// A stand-in for the boxes a person would answer: the message boxes, the
// summary box and the file-open box. Each box is answered from its script
// and recorded.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/boxes.h"

// Readable values in failed comparisons of 8-bit strings.
namespace QTest {
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
}  // namespace QTest

/// The text of a message box's part "text" or "about"; empty when it has none.
inline QString BoxText(const QWidget& box, const char* part) {
  auto* view = box.findChild<QTextEdit*>(QString::fromLatin1(part));
  return view != nullptr ? view->toPlainText() : QString();
}

/// What keeps a shown message box from being read and dismissed where it
/// stands: the box beyond the available part of its screen, OK beyond the
/// box, a text wider than its view, or longer without a scroll bar to reach
/// the rest. Empty when nothing does.
inline QString BoxOffScreen(const QWidget& box) {
  const QRect screen = box.screen()->availableGeometry();
  auto rect = [](const QRect& r) {
    return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
  };
  if (!screen.contains(box.frameGeometry())) {
    return "the box, " + rect(box.frameGeometry()) + ", is not within the screen's " + rect(screen);
  }
  auto* ok = box.findChild<QPushButton*>("okButton");
  if (ok == nullptr || !ok->isVisible() ||
      !box.rect().contains(QRect(ok->mapTo(&box, QPoint()), ok->size()))) {
    return "OK is not within the box";
  }
  for (QTextEdit* view : box.findChildren<QTextEdit*>()) {
    const QSizeF text = view->document()->size();
    if (text.width() > view->viewport()->width()) {
      return QString("the %1 is %2 pixels wide in a view of %3")
          .arg(view->objectName())
          .arg(text.width())
          .arg(view->viewport()->width());
    }
    if (text.height() > view->viewport()->height() &&
        !(view->verticalScrollBar()->isVisible() && view->verticalScrollBar()->maximum() > 0)) {
      return QString("the %1 is %2 pixels high in a view of %3, without a scroll bar")
          .arg(view->objectName())
          .arg(text.height())
          .arg(view->viewport()->height());
    }
  }
  return {};
}

class ScriptedBoxes final : public Boxes {
 public:
  /// A message box as it was asked for.
  struct Shown {
    QWidget* owner = nullptr;
    BoxMessage message;
    bool onUserInterfaceThread = false;
  };
  /// A summary box as it was asked for.
  struct Summary {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
  };

  bool showMessage(QWidget* owner, const BoxMessage& message) override {
    if (message.summary) {
      summaries.push_back({owner, message.caption, message.text});
      return openFolder;
    }
    messages.push_back({owner, message, QThread::currentThread() == qApp->thread()});
    up = true;
    if (onMessage) onMessage(messages.back());
    up = false;
    return false;
  }
  void closeBox() override {
    if (up) ++closedWhileUp;
    up = false;
  }
  QString pickJpegFile(QWidget* owner) override {
    pickOwners.push_back(owner);
    if (picks.empty()) return {};
    const QString pick = picks.front();
    picks.pop_front();
    return pick;
  }

  std::vector<Shown> messages;
  /// Runs while a message box is up, before it is dismissed.
  std::function<void(const Shown&)> onMessage;
  /// True while a message box is up; closeBox takes it down.
  bool up = false;
  int closedWhileUp = 0;
  std::vector<Summary> summaries;
  /// The answer of the summary boxes: true chooses "Open Folder".
  bool openFolder = false;
  /// Answers of the next file-open boxes: a full path, or empty to cancel.
  std::deque<QString> picks;
  std::vector<QWidget*> pickOwners;
};

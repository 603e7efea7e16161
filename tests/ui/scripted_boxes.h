// A stand-in for the boxes a person would answer: the message boxes, the
// summary box and the file-open box. Each box is answered from its script
// and recorded.
#pragma once

#include <QApplication>
#include <QTest>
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

// Stand-ins for the boxes a person would answer: the message boxes, the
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

#include "ui/message_boxes.h"

// Readable values in failed comparisons of 8-bit strings.
namespace QTest {
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
}  // namespace QTest

class ScriptedBoxes final : public MessageBoxes {
 public:
  /// A message box as it was asked for.
  struct Shown {
    QWidget* owner = nullptr;
    platform::Message message;
    bool onUserInterfaceThread = false;
  };
  /// A summary box as it was asked for.
  struct Summary {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
  };

  void showMessage(QWidget* owner, const platform::Message& message) override {
    messages.push_back({owner, message, QThread::currentThread() == qApp->thread()});
    up = true;
    if (onMessage) onMessage(messages.back());
    up = false;
  }
  void closeBox() override {
    if (up) ++closedWhileUp;
    up = false;
  }
  bool showSummary(QWidget* owner, const QString& caption, const QString& text) override {
    summaries.push_back({owner, caption, text});
    return openFolder;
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
};

class ScriptedPicker final : public FilePicker {
 public:
  QString pickJpegFile(QWidget* owner) override {
    owners.push_back(owner);
    if (picks.empty()) return {};
    const QString pick = picks.front();
    picks.pop_front();
    return pick;
  }

  /// Answers of the next file-open boxes: a full path, or empty to cancel.
  std::deque<QString> picks;
  std::vector<QWidget*> owners;
};

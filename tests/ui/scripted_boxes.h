// Stand-ins for the boxes a person would answer: the file-open box, the
// message boxes and the modal loops of dialogs. While a ScriptedBoxes lives,
// each box is answered from its script and recorded.
#pragma once

#include <QApplication>
#include <QTest>
#include <QThread>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform_qt/dialog.h"
#include "platform_qt/file_dialog.h"
#include "platform_qt/message_box.h"

// Readable values in failed comparisons of 8-bit strings.
namespace QTest {
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
}  // namespace QTest

class ScriptedBoxes {
 public:
  /// What a file-open box was asked for.
  struct FileBoxRequest {
    std::vector<platform::FileFilter> filters;
    std::string defaultExtension;
    std::string initialFileName;
    unsigned flags = 0;
    QWidget* owner = nullptr;
  };

  /// A message box as it was asked for, and on which thread.
  struct ShownMessage {
    platform::MessageBoxRequest request;
    bool onUserInterfaceThread = false;
  };

  ScriptedBoxes() {
    previousMessages_ = platform::SetMessageBoxHook([this](const platform::MessageBoxRequest& r) {
      messages.push_back({r, QThread::currentThread() == qApp->thread()});
      if (onMessage) onMessage(r);
      return platform::IDOK;
    });
    previousFiles_ = platform::SetFileDialogHook(
        [this](const platform::CFileDialog& box, std::string& picked) {
          fileBoxes.push_back({box.Filters(), box.DefaultExtension(), box.InitialFileName(),
                               box.Flags(), box.Owner()});
          if (picks.empty()) return platform::IDCANCEL;
          std::optional<std::string> pick = picks.front();
          picks.pop_front();
          if (!pick) return platform::IDCANCEL;
          picked = *pick;
          return platform::IDOK;
        });
    previousModal_ = platform::SetModalHook([this](platform::CDialog& dialog) {
      modalTemplates.push_back(dialog.Template().id);
      return onModal ? onModal(dialog) : platform::IDOK;
    });
  }

  ~ScriptedBoxes() {
    platform::SetMessageBoxHook(std::move(previousMessages_));
    platform::SetFileDialogHook(std::move(previousFiles_));
    platform::SetModalHook(std::move(previousModal_));
  }

  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

  /// Answers of the next file-open boxes: a full path, or nullopt to cancel.
  /// With no answer left the box is cancelled.
  std::deque<std::optional<std::string>> picks;
  std::vector<FileBoxRequest> fileBoxes;

  std::vector<ShownMessage> messages;
  /// Runs while a message box is "up", before it is dismissed.
  std::function<void(const platform::MessageBoxRequest&)> onMessage;

  /// Templates of the dialogs run modally, in order.
  std::vector<int> modalTemplates;
  /// Runs in place of a dialog's modal loop; returns its result (IDOK if unset).
  std::function<int(platform::CDialog&)> onModal;

 private:
  platform::MessageBoxHook previousMessages_;
  platform::FileDialogHook previousFiles_;
  platform::ModalHook previousModal_;
};

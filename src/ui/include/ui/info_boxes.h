// The About and Copyrights boxes: information only, closed with OK, Escape
// or the close button.
#pragma once

#include <QDialog>

/// The product's name and version, its copyright line and the credits.
class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* owner);
};

/// The licence notice.
class CopyrightsBox : public QDialog {
  Q_OBJECT

 public:
  explicit CopyrightsBox(QWidget* owner);
};

/// The window flags of the program's dialogs: a title bar with the window
/// menu and the close button, no minimise or maximise box.
Qt::WindowFlags DialogWindowFlags();

// How the program's windows are framed and laid out: the dialog and the
// information boxes in dialog units of their font, so that they keep their
// proportions with any font.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

/// The window flags of every window of the program but the file-open box: a
/// title bar with the window menu and close button, no minimise or maximise.
inline Qt::WindowFlags DialogWindowFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}

/// A rectangle given in dialog units of `window`'s font, in pixels, each value
/// rounded half up on its own: a quarter of the average width of the 52 Latin
/// letters (rounded) across, an eighth of the font's height down.
inline QRect DialogRect(const QWidget& window, int x, int y, int width, int height) {
  const QFontMetrics metrics(window.font());
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int across = (letters / 26 + 1) / 2;
  auto scale = [](int units, int base, int per) { return (2 * units * base + per) / (2 * per); };
  return QRect(scale(x, across, 4), scale(y, metrics.height(), 8), scale(width, across, 4),
               scale(height, metrics.height(), 8));
}

/// A static text of `window`: plain, wrapped at word boundaries, from the top left.
inline QLabel* AddStaticText(QWidget* window, const char* text, const QRect& geometry) {
  auto* label = new QLabel(QString::fromUtf8(text), window);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

/// A button of `window`, named for tests.
inline QPushButton* AddButton(QWidget* window, const char* caption, const char* name,
                              const QRect& geometry) {
  auto* button = new QPushButton(QString::fromUtf8(caption), window);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  return button;
}

// Dialog units: the dialog layouts are given in units of the dialog's font,
// a quarter of its average character width across and an eighth of its
// height down, so that they keep their proportions with any font.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

class DialogUnits {
 public:
  /// The units of `font`: the average width of the 52 Latin letters,
  /// rounded, and the font's height.
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    across_ = (letters / 26 + 1) / 2;
    down_ = metrics.height();
  }

  /// A rectangle given in dialog units, in pixels; each value rounded on its own.
  QRect rect(int x, int y, int width, int height) const {
    return QRect(Scale(x, across_, 4), Scale(y, down_, 8), Scale(width, across_, 4),
                 Scale(height, down_, 8));
  }
  /// A size given in dialog units, in pixels.
  QSize size(int width, int height) const {
    return QSize(Scale(width, across_, 4), Scale(height, down_, 8));
  }

 private:
  // units x base / divisor, rounded half up (all values are positive).
  static int Scale(int units, int base, int divisor) {
    return (2 * units * base + divisor) / (2 * divisor);
  }

  int across_ = 0;
  int down_ = 0;
};

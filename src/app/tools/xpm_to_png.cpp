// Build helper: writes a picture of the program's icon (an XPM file) as PNG,
// for the desktop's icon theme.
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.png\n", argv[0]);
    return 2;
  }
  QImage image;
  if (image.load(QString::fromLocal8Bit(argv[1]), "XPM") &&
      image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    return 0;
  }
  std::fprintf(stderr, "%s: cannot write %s as %s\n", argv[0], argv[1], argv[2]);
  return 1;
}

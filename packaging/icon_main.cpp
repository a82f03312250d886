// vantaro-icon OUT.png: writes the program's icon as a PNG for the desktop.
#include <QImage>

#include <cstdio>

namespace vantaro {
QImage MainIconImage();
}

int main(int argc, char** argv) {
  if (argc != 2 || !vantaro::MainIconImage().save(argv[1], "PNG")) {
    std::fprintf(stderr, "usage: vantaro-icon OUT.png\n");
    return 1;
  }
  return 0;
}

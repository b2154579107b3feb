// Draws the station's icon at one size, for the icon theme's PNG folders:
//   xqj-icon-render ICON.svg SIZE OUT.png
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: xqj-icon-render ICON.svg SIZE OUT.png\n");
        return 2;
    }
    // Text that is no number reads as 0 and is refused below with the sizes under 1; digits with a
    // tail, such as "48px", read as 48.
    const int size = std::atoi(argv[2]);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || size < 1 || size > 1024) {
        std::fprintf(stderr, "xqj-icon-render: cannot draw %s at %s pixels\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; whatever the drawing leaves uncovered must come out
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Ends the drawing on the image before it is saved.
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "xqj-icon-render: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

/*
 * Indexes the picture files of a folder by key and turns a file into a pixmap the first time its
 * name is asked for. OpenImageLibrary builds a library and hands it to ImageRes after the check
 * for required names has passed, so a failed opening leaves ImageRes as it was. Painting goes
 * through ChromeImage, which reads ImageRes and falls back to an empty pixmap. ImagesCreate fills
 * the cache ahead of painting, and so has an effect only after a successful opening.
 */
#include "ui/ImageLibrary.h"

#include "ui/ChromeImageNames.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

// The pictures are resources of the static GUI library, which the linker
// would otherwise leave out.
static void InitChromeImageResources() {
    // The local static registers the resources once, however many libraries are built.
    // Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay at file
    // level.
    static const bool registered = [] {
        Q_INIT_RESOURCE(ChromeImages);
        return true;
    }();
    (void)registered;
}

std::unique_ptr<TImageLibrary> ImageRes;

TImageLibrary::TImageLibrary(const QString& folder) {
    InitChromeImageResources();
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
        const QString suffix = file.suffix().toLower();
        if (suffix == QLatin1String("svg") || suffix == QLatin1String("png") ||
            suffix == QLatin1String("bmp"))
            FFiles[ImageKey(file.completeBaseName().toStdString())] = file.filePath();
    }
}

bool TImageLibrary::Has(std::string_view name) const {
    return FFiles.count(ImageKey(name)) != 0;
}

std::vector<std::string> TImageLibrary::Missing() const {
    return MissingImages([this](std::string_view key) { return Has(key); });
}

QPixmap TImageLibrary::Pixmap(std::string_view name) const {
    const std::string key = ImageKey(name);
    if (const auto cached = FCache.find(key); cached != FCache.end())
        return cached->second;
    const auto file = FFiles.find(key);
    if (file == FFiles.end())
        return {};
    QPixmap pixmap;
    if (file->second.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(file->second);
        if (renderer.isValid()) {
            QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            pixmap = QPixmap::fromImage(image);
        }
    } else {
        pixmap.load(file->second);
    }
    // A picture that fails to load or render is kept as a null pixmap too, so it is not tried
    // again before Release.
    FCache[key] = pixmap;
    return pixmap;
}

QString OpenImageLibrary(const QString& folder) {
    auto library = std::make_unique<TImageLibrary>(folder);
    const std::vector<std::string> missing = library->Missing();
    if (!missing.empty()) {
        QString names;
        for (const std::string& name : missing)
            names +=
                (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(name);
        return QStringLiteral("The image library is incomplete; missing pictures: ") + names;
    }
    ImageRes = std::move(library);
    return {};
}

void ImagesCreate() {
    if (!ImageRes)
        return;
    for (const std::string& name : RequiredImageNames())
        ImageRes->Pixmap(name);
}

void ImagesFree() {
    // The library stays open and keeps its file index, so a later ChromeImage still works and
    // draws the picture again.
    if (ImageRes)
        ImageRes->Release();
}

QPixmap ChromeImage(std::string_view name) {
    return ImageRes ? ImageRes->Pixmap(name) : QPixmap();
}

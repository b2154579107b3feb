#pragma once

#include <QPixmap>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The station's image library: the chrome pictures kept as application
// resources (SVG drawings, or PNG/BMP files), found by name regardless of
// letter case. Pictures are drawn at their own size once and then kept.
class TImageLibrary {
public:
    // `folder` holds one file per picture, named after it ("bg.svg").
    explicit TImageLibrary(const QString& folder = QStringLiteral(":/images"));

    bool Has(std::string_view name) const;
    // The required pictures this library lacks; empty when it is complete.
    std::vector<std::string> Missing() const;
    // The picture, or an empty pixmap when there is none of that name.
    QPixmap Pixmap(std::string_view name) const;
    // Drops the drawn pictures; they are drawn again when next asked for.
    void Release() { FCache.clear(); }

private:
    std::map<std::string, QString> FFiles; // key -> file
    mutable std::map<std::string, QPixmap> FCache;
};

// The opened library, from start-up to the end of the process.
extern std::unique_ptr<TImageLibrary> ImageRes;

// Opens the application's library; the text of the error when a required
// picture is missing (then ImageRes stays empty), else an empty text.
QString OpenImageLibrary(const QString& folder = QStringLiteral(":/images"));

// Draws every shared picture once, so that painting never waits for it.
void ImagesCreate();
void ImagesFree();

// A chrome picture of the opened library (empty when none is open).
QPixmap ChromeImage(std::string_view name);

#include "picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include "strip_chart.h"

namespace ondalis {

const QStringList& pictureFormats() {
    static const QStringList formats = {"png", "svg"};
    return formats;
}

bool isPictureFile(const QString& path) {
    return pictureFormats().contains(QFileInfo(path).suffix().toLower());
}

bool writePicture(const StripChart& chart, QSize size, const QString& path, QString& error) {
    // Opened here, so a refusal comes with the system's reason.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    if (QFileInfo(path).suffix().toLower() == "svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(chart.title().isEmpty() ? QFileInfo(path).completeBaseName() : chart.title());
        QPainter p(&svg);
        chart.paint(p, size);
        p.end();
    } else {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        chart.paint(p, size);
        p.end();
        // The heading again, for what lists a picture's title rather than shows it.
        if (!chart.title().isEmpty()) image.setText("Title", chart.title());
        QImageWriter writer(&file, "png");
        if (!writer.write(image)) {
            error = writer.errorString();
            return false;
        }
    }
    // A full disk shows when the data leaves for the file.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace ondalis

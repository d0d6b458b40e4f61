#pragma once
// CFingerprintViewer: the picture area of the capture-image dialog. It draws a framed
// background and, over it, the last scanned image scaled to the area's height with its
// proportions kept and centred (diagnostics/viewer_scaling.h); an image wider than the area
// reaches past both sides and is clipped. The image is decoded once per load.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "diagnostics/viewer_scaling.h"

namespace orvane::views {

class CFingerprintViewer final : public QWidget {
    Q_OBJECT
public:
    explicit CFingerprintViewer(QWidget* parent = nullptr);

    // Drops the image and decodes `file` (by default the scanned image in the working
    // directory), then repaints. A file that cannot be decoded leaves only the frame.
    void LoadImageFile(const QString& file = QStringLiteral("_temp_finger_image.bmp"));

    [[nodiscard]] bool HasImage() const { return !m_image.isNull(); }
    // Where the image is drawn at the present size; none without an image.
    [[nodiscard]] std::optional<ImagePlacement> Placement() const;
    // The colour of the background inside the frame.
    [[nodiscard]] QColor BackgroundColour() const;

    QSize sizeHint() const override { return {480, 430}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace orvane::views

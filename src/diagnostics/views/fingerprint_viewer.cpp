/*
 * Shows one decoded image inside a framed background. LoadImageFile replaces the stored image and
 * asks for a repaint; paintEvent then gets the rectangle from Placement, which works it out anew
 * from the present widget size, so a resize leaves no old geometry behind. A null image is the
 * sign that there is nothing to draw.
 */
#include "diagnostics/views/fingerprint_viewer.h"

#include <QPainter>

namespace orvane::views {

CFingerprintViewer::CFingerprintViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CFingerprintViewer"));
    setAccessibleName(QStringLiteral("Fingerprint image"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 140);
}

void CFingerprintViewer::LoadImageFile(const QString& file) {
    m_image = QImage();
    // Any format the image library reads is taken; a bitmap file in practice.
    if (!m_image.load(file))
        m_image = QImage();
    update();
}

std::optional<ImagePlacement> CFingerprintViewer::Placement() const {
    if (m_image.isNull())
        return std::nullopt;
    return PlaceImage(width(), height(), m_image.width(), m_image.height());
}

QColor CFingerprintViewer::BackgroundColour() const {
    return palette().color(QPalette::Base);
}

void CFingerprintViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, BackgroundColour());
    if (const auto place = Placement()) {
        painter.save();
        // The clip leaves out the outermost pixel on each side, where the frame goes; restore()
        // lifts it again before the frame is drawn.
        painter.setClipRect(area.adjusted(1, 1, -1, -1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(place->x, place->y, place->width, place->height), m_image);
        painter.restore();
    }
    // The frame: one line in the palette's frame colour round the whole area.
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel past the rectangle's size. At 160
    // by 140 the rectangle is 159 by 139, so these lines fall on column 159 and row 139, still
    // inside the widget.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

} // namespace orvane::views

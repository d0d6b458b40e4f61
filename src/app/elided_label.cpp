/*
 * Draws a label's text shortened to the current width while the label itself keeps the whole text.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

#include "ui/value_label.h"

namespace orvane::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored: the label takes whatever width the layout gives it, so a longer text does not ask
    // for more room.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::SetText(const QString& text) {
    ui::ShowValue(this, text);
    setToolTip(text);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() +
                fontMetrics().horizontalAdvance(QStringLiteral("...")),
            margins.top() + margins.bottom() + fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + fontMetrics().horizontalAdvance(text()),
            margins.top() + margins.bottom() + fontMetrics().height()};
}

QString ElidedLabel::ShownText() const {
    // Worked out anew on each call, so a resize needs no stored state; text that fits comes back
    // unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // QLabel's own painting is not called: it would draw the full text, cut at the edge.
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

} // namespace orvane::app

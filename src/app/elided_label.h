#pragma once
// A one-line label that shows as much of its text as fits, ending in "...", and the whole text
// as its tooltip. text() stays the whole text, so readers of the label get all of it, and
// SetText tells the accessibility interface of the new value.

#include <QLabel>

namespace orvane::app {

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void SetText(const QString& text);
    // Narrow enough for any pane; as high as one line.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The text as drawn at the label's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane::app

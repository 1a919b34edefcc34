#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace tamsu {

// An indeterminate circular progress indicator: an arc turning in a colour, for as long as it
// is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(const QColor &color, int diameter, qreal strokeWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
    qreal m_strokeWidth;
    QVariantAnimation m_turn;
};

} // namespace tamsu

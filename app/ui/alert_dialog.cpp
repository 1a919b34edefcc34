/*
 * Builds an alert card: an optional icon tile beside the title, an optional message, and a
 * right-aligned row of pill buttons. Each button closes the route the card is shown in with its
 * action's answer. The card paints its own rounded background, its size hint bounds the width, and
 * open() shows it as a dialog route on a page stack.
 */
#include "ui/alert_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_colors.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"

namespace tamsu {

namespace {

QString buttonStyle(const AlertAction &action)
{
    // An invalid colour, as a default AlertAction leaves it, falls back to ink.
    const QColor fg = action.foreground.isValid() ? action.foreground : AppColors::ink;
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 20px;"
                          " padding: 0 16px; min-height: 40px; }"
                          "QPushButton:hover { background: %3; }")
        .arg(fg.name(QColor::HexArgb), action.background.name(QColor::HexArgb),
             (action.background.alpha() ? action.background.darker(108) : QColor(0, 0, 0, 14))
                 .name(QColor::HexArgb));
}

QLabel *styledLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    // Wrapping lets long text grow taller while sizeHint holds the card's width down.
    label->setWordWrap(true);
    return label;
}

} // namespace

AlertDialog::AlertDialog(const Alert &alert, QWidget *parent)
    : QWidget(parent)
    , m_alert(alert)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    // With a null icon there is no tile, and the title fills the header.
    if (!alert.icon.isNull()) {
        auto *tile = new QLabel;
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(alert.icon.pixmap(24, 24));
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                .arg(alert.iconBackground.name(QColor::HexArgb)));
        header->addWidget(tile, 0, Qt::AlignVCenter);
    }
    // Stretch 1 gives the title all the header width the tile does not use.
    header->addWidget(styledLabel(alert.title, Theme::headline()), 1);
    column->addLayout(header);

    if (!alert.message.isEmpty()) {
        column->addWidget(styledLabel(alert.message, Theme::body().withColor(AppColors::textSecondary)));
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The leading stretch pushes the buttons to the right, kept in list order.
    actions->addStretch(1);
    for (const AlertAction &action : alert.actions) {
        auto *button = new QPushButton(action.label);
        button->setFont(Theme::label().font());
        button->setCursor(Qt::PointingHandCursor);
        FocusRing::attach(button, 20);
        button->setStyleSheet(buttonStyle(action));
        const QVariant answer = action.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] {
            // The route is looked up at click time, so a card not shown in a route does nothing on
            // click.
            if (Route *route = Route::of(this)) {
                route->close(answer);
            }
        });
        actions->addWidget(button);
        m_buttons.append(button);
    }
    column->addSpacing(8);
    column->addLayout(actions);
}

QSize AlertDialog::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // The width is kept between 320 and maxWidth, e.g. natural 200 → 320 and 700 → 560. The height
    // is unchanged.
    return QSize(std::min(std::max(hint.width(), 320), maxWidth), hint.height());
}

void AlertDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::dialogBackground);
    // Only the rounded rectangle is filled; the corners outside the radius are not painted by this
    // widget.
    p.drawRoundedRect(rect(), cornerRadius, cornerRadius);
}

Route *AlertDialog::open(PageStack *stack, const Alert &alert, const DialogOptions &options)
{
    // The card is created without a parent and handed to showDialog, whose route is returned.
    return stack->showDialog(new AlertDialog(alert), options);
}

} // namespace tamsu

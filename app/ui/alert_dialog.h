#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "ui/page_stack.h"

namespace tamsu {

// A button of an alert: its label, the answer it closes the dialog with, and its colours (text
// colour on a transparent button when background is transparent).
struct AlertAction {
    QString label;
    QVariant answer;
    QColor foreground;
    QColor background = Qt::transparent;
};

// A simple alert: an optional icon on a tinted tile beside the title, a message and the actions,
// right-aligned in the order given.
struct Alert {
    QIcon icon;
    QColor iconBackground = Qt::transparent;
    QString title;
    QString message;
    QList<AlertAction> actions;
};

// The card of an alert dialog; each action closes the dialog's route with its answer.
class AlertDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 28;
    static constexpr int padding = 24;
    static constexpr int maxWidth = 560;

    explicit AlertDialog(const Alert &alert, QWidget *parent = nullptr);

    const Alert &alert() const { return m_alert; }
    // The action buttons, in order.
    QList<QWidget *> actionButtons() const { return m_buttons; }

    // Shows an alert as a dialog route on a stack.
    static Route *open(PageStack *stack, const Alert &alert, const DialogOptions &options = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Alert m_alert;
    QList<QWidget *> m_buttons;
};

} // namespace tamsu

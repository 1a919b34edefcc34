#pragma once

// Finds word-wrapped labels that are shown cut: lower than their text needs at the width they
// got, or reaching outside the widget that holds them.
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace tamsu::test {

// One line per cut label: its text, its size and the height its text needs.
inline QStringList cutWrappedLabels(const QWidget *root)
{
    QStringList cut;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->wordWrap() || !label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        const int needed = label->heightForWidth(label->width());
        const QWidget *holder = label->parentWidget();
        const bool inside = !holder || holder->rect().contains(label->geometry());
        if (label->height() < needed || !inside)
            cut << QStringLiteral("\"%1\": %2x%3 at %4,%5, needs height %6")
                       .arg(label->text())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(label->x())
                       .arg(label->y())
                       .arg(needed);
    }
    return cut;
}

} // namespace tamsu::test

/*
 * Builds the page shown once someone is signed in. buildHomeScreen hands out a new SignedInPage
 * with no parent, whose constructor puts a caption above the user's name in a centred column and
 * whose paintEvent fills the widget with the page background.
 */
#include "screens/signed_in_page.h"

#include "screens/home_route.h"
#include "ui/app_colors.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tamsu {

QWidget *buildHomeScreen(const QString &name)
{
    // With no parent, the caller owns the page and must either give it a parent or delete it.
    return new SignedInPage(name);
}

SignedInPage::SignedInPage(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto *caption = new QLabel(QStringLiteral("Signed in as"), this);
    caption->setFont(Theme::font(14));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary.name()));
    caption->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(name, this);
    label->setObjectName(QStringLiteral("signedInName"));
    label->setFont(Theme::font(28, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::ink.name()));
    label->setAlignment(Qt::AlignCenter);
    // Plain text keeps a name that contains markup from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    layout->addWidget(label);
}

void SignedInPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppColors::pageBackground);
}

} // namespace tamsu

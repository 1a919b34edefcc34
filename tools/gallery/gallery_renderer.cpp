/*
 * Turns a gallery entry into an image. It builds a fresh window holding a page stack and lets the
 * entry fill it. It then waits out the entry's settle time and any transition or snack-bar fade
 * still running, and grabs the window. It also parses WxH size strings.
 */
#include "gallery_renderer.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "gallery_registry.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"

namespace tamsu {

QCoro::Task<QImage> renderGalleryEntry(const GalleryEntry &entry, QSize size)
{
    // The window owns the layout and page stack as children, so all of it is deleted when the
    // coroutine finishes.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(entry.name);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stack = new PageStack;
    layout->addWidget(stack);
    window->resize(size);
    window->show();

    GalleryScene scene;
    scene.stack = stack;
    scene.size = size;
    entry.build(scene);

    co_await QCoro::sleepFor(scene.settle);
    // A transition or a snack bar's fade started late may still run (on a slow machine); each
    // ends within its own length.
    const auto *snackBar = stack->findChild<SnackBarView *>();
    // Rechecked every 50 ms; only the first SnackBarView found under the stack is watched.
    while (stack->isAnimating() || (snackBar && snackBar->isFading())) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await pause;
    }
    co_return window->grab().toImage();
}

QSize parseGallerySize(const QString &text)
{
    // Each side takes 2 to 5 digits: " 1440x900 " gives 1440 by 900, while "9x900" or "1440X900"
    // gives an invalid QSize.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return {};
    }
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace tamsu

// The showcase deck of the home page: the deck with saved images and with the placeholder cards
// (render at a phone size, for example 420x760), mid-flip, and the carousel (render at a tablet
// size, for example 1200x800).
#include "gallery_registry.h"
#include "support/fake_folders.h"
#include "support/image_files.h"
#include "ui/app_colors.h"
#include "ui/page_stack.h"
#include "widgets/showcase_card_stack.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

// Documents folders made for the gallery run: one with saved looks, one without a "Tamsu" folder.
struct Fixture {
    QTemporaryDir withImages;
    QTemporaryDir empty;
    test::FakeFolders folders;

    // Four 900x1200 JPEGs with vertical gradients, modified 0, 1, 2 and 3 minutes ago, so
    // tamsu_look_1 is the newest.
    Fixture()
    {
        const QString tamsu = withImages.filePath(QStringLiteral("Tamsu"));
        QDir().mkpath(tamsu);
        const QList<QColor> colors{QColor(0xC9, 0x7B, 0x63), QColor(0x5E, 0x6E, 0x8C),
                                   QColor(0x8F, 0xA8, 0x7E), QColor(0xB8, 0x93, 0x6A)};
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < colors.size(); ++i) {
            QImage image(900, 1200, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, 1200);
            g.setColorAt(0, colors.at(i).lighter(150));
            g.setColorAt(1, colors.at(i).darker(140));
            p.fillRect(image.rect(), g);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 70));
            p.drawEllipse(QPointF(450, 420), 170, 170);
            p.drawRoundedRect(QRectF(250, 620, 400, 520), 120, 120);
            p.end();
            // No padding here: the names run from tamsu_look_1.jpg to tamsu_look_4.jpg.
            const QString path = QDir(tamsu).filePath(QStringLiteral("tamsu_look_%1.jpg").arg(i + 1));
            image.save(path, "jpg", 85);
            test::setModified(path, now.addSecs(-60 * i));
        }
    }
};

Fixture &fixture()
{
    // Created once and never deleted, so both temporary directories stay for the whole run.
    static Fixture *s_fixture = new Fixture;
    return *s_fixture;
}

ShowcaseCardStack *pushDeck(GalleryScene &scene, bool withImages, int height)
{
    Fixture &f = fixture();
    // The folder is chosen before the deck is created, so the deck's load reads the directory this
    // scene asked for.
    f.folders.documentsFolder = withImages ? f.withImages.path() : f.empty.path();
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    // A 60 px top margin and a trailing stretch keep the deck near the top at its own height
    // instead of filling the page.
    layout->setContentsMargins(0, 60, 0, 0);
    // The height is the only value the scenes vary: 320 for the phone scenes and 360 for the
    // carousel.
    auto *deck = new ShowcaseCardStack(height, 4s, page);
    layout->addWidget(deck);
    layout->addStretch();
    scene.stack->push(page);
    scene.settle = 900ms;
    return deck;
}

const GalleryRegistration
    deckImages(QStringLiteral("home/showcase/deck"),
               QStringLiteral("The showcase deck with four saved looks (phone layout)."),
               [](GalleryScene &scene) { pushDeck(scene, true, 320); });

const GalleryRegistration
    deckPlaceholders(QStringLiteral("home/showcase/placeholders"),
                     QStringLiteral("The showcase deck of an empty folder: five placeholder cards."),
                     [](GalleryScene &scene) { pushDeck(scene, false, 320); });

const GalleryRegistration
    deckFlipping(QStringLiteral("home/showcase/flipping"),
                 QStringLiteral("The top card of the placeholder deck leaving, half-way through its flip."),
                 [](GalleryScene &scene) {
                     ShowcaseCardStack *deck = pushDeck(scene, false, 320);
                     // The tap waits for cardsLoaded so it lands on real cards. Press and release
                     // at the centre are sent synchronously with sendEvent, one right after the
                     // other.
                     QObject::connect(deck, &ShowcaseCardStack::cardsLoaded, deck, [deck] {
                         const QPoint centre = deck->rect().center();
                         QMouseEvent press(QEvent::MouseButtonPress, centre, deck->mapToGlobal(centre),
                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                         QMouseEvent release(QEvent::MouseButtonRelease, centre, deck->mapToGlobal(centre),
                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                         QCoreApplication::sendEvent(deck, &press);
                         QCoreApplication::sendEvent(deck, &release);
                     });
                     // The short settle captures the frame while the flip started by the tap is
                     // still under way.
                     scene.settle = 320ms;
                 });

const GalleryRegistration
    carousel(QStringLiteral("home/showcase/carousel"),
             QStringLiteral("The showcase carousel with four saved looks (tablet layout)."),
             [](GalleryScene &scene) { pushDeck(scene, true, 360); });

} // namespace

} // namespace tamsu

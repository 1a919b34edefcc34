/*
 * Exercises ShowcaseCardStack, a widget that shows a deck built from the newest images in a
 * sub-folder of the documents folder, or from fixed placeholder cards when there are none. The
 * deck turns on a click, on an automatic timer, and, on wide views, as a carousel that follows
 * drags. Documents prepares a temporary documents folder through FakeFolders and writes images
 * with staggered modification times. loadedDeck builds and shows a deck and waits for cardsLoaded,
 * while click and drag deliver mouse input. The tests then read the deck's cards, page, top index,
 * flip progress and decoded images, or render it to see where its painting fades out.
 */
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/fake_folders.h"
#include "support/image_files.h"
#include "widgets/showcase_card_stack.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// A documents folder in a temporary directory, with its "Tamsu" sub-folder.
struct Documents {
    // Owns the files on disk; every path below is valid only while this Documents object lives.
    QTemporaryDir dir;
    // Calling reset() on documentsFolder gives the case with no documents folder at all.
    test::FakeFolders folders;
    QString tamsu;

    // Points the fake documents folder at the temporary directory and creates the image
    // sub-folder, so each test starts with an empty folder.
    Documents()
    {
        folders.documentsFolder = dir.path();
        tamsu = dir.filePath(QStringLiteral("Tamsu"));
        QDir().mkpath(tamsu);
    }

    // Images named by their age order: the i-th is modified i minutes before the newest.
    QStringList addImages(const QStringList &names)
    {
        QStringList paths;
        // A single now for all files keeps the steps exact. The first name gets now and the second
        // gets now minus 60 seconds, so list order equals newest-first order.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < names.size(); ++i) {
            // Every image is 120 x 90, so only the modification times tell the files apart in
            // order.
            const QString path = test::writeImageFile(tamsu, names.at(i), QSize(120, 90));
            test::setModified(path, now.addSecs(-60 * i));
            paths.append(path);
        }
        return paths;
    }
};

// Builds a deck of height 320 with the given turn interval and shows it at the window size. It
// waits up to five seconds for cardsLoaded only while loading is still under way; a spy created
// after the signal had fired would otherwise wait in vain.
std::unique_ptr<ShowcaseCardStack> loadedDeck(std::chrono::milliseconds interval = 4s,
                                              QSize window = {400, 320})
{
    auto deck = std::make_unique<ShowcaseCardStack>(320, interval);
    deck->resize(window);
    deck->show();
    if (deck->isLoading()) {
        QSignalSpy loaded(deck.get(), &ShowcaseCardStack::cardsLoaded);
        loaded.wait(5000);
    }
    return deck;
}

// Clicks at a point in widget coordinates, rounded to whole pixels.
void click(QWidget *widget, QPointF at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
}

// Sends a press, ten evenly spaced moves 20 ms apart, and a release straight to the widget. The
// deck therefore sees a drag lasting about 200 ms rather than a jump, and the release reports no
// buttons held.
void drag(QWidget *widget, QPointF from, QPointF to)
{
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(20);
        send(QEvent::MouseMove, from + (to - from) * step / 10.0, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

class TestShowcaseCardStack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each label is the file name without its last extension, in lower case, with a leading tamsu_
    // prefix removed in any letter case, and cut to 14 characters.
    void shortLabel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::newRow("download name") << "/d/Tamsu/TAMSU_Evening_Look.PNG"
                                       << "evening_look";
        QTest::newRow("only the last extension") << "/d/photo.jpeg.png"
                                                 << "photo.jpeg";
        QTest::newRow("cut to 14") << "/d/a_very_long_file_stem.jpg"
                                   << "a_very_long_fi";
        // A name ending in a dot keeps the dot, because nothing follows it to count as an
        // extension.
        QTest::newRow("name ending in a dot") << "/d/photo."
                                              << "photo.";
        QTest::newRow("no extension") << "/d/Snapshot"
                                      << "snapshot";
        QTest::newRow("prefix only at the start") << "/d/my_tamsu_look.webp"
                                                  << "my_tamsu_look";
        // After the prefix goes, the stem is cut to its first 14 characters, which here end at the
        // first underscore.
        QTest::newRow("in-app download") << "/d/tamsu_1765432100000_ab12cd_1.jpg"
                                         << "1765432100000_";
    }
    void shortLabel()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(ShowcaseCardStack::shortLabelFromFile(path), label);
    }

    // Each row gives the number of images written, the cards expected (at most six, newest first),
    // and whether automatic turns run, which needs two or more cards.
    void cardsFromTheFolder_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("autoplay");
        QTest::newRow("eight images: six newest") << 8 << 6 << true;
        QTest::newRow("two images") << 2 << 2 << true;
        QTest::newRow("one image: no automatic turns") << 1 << 1 << false;
    }
    void cardsFromTheFolder()
    {
        QFETCH(int, images);
        QFETCH(int, cards);
        QFETCH(bool, autoplay);
        Documents documents;
        QStringList names;
        for (int i = 0; i < images; ++i) {
            names.append(QStringLiteral("tamsu_look%1.jpg").arg(i));
        }
        const QStringList paths = documents.addImages(names);
        auto deck = loadedDeck();
        QVERIFY(!deck->isLoading());
        QCOMPARE(deck->cards().size(), cards);
        for (int i = 0; i < cards; ++i) {
            const ShowcaseCardStack::CardData &card = deck->cards().at(i);
            // A label is Studio · followed by the short label, so tamsu_look0.jpg becomes look0,
            // and card i takes palette entry i.
            QCOMPARE(card.label, QStringLiteral("Studio · look%1").arg(i));
            QCOMPARE(card.colors, ShowcaseCardStack::palette()[i]);
            // Both the paths and the cards run newest first, so the same index matches them.
            QCOMPARE(card.imagePath, std::optional<QString>(paths.at(i)));
        }
        QCOMPARE(deck->isAutoplaying(), autoplay);
        QCOMPARE(deck->topIndex(), 0);
        // The starting page is 1000 times the card count: two cards start at 2000 and six at 6000.
        QCOMPARE(deck->page(), cards * 1000);
    }

    // Three setups that leave no usable image: no documents folder, a documents folder without the
    // sub-folder, and a sub-folder holding only a directory named like an image and a text file.
    void placeholdersWithoutImages_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no documents folder") << "none";
        QTest::newRow("missing Tamsu folder") << "missing";
        QTest::newRow("only sub-folders and other files") << "others";
    }
    void placeholdersWithoutImages()
    {
        QFETCH(QString, setup);
        Documents documents;
        if (setup == QLatin1String("none")) {
            documents.folders.documentsFolder.reset();
        } else if (setup == QLatin1String("missing")) {
            QDir(documents.tamsu).removeRecursively();
        } else {
            // A directory named album.png checks that only files are taken, not any entry with an
            // image-like name.
            QDir(documents.tamsu).mkpath(QStringLiteral("album.png"));
            test::writeFile(documents.tamsu, QStringLiteral("notes.txt"), "x");
        }
        auto deck = loadedDeck();
        QCOMPARE(deck->cards(), ShowcaseCardStack::placeholderCards());
        QStringList labels;
        for (const auto &card : deck->cards()) {
            labels.append(card.label);
        }
        QCOMPARE(labels, (QStringList{"Studio · terracotta", "Drape · dusk", "Weave · sage", "Loom · sand",
                                      "Atelier · slate"}));
        QCOMPARE(deck->cards().at(4).colors, ShowcaseCardStack::palette()[4]);
        // The five placeholders still turn automatically, unlike a deck with a single image.
        QVERIFY(deck->isAutoplaying());
        // The deck never creates the folder.
        if (setup == QLatin1String("missing")) {
            QVERIFY(!QFileInfo::exists(documents.tamsu));
        }
    }

    void imagesAreDecodedAtCardSize()
    {
        Documents documents;
        const QString big =
            test::writeImageFile(documents.tamsu, QStringLiteral("big.jpg"), QSize(2400, 1600));
        const QString broken = test::writeFile(documents.tamsu, QStringLiteral("broken.png"), QByteArray());
        // The broken file is empty and a minute older, so it becomes the second card.
        test::setModified(broken, QDateTime::currentDateTime().addSecs(-60));
        auto deck = loadedDeck();
        QCOMPARE(deck->cards().size(), 2);
        // Images are expected to be decoded at the card size times the device pixel ratio rather
        // than at the 2400 x 1600 source size; at a ratio of 2, for example, both sides double.
        const QSize pixels = (QSizeF(ShowcaseCardStack::cardSize) * deck->devicePixelRatioF()).toSize();
        QTRY_VERIFY(deck->images().find(big, pixels) && deck->images().find(broken, pixels));
        QCOMPARE(deck->images().find(big, pixels)->image.size(), pixels);
        // The broken file keeps its card and label; it is drawn with its gradient.
        QVERIFY(deck->images().find(broken, pixels)->failed());
        QCOMPARE(deck->cards().at(1).label, QStringLiteral("Studio · broken"));
        // Both faces are composed: the photo on the first, the gradient on the broken one.
        QTRY_VERIFY(deck->facesReady());
    }

    void clickFlipsTheTopCard()
    {
        Documents documents;
        documents.addImages({QStringLiteral("only.png")});
        auto deck = loadedDeck();
        QSignalSpy turned(deck.get(), &ShowcaseCardStack::topIndexChanged);
        // Clicks the middle of the 400 x 320 deck.
        click(deck.get(), QPointF(200, 160));
        QVERIFY(deck->isFlipping());
        // Waits until the flip is well under way, so the second click lands in the middle of it.
        QTRY_VERIFY(deck->flipProgress() > 0.2);
        const qreal progress = deck->flipProgress();
        // A click during the flip does not start it again.
        click(deck.get(), QPointF(200, 160));
        // Progress that has not gone backwards shows the second click did not restart the
        // animation.
        QVERIFY(deck->flipProgress() >= progress);
        QVERIFY(turned.wait(2000));
        QCOMPARE(turned.size(), 1);
        // With one card the same card comes back on top.
        QCOMPARE(deck->topIndex(), 0);
        QVERIFY(!deck->isFlipping());
        QCOMPARE(deck->flipProgress(), 0.0);
    }

    void autoplayTurnsTheDeck()
    {
        Documents documents;
        documents.addImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
        // A 60 ms interval makes two automatic turns likely well within the five-second limit.
        // With two cards the top index goes to 1 and then back to 0.
        auto deck = loadedDeck(60ms);
        QSignalSpy turned(deck.get(), &ShowcaseCardStack::topIndexChanged);
        QTRY_COMPARE_WITH_TIMEOUT(turned.size(), 2, 5000);
        QCOMPARE(turned.at(0).at(0).toInt(), 1);
        QCOMPARE(turned.at(1).at(0).toInt(), 0);
    }

    // A deck 1000 pixels wide runs as a carousel. Three cards start at page 3000, and an automatic
    // turn advances the page while the top index and flip state stay put.
    void carouselOnTablets()
    {
        Documents documents;
        documents.addImages({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
        QWidget window;
        window.resize(1000, 800);
        auto *deck = new ShowcaseCardStack(360, 60ms, &window);
        deck->setGeometry(0, 100, 1000, 360);
        window.show();
        QSignalSpy loaded(deck, &ShowcaseCardStack::cardsLoaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(deck->page(), 3000);
        // Automatic turns move the carousel a page at a time; clicks do not flip anything.
        QTRY_COMPARE_WITH_TIMEOUT(deck->page(), 3001, 3000);
        QCOMPARE(deck->topIndex(), 0);
        QVERIFY(!deck->isFlipping());
    }

    // What the deck draws ends softly inside the widget: the cards' shadows fade out before its
    // top and bottom edges, and the carousel's neighbours before its sides, so no edge of the
    // widget cuts a card, a label or a shadow.
    void cardsAndShadowsEndInsideTheDeck_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("deck on a phone") << QSize(420, 760) << 380 << 320;
        QTest::newRow("carousel on a tablet") << QSize(1000, 800) << 680 << 360;
    }

    void cardsAndShadowsEndInsideTheDeck()
    {
        QFETCH(QSize, window);
        QFETCH(int, width);
        QFETCH(int, height);
        Documents documents;
        QWidget page;
        page.resize(window);
        // A one-hour interval keeps automatic turns from moving anything while the deck is
        // rendered.
        auto *deck = new ShowcaseCardStack(height, 1h, &page);
        deck->move(10, 100);
        // Only the width is set; the deck keeps its own height, which includes the overflow above
        // the band it was built for, hence bandTop below.
        deck->resize(width, deck->height());
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(deck->facesReady(), 10000);
        QImage image(deck->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Rendering into a transparent image makes the alpha channel show exactly where the deck
        // paints.
        deck->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };

        const int centreX = width / 2;
        const int bandTop = ShowcaseCardStack::overflow().top();
        // A front card centred vertically in the band has its lower edge (height + card height) /
        // 2 below the band's top.
        const int cardBottom = bandTop + (height + ShowcaseCardStack::cardSize.height()) / 2;
        // The shadow shows under the front card and is gone at the widget's top and bottom rows.
        QVERIFY2(alpha(centreX, cardBottom + 12) > 8,
                 qPrintable(QString::number(alpha(centreX, cardBottom + 12))));
        // The top and bottom rows are sampled every 4 pixels, and an alpha of 2 out of 255 is the
        // most allowed.
        for (int x = 0; x < width; x += 4) {
            QVERIFY2(alpha(x, image.height() - 1) <= 2,
                     qPrintable(QStringLiteral("bottom row at %1").arg(x)));
            QVERIFY2(alpha(x, 0) <= 2, qPrintable(QStringLiteral("top row at %1").arg(x)));
        }
        // The phone row ends here, because only the carousel has neighbours at the sides.
        if (height == 320)
            return;
        // The carousel's neighbours, centred on the sides, show inside and fade out at the edges.
        const int middle = bandTop + height / 2;
        // Points an eighth of the width in from each side, plus 10 pixels, must be mostly opaque,
        // which shows the neighbour cards are drawn.
        QVERIFY2(alpha(width / 8 + 10, middle) > 100,
                 qPrintable(QString::number(alpha(width / 8 + 10, middle))));
        QVERIFY2(alpha(width - width / 8 - 10, middle) > 100,
                 qPrintable(QString::number(alpha(width - width / 8 - 10, middle))));
        for (int y = 0; y < image.height(); y += 4) {
            QVERIFY2(alpha(0, y) <= 2, qPrintable(QStringLiteral("left edge at %1").arg(y)));
            QVERIFY2(alpha(width - 1, y) <= 2, qPrintable(QStringLiteral("right edge at %1").arg(y)));
        }
    }

    void carouselFollowsDrags_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<int>("pages");
        // A page is half the view's width (500 here).
        QTest::newRow("one page left") << -500.0 << 1;
        QTest::newRow("one page right") << 500.0 << -1;
        // A 60-pixel move at the drag helper's pace is too short to turn a page, so the carousel
        // settles back.
        QTest::newRow("short drag springs back") << -60.0 << 0;
    }
    void carouselFollowsDrags()
    {
        QFETCH(qreal, dx);
        QFETCH(int, pages);
        Documents documents;
        documents.addImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
        QWidget window;
        window.resize(1000, 800);
        auto *deck = new ShowcaseCardStack(360, 1h, &window);
        deck->setGeometry(0, 0, 1000, 360);
        window.show();
        QSignalSpy loaded(deck, &ShowcaseCardStack::cardsLoaded);
        QVERIFY(loaded.wait(5000));
        const QPointF from(600, 180);
        drag(deck, from, from + QPointF(dx, 0));
        // Two cards start at page 2000. Dragging left (negative dx) moves forward a page, and
        // dragging right moves back.
        QTRY_COMPARE(deck->carouselPosition(), qreal(2000 + pages));
        QCOMPARE(deck->page(), 2000 + pages);
    }
};

// The moc include is required because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestShowcaseCardStack)
#include "tst_showcase_card_stack.moc"

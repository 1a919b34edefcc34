// The in-app browser's layers over a stand-in page (loading, connecting with its attempt
// count, the error view, the download box, the share overlay) and the share sheet dialog.
#include "gallery_registry.h"
#include "platform/share_sheet.h"
#include "screens/in_app_browser/in_app_webview_layers.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

namespace tamsu {

namespace {

// A light sign-in page standing in for the web view's page.
class StandInPage : public QWidget {
public:
    // Fills the background white, so the area around the painted card is white and not the
    // parent's colour.
    StandInPage()
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    // Each paint centres a 440x460 card on the widget's current size. A 800x600 page puts the
    // card's corner at (800/2-220, 600/2-230) = (180, 70). The field and the button below are
    // placed from that card rectangle.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect card(width() / 2 - 220, height() / 2 - 230, 440, 460);
        painter.setPen(QColor(0xDA, 0xDC, 0xE0));
        painter.drawRoundedRect(card, 8, 8);
        painter.setPen(QColor(0x20, 0x21, 0x24));
        painter.setFont(Theme::font(24));
        painter.drawText(card.adjusted(0, 60, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Sign in"));
        painter.setFont(Theme::font(16));
        painter.drawText(card.adjusted(0, 104, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("to continue to Tamsu Studio"));
        painter.setPen(QColor(0x80, 0x86, 0x8B));
        // The field box is the card inset 40 px on the left and right, starting 170 px down, so it
        // is 360 wide and 460-170-234 = 56 tall.
        painter.drawRoundedRect(card.adjusted(40, 170, -40, -234), 4, 4);
        painter.setFont(Theme::font(15));
        // Same rectangle as the box but inset 56 px on the left, which leaves 16 px of padding
        // before the label text.
        painter.drawText(card.adjusted(56, 170, -40, -234), Qt::AlignVCenter,
                         QStringLiteral("Email or phone"));
        // The pen is cleared so the filled button has no outline, then set to white again for its
        // label.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1A, 0x73, 0xE8));
        // The button is anchored to the card's right and bottom edges. QRect::right() is
        // left+width-1, so a card at x 180 gives right 619 and the button starts at x 489.
        painter.drawRoundedRect(QRect(card.right() - 130, card.bottom() - 80, 90, 40), 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(QRect(card.right() - 130, card.bottom() - 80, 90, 40), Qt::AlignCenter,
                         QStringLiteral("Next"));
    }
};

// The page is pushed first and the layers are then created as its child. Qt parenting makes the
// page own the layers, and apply() sets what they show from the given view.
void showLayers(GalleryScene &scene, const InAppLayersView &view)
{
    auto *page = new StandInPage;
    scene.stack->push(page);
    auto *layers = new InAppWebViewLayers(page);
    layers->apply(view);
}

// This is the starting view for scenes that must not show the loading state. The loading and
// connecting scenes use a default-constructed view instead.
InAppLayersView idle()
{
    InAppLayersView view;
    view.isLoading = false;
    return view;
}

const GalleryRegistration
    loading(QStringLiteral("in-app/loading"),
            QStringLiteral("The in-app browser while its page loads: the progress bar at 35 %."),
            [](GalleryScene &scene) {
                InAppLayersView view;
                // Progress is a fraction, so 0.35 is the 35 % the scene describes.
                view.progress = 0.35;
                showLayers(scene, view);
            });

const GalleryRegistration connecting(QStringLiteral("in-app/connecting"),
                                     QStringLiteral("The connecting overlay at the second recovery attempt."),
                                     [](GalleryScene &scene) {
                                         InAppLayersView view;
                                         view.isConnecting = true;
                                         // retryCount 2 is the second recovery attempt named in
                                         // the description.
                                         view.retryCount = 2;
                                         showLayers(scene, view);
                                     });

const GalleryRegistration errorView(QStringLiteral("in-app/error"),
                                    QStringLiteral("The error view with \"Retry\" and \"Go Back\"."),
                                    [](GalleryScene &scene) {
                                        InAppLayersView view = idle();
                                        view.hasError = true;
                                        showLayers(scene, view);
                                    });

const GalleryRegistration
    downloadBox(QStringLiteral("in-app/download-box"),
                QStringLiteral("The download box while the second of three downloads saves."),
                [](GalleryScene &scene) {
                    InAppLayersView view = idle();
                    view.isDownloading = true;
                    view.downloadLabel = QStringLiteral("Downloading 2/3...");
                    showLayers(scene, view);
                });

const GalleryRegistration
    shareOverlay(QStringLiteral("in-app/share-overlay"),
                 QStringLiteral("The share overlay while the second of three files is prepared."),
                 [](GalleryScene &scene) {
                     InAppLayersView view = idle();
                     view.isSharing = true;
                     view.shareStatus = QStringLiteral("Processing file 2 of 3...");
                     showLayers(scene, view);
                 });

const GalleryRegistration
    shareSheet(QStringLiteral("in-app/share-sheet"),
               QStringLiteral("The share sheet with three files from the page."), [](GalleryScene &scene) {
                   // The directory is static, so it lives for the whole run and its files still
                   // exist when the sheet reads them after this lambda returns. A local
                   // QTemporaryDir would remove them on return.
                   static QTemporaryDir s_folder;
                   ShareRequest request;
                   const QList<QPair<QString, int>> files = {
                       {QStringLiteral("tamsu_1765900000000_k3v9xa_1.png"), 482133},
                       {QStringLiteral("tamsu_1765900000000_k3v9xa_2.png"), 517402},
                       {QStringLiteral("tamsu_1765900000000_k3v9xa_3.jpg"), 201877}};
                   // Each file is filled with that many zero bytes so the sheet sees real files of
                   // the listed sizes. If open() fails, the entry is still added with its path.
                   for (const auto &[name, size] : files) {
                       QFile file(QDir(s_folder.path()).filePath(name));
                       if (file.open(QIODevice::WriteOnly))
                           file.write(QByteArray(size, '\0'));
                       // The MIME type comes from the extension: a name ending in ".png"
                       // (case-sensitive) gives image/png, and any other name, here the .jpg,
                       // gives image/jpeg.
                       request.files << ShareFile{file.fileName(), name.endsWith(QLatin1String(".png"))
                                                                       ? QStringLiteral("image/png")
                                                                       : QStringLiteral("image/jpeg")};
                   }
                   request.subject = QStringLiteral("Summer collection");
                   request.text = QStringLiteral("Summer collection");
                   scene.stack->push(new StandInPage);
                   ShareSheet::share(scene.stack, request);
               });

} // namespace

} // namespace tamsu

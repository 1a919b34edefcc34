// The send-to-phone dialog against a relay and a phone on 127.0.0.1: empty, with image and
// other tiles selected and not, and with a long list of files received from the phone.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "gallery_registry.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_session.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include "support/fake_relay.h"

namespace tamsu {

namespace {

// What a dialog of the gallery needs beside it, alive as long as the scene's page stack.
struct Fixture : QObject {
    // Members are built before the constructor body, so the relay already has its base address
    // when it is put into TAMSU_RELAY. The dialog, created after the fixture, can then read it.
    // The parent passed in is the scene's stack, which owns the fixture.
    explicit Fixture(QObject *parent)
        : QObject(parent)
    {
        qputenv("TAMSU_RELAY", relay.base().toUtf8());
    }
    test::FakeRelay relay;
    QTemporaryDir folder;
    // Stays null until the relay reports the dialog's "pc" join in the received scene.
    std::unique_ptr<test::FakePhone> phone;
};

// Draws a top-to-bottom gradient with a bold white caption sized at an eighth of the height (150
// for a 1200-high image). It returns the image as JPEG bytes at quality 85, held only in memory.
QByteArray picture(const QColor &top, const QColor &bottom, const QSize &size, const QString &caption)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillRect(image.rect(), fill);
    painter.setPen(Qt::white);
    painter.setFont(Theme::font(size.height() / 8.0, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The id is the first 16 hex characters of the SHA-1 of the bytes, so two files with equal
// contents get equal ids.
std::shared_ptr<SharedFile> record(const QString &name, const QByteArray &bytes, const QString &mime,
                                   bool selected)
{
    auto file = std::make_shared<SharedFile>();
    file->name = name;
    file->mime = mime;
    file->bytes = bytes;
    file->id =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
    file->selected = selected;
    return file;
}

SendToPhoneDialog *showDialog(GalleryScene &scene, Fixture *fixture, SharedFiles files)
{
    scene.settle = std::chrono::milliseconds(1500);
    scene.stack->push(new QWidget);
    DialogOptions options;
    options.barrierColor = Theme::barrierDark;
    options.barrierDismissible = false;
    options.insets = QMargins(12, 12, 12, 12);
    // Twice the 12 px insets (24x24) is added back before sizing. An 800x600 area is therefore
    // measured as 824x624.
    options.size = [](const QSize &area) { return sendToPhoneDialogSize(area + QSize(24, 24)); };
    // The download folder path points inside the fixture's temporary directory, which is removed
    // when the fixture goes.
    auto *dialog = new SendToPhoneDialog(nullptr, QStringLiteral("gallery-token"), std::move(files),
                                         fixture->folder.filePath(QStringLiteral("TAMSU Studio")));
    scene.stack->showDialog(dialog, options);
    return dialog;
}

// Six files of mixed kinds and selection: three JPEG pictures, a 3 MiB video, a 48 KiB PDF and a
// 5-byte README.
SharedFiles fixtureFiles()
{
    return {
        record(QStringLiteral("tamsu-20260316-101500-1.jpg"),
               picture(QColor(0xE1, 0x1D, 0x48), QColor(0x1E, 0x1B, 0x4B), QSize(900, 1200),
                       QStringLiteral("Look 1")),
               QStringLiteral("image/jpeg"), true),
        record(QStringLiteral("tamsu-20260316-101500-2.jpg"),
               picture(QColor(0x0E, 0xA5, 0xE9), QColor(0x0F, 0x17, 0x2A), QSize(1200, 800),
                       QStringLiteral("Look 2")),
               QStringLiteral("image/jpeg"), false),
        record(QStringLiteral("linen-summer-collection.jpg"),
               picture(QColor(0xF5, 0x9E, 0x0B), QColor(0x78, 0x35, 0x0F), QSize(800, 800),
                       QStringLiteral("Linen")),
               QStringLiteral("image/jpeg"), true),
        record(QStringLiteral("CLIP.MOV"), QByteArray(3 * 1024 * 1024, 'm'),
               QStringLiteral("video/quicktime"), true),
        record(QStringLiteral("price list for the autumn catalogue shoot.pdf"), QByteArray(48 * 1024, 'p'),
               QStringLiteral("application/pdf"), false),
        record(QStringLiteral("README"), QByteArray("notes"), QStringLiteral("application/octet-stream"),
               true),
    };
}

const GalleryRegistration
    empty(QStringLiteral("phone/send-to-phone-empty"),
          QStringLiteral("Send to phone with nothing on the page and nothing downloaded"),
          [](GalleryScene &scene) { showDialog(scene, new Fixture(scene.stack), {}); });

const GalleryRegistration tiles(QStringLiteral("phone/send-to-phone-tiles"),
                                QStringLiteral("Send to phone with image and other tiles, selected and not"),
                                [](GalleryScene &scene) {
                                    showDialog(scene, new Fixture(scene.stack), fixtureFiles());
                                });

const GalleryRegistration received(
    QStringLiteral("phone/send-to-phone-received"),
    QStringLiteral("Send to phone with a phone in the room that has sent a long list of files"),
    [](GalleryScene &scene) {
        // The scene keeps the fixture pointer so the join handler can create the phone on it.
        auto *fixture = new Fixture(scene.stack);
        showDialog(scene, fixture, fixtureFiles());
        // A longer settle leaves time for the phone to join, connect and send its eight files.
        scene.settle = std::chrono::milliseconds(3000);
        // The room is known once the dialog's client has joined.
        QObject::connect(
            &fixture->relay, &test::FakeRelay::joined, fixture,
            [fixture](const QString &room, const QString &role) {
                // Joins in any other role return here without creating a phone.
                if (role != QLatin1String("pc"))
                    return;
                fixture->phone = std::make_unique<test::FakePhone>(fixture->relay, room);
                // The files are sent only once the phone's socket has connected. Each is 1000
                // bytes, with ids "0" to "7" from its position.
                QObject::connect(&fixture->phone->socket(), &QWebSocket::connected, fixture, [fixture] {
                    const QStringList names{
                        QStringLiteral("IMG_2041.HEIC"),
                        QStringLiteral("IMG_2042.HEIC"),
                        QStringLiteral("mood board with the long name that does not fit on one line.png"),
                        QStringLiteral("fabric-swatch.jpg"),
                        QStringLiteral("IMG_2043.HEIC"),
                        QStringLiteral("voice memo.m4a"),
                        QStringLiteral("IMG_2044.HEIC"),
                        QStringLiteral("measurements.pdf")};
                    for (qsizetype i = 0; i < names.size(); ++i)
                        fixture->phone->put(QString::number(i), names[i], QByteArray(1000, 'x'));
                });
                // join() is called after the connected handler is in place, so the signal cannot
                // arrive before it is connected.
                fixture->phone->join();
            });
    });

} // namespace

} // namespace tamsu

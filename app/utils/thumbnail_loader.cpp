/*
 * Decodes images on a private thread pool and caches them under a key of size and path. request()
 * adds keys to the back of a queue, and startNext() takes them from that same back end, so the
 * newest request runs first, with at most maxThreadCount decodes at once. Each decode's watcher,
 * on finishing, caches the result unless clear() ran meanwhile, emits ready and starts the next
 * queued key.
 */
#include "utils/thumbnail_loader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "utils/image_decoding.h"

namespace tamsu {

QString ThumbnailLoader::Key::text() const
{
    // Size first, then path: 200×150 for "/a.jpg" gives "200x150:/a.jpg", so one file at two sizes
    // makes two entries.
    return QStringLiteral("%1x%2:").arg(size.width()).arg(size.height()) + path;
}

// Cache costs are in KiB: the default 96 MiB gives a limit of 98304, and a budget under 1 KiB
// still gives 1.
ThumbnailLoader::ThumbnailLoader(Fit fit, qint64 cacheBytes, qreal cornerFraction, QObject *parent)
    : QObject(parent)
    , m_fit(fit)
    , m_cornerFraction(cornerFraction)
    , m_cache(qMax<qint64>(1, cacheBytes / 1024))
{
    // Two workers keep the UI thread's share of the cores on a small machine.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
}

ThumbnailLoader::~ThumbnailLoader()
{
    // Drops decodes not yet started, then blocks until the running ones end, so no worker runs
    // while members are destroyed.
    m_pool.clear();
    m_pool.waitForDone();
}

const ThumbnailLoader::Result *ThumbnailLoader::find(const QString &path, const QSize &pixelSize) const
{
    return m_cache.object(Key{path, pixelSize}.text());
}

void ThumbnailLoader::request(const QString &path, const QSize &pixelSize)
{
    const Key key{path, pixelSize};
    const QString text = key.text();
    if (m_cache.contains(text) || m_running.contains(text)) {
        return;
    }
    // A key already queued is moved to the back, so asking again puts it first in line.
    const auto queued =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Key &k) { return k.text() == text; });
    if (queued != m_queue.end()) {
        m_queue.erase(queued);
    }
    m_queue.push_back(key);
    startNext();
}

void ThumbnailLoader::withdraw(const QString &path, const QSize &pixelSize)
{
    const QString text = Key{path, pixelSize}.text();
    std::erase_if(m_queue, [&](const Key &k) { return k.text() == text; });
}

void ThumbnailLoader::keepOnly(const QSet<QString> &paths)
{
    std::erase_if(m_queue, [&](const Key &k) { return !paths.contains(k.path); });
}

void ThumbnailLoader::clear()
{
    m_cache.clear();
    m_queue.clear();
    ++m_generation;
}

void ThumbnailLoader::waitForIdle()
{
    m_pool.waitForDone();
}

void ThumbnailLoader::startNext()
{
    while (!m_queue.empty() && m_running.size() < m_pool.maxThreadCount()) {
        const Key key = m_queue.back();
        m_queue.pop_back();
        const QString text = key.text();
        m_running.insert(text, key);
        auto *watcher = new QFutureWatcher<QImage>(this);
        const int generation = m_generation;
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, text, generation] {
            watcher->deleteLater();
            m_running.remove(text);
            // A decode started before clear() is dropped, though it still leaves m_running and
            // frees its slot.
            if (generation == m_generation) {
                auto *result = new Result{watcher->result()};
                const qint64 bytes = result->image.sizeInBytes();
                // A failed decode gives a null image of 0 bytes and costs 1, so failures are
                // cached too and not retried until clear(); a 160000-byte image costs 156.
                m_cache.insert(text, result, int(std::max<qint64>(1, bytes / 1024)));
                Q_EMIT ready(key.path, key.size);
            }
            startNext();
        });
        const Fit fit = m_fit;
        const qreal fraction = m_cornerFraction;
        watcher->setFuture(QtConcurrent::run(&m_pool, [path = key.path, size = key.size, fit, fraction] {
            if (fit == Fit::fit) {
                return decodeImageToFit(path, size);
            }
            const QImage image = decodeImageToFill(path, size);
            // Only filled, decoded images get round corners, with a radius that is a fraction of
            // the width: 0.1 on a 200 px wide image gives 20 px.
            return fraction > 0 && !image.isNull() ? roundedCorners(image, fraction * image.width()) : image;
        }));
    }
}

} // namespace tamsu

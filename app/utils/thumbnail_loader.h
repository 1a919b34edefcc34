#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <deque>

namespace tamsu {

// Decodes images at the size they are shown at, on worker threads, and keeps the results in a
// cache bounded by bytes. Requests wait in a queue, the latest first, so the tiles a user has just
// scrolled to are decoded before those scrolled past; a request that is no longer wanted can be
// withdrawn before it starts.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    enum class Fit { fill, fit };

    // One decoded image, or a failure (an undecodable or vanished file).
    struct Result {
        QImage image;
        bool failed() const { return image.isNull(); }
    };

    // With a corner radius (a fraction of the image's width), filled images come with their
    // corners cut round and transparent, so drawing one needs no clipping.
    explicit ThumbnailLoader(Fit fit, qint64 cacheBytes = 96LL * 1024 * 1024, qreal cornerFraction = 0,
                             QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    // The cached result for the file at this pixel size, or null.
    const Result *find(const QString &path, const QSize &pixelSize) const;
    // Queues a decode unless the result is cached or already queued or running.
    void request(const QString &path, const QSize &pixelSize);
    // Withdraws a queued request; a running decode completes and is cached.
    void withdraw(const QString &path, const QSize &pixelSize);
    // Withdraws every queued request for a path outside the set (tiles that left the view).
    void keepOnly(const QSet<QString> &paths);
    // Forgets every cached result and queued request (the files may have changed).
    void clear();

    int pendingCount() const { return int(m_queue.size()); }
    int runningCount() const { return int(m_running.size()); }
    // Waits until no decode runs (tests and benchmarks).
    void waitForIdle();

Q_SIGNALS:
    // A decode finished (see find()).
    void ready(const QString &path, const QSize &pixelSize);

private:
    struct Key {
        QString path;
        QSize size;
        QString text() const;
    };
    void startNext();

    Fit m_fit;
    qreal m_cornerFraction;
    QThreadPool m_pool;
    QCache<QString, Result> m_cache;
    std::deque<Key> m_queue;
    QHash<QString, Key> m_running;
    // Bumped by clear(), so a decode that started before it is not cached.
    int m_generation = 0;
};

} // namespace tamsu

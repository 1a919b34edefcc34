#pragma once

// Small measuring helpers shared by the image benchmarks (header-only).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/folders.h"

namespace tamsu::bench {

// Platform folders with a fixed Downloads and documents folder (either may be missing).
// Installs itself while it lives.
class FixedFolders : public Folders {
public:
    FixedFolders(std::optional<QString> downloads, std::optional<QString> documents)
        : m_downloads(std::move(downloads))
        , m_documents(std::move(documents))
    {
        Folders::setInstance(this);
    }
    ~FixedFolders() override { Folders::setInstance(nullptr); }
    std::optional<QString> downloads() const override { return m_downloads; }
    std::optional<QString> documents() const override { return m_documents; }
    std::optional<QString> applicationSupport() const override { return std::nullopt; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }

private:
    std::optional<QString> m_downloads;
    std::optional<QString> m_documents;
};

// Platform folders with only the documents folder set.
class DocumentsFolder : public FixedFolders {
public:
    explicit DocumentsFolder(QString documents)
        : FixedFolders(std::nullopt, std::move(documents))
    {
    }
};

// Platform folders with only the Downloads folder set.
class DownloadsFolder : public FixedFolders {
public:
    explicit DownloadsFolder(QString downloads)
        : FixedFolders(std::move(downloads), std::nullopt)
    {
    }
};

// Runs the web engine headless unless the environment says otherwise: offscreen, without the
// GPU and without the sandbox. Call it before the application object is made.
inline void useHeadlessWebEngineDefaults()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Records the longest gap between ticks of a 1 ms timer on the UI thread.
class StallMonitor {
public:
    StallMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestEnd = 0;
        m_longestBusy = 0;
        m_lastCpu = threadCpuNs();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap in milliseconds.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest / 1e6;
    }
    // When the longest gap ended, in milliseconds after start().
    double longestEndedAt() const { return m_longestEnd / 1e6; }
    // The most processor time that the UI thread spent between two ticks, in milliseconds: the
    // longest step of its own. On a loaded machine a gap also holds time that the thread was
    // ready but not running; this leaves that out.
    double longestBusy() const { return m_longestBusy / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestEnd = now;
        }
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestBusy = 0;
};

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// Resident memory of this process in MB (Linux).
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// A photograph-like JPEG (gradients and shapes, so it compresses as photos do), made once and
// kept in a cache folder between runs because large ones take a while to encode.
inline QString cachedJpeg(const QString &cacheFolder, QSize size, int seed)
{
    QDir().mkpath(cacheFolder);
    const QString path =
        QDir(cacheFolder)
            .filePath(QStringLiteral("%1x%2-%3.jpg").arg(size.width()).arg(size.height()).arg(seed));
    if (QFileInfo(path).size() > 0) {
        return path;
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor base = QColor::fromHsv((seed * 47) % 360, 110, 190);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(1, base.darker(160));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 24; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((seed * 31 + i * 57) % 360, 80, 230, 90));
        const qreal r = size.width() * (0.04 + 0.01 * (i % 7));
        p.drawEllipse(
            QPointF(size.width() * ((i * 37) % 100) / 100.0, size.height() * ((i * 61) % 100) / 100.0), r, r);
    }
    p.end();
    image.save(path, "jpg", 88);
    return path;
}

} // namespace tamsu::bench

/*
 * Writes optional diagnostics into one folder: a time-stamped log that only grows, named files
 * whose content is replaced whole, and one delayed snapshot of the main view. The folder is
 * resolved once, at construction, and when it is absent every writer returns at once. A
 * single-shot Qt timer starts the snapshot. It evaluates the probe script in the main view and
 * writes the result to "diag.txt", asks the page for its source, then stores a screenshot as
 * "view.png". The snapshot coroutine gets its own StudioDiagnostics built from the folder text, so
 * it never refers to the object that scheduled it.
 */
#include "studio/app/diagnostics.h"

#include "config/built_in_settings.h"
#include "studio/config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace tamsu {

namespace {

// Plain concatenation with no normalising: folder "/tmp/d" and name "diag.txt" give
// "/tmp/d/diag.txt".
QString fileIn(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Replaces the file's content; errors are ignored, as everywhere in diagnostics.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate keeps a shorter new content from leaving the tail of an older file. When the open
    // fails, nothing is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The diagnostics are taken by value, so the coroutine frame holds its own copy across every
// suspension.
QCoro::Task<void> runSnapshot(StudioDiagnostics diagnostics, StudioDiagnostics::ControllerGetter getter,
                              StudioDiagnostics::SourceRequest requestSource)
{
    WebViewController *controller = getter ? getter() : nullptr;
    if (!controller)
        co_return;

    auto probing = controller->evaluateJavascript(StudioDiagnostics::probeScript());
    const ScriptResult probe = co_await probing;
    // A failed probe is recorded as its error text. A JSON string is written as it is. Any other
    // JSON value is dumped on one line (indent -1), with invalid UTF-8 replaced instead of
    // throwing.
    if (!probe.ok) {
        diagnostics.writeText(QStringLiteral("diag.txt"), QStringLiteral("probe failed: ") + probe.error);
    } else if (probe.value.is_string()) {
        diagnostics.writeText(QStringLiteral("diag.txt"),
                              QString::fromStdString(probe.value.get<std::string>()));
    } else {
        diagnostics.writeText(QStringLiteral("diag.txt"),
                              QString::fromStdString(probe.value.dump(
                                  -1, ' ', false, nlohmann::json::error_handler_t::replace)));
    }

    if (requestSource) {
        try {
            // Any exception from the source request is swallowed by the catch below, so the
            // screenshot step always follows.
            co_await requestSource();
        } catch (...) {
            // The page's source is a nice-to-have; the screenshot still follows.
        }
    }

    // Ask again: the main view may have been released while the page was busy.
    controller = getter();
    if (!controller)
        co_return;
    const std::optional<QByteArray> screenshot = co_await controller->takeScreenshot();
    // A missing or empty screenshot writes nothing, so any earlier "view.png" stays as it was.
    if (screenshot && !screenshot->isEmpty())
        diagnostics.writeBytes(QStringLiteral("view.png"), *screenshot);
}

} // namespace

StudioDiagnostics::StudioDiagnostics()
    : m_folder(resolveDir())
{
}

StudioDiagnostics::StudioDiagnostics(std::optional<QString> folder)
    : m_folder(std::move(folder))
{
}

std::optional<QString> StudioDiagnostics::resolveDir()
{
    std::optional<QString> dir = StudioConfig::diagDir();
    // A missing setting or a failed mkpath leaves the folder empty, which turns every write into a
    // no-op. mkpath also creates missing parent folders and succeeds when the folder already
    // exists.
    if (!dir || !QDir().mkpath(*dir))
        return std::nullopt;
    return dir;
}

void StudioDiagnostics::log(const QString &message)
{
    if (!m_folder)
        return;
    QFile file(fileIn(*m_folder, QStringLiteral("browser.log")));
    // Append creates the file but never the folder: a folder removed meanwhile stays gone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Each line is the time stamp, one space, the message and a newline, all in UTF-8.
    file.write((timestamp(std::chrono::system_clock::now()) + QLatin1Char(' ') + message + QLatin1Char('\n'))
                   .toUtf8());
}

void StudioDiagnostics::writeText(const QString &name, const QString &text)
{
    writeBytes(name, text.toUtf8());
}

void StudioDiagnostics::writeBytes(const QString &name, const QByteArray &bytes)
{
    if (!m_folder)
        return;
    replaceFile(fileIn(*m_folder, name), bytes);
}

void StudioDiagnostics::scheduleSnapshot(ControllerGetter mainControllerGetter, SourceRequest requestSource)
{
    // With no folder, no timer is started at all.
    if (!m_folder)
        return;
    // Not tied to the studio's life: the snapshot runs once against whatever main view
    // the getter yields then.
    QTimer::singleShot(
        m_snapshotDelay, QCoreApplication::instance(),
        [folder = *m_folder, getter = std::move(mainControllerGetter), source = std::move(requestSource)] {
            // The lambda captures the folder text rather than `this`. The application object is
            // the timer's context, so only the application's end cancels the timer.
            runSnapshot(StudioDiagnostics(folder), getter, source);
        });
}

QString StudioDiagnostics::timestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Worked example: 1.234567 s after the epoch gives micros 1234567, millis 1234 and extraMicros
    // 567, so the text ends in ":01.234567". With extraMicros 5 the suffix is padded to "005", and
    // with 0 nothing is added.
    const qint64 micros = floor<microseconds>(time.time_since_epoch()).count();
    const qint64 millis = floor<milliseconds>(time.time_since_epoch()).count();
    const qint64 extraMicros = micros - millis * 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime)
                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

QString StudioDiagnostics::probeScript()
{
    // The script is built on the first call only. When the resource cannot be opened, the empty
    // result is cached and returned from then on.
    static const QString s_script = []() -> QString {
        QFile file(QStringLiteral(":/studio/diagnostics/probe.js"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // The host is dumped as a JSON string, so it reaches the script as a quoted and escaped
        // literal. The script becomes the file's trimmed text followed by "(" + that literal +
        // ")".
        const std::string host = nlohmann::json(std::string(builtin::kGoogleAccountsHost)).dump();
        return QString::fromUtf8(file.readAll()).trimmed() + QLatin1Char('(') + QString::fromStdString(host) +
               QLatin1Char(')');
    }();
    return s_script;
}

} // namespace tamsu

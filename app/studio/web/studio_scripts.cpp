/*
 * Loads the four studio page scripts from a folder, puts a freshly drawn nonce into the host-keys
 * script, and builds the user-script lists for the main view and the side panel. The nonce is
 * drawn once per load, so each StudioScripts value carries its own.
 */
#include "studio/web/studio_scripts.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <optional>
#include <stdexcept>

namespace tamsu {

namespace {

// The order fixes each text's index in load(): 0 hideGemini, 1 appFrame, 2 noAutoplay, 3 hostKeys.
constexpr std::array kAssetNames = {"hide_gemini.js", "app_frame.js", "no_autoplay.js", "host_keys.js"};

std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields no value, and load() turns that into an exception. An
    // empty file reads as an empty script and does not fail.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace

QCoro::Task<StudioScripts> StudioScripts::load()
{
    return load(QStringLiteral(":/assets/studio"));
}

QCoro::Task<StudioScripts> StudioScripts::load(QString assetFolder)
{
    // The assets are compiled-in resources, so reading all four is immediate; one that
    // cannot be read fails the whole load.
    std::array<QString, kAssetNames.size()> texts;
    for (std::size_t i = 0; i < kAssetNames.size(); ++i) {
        const std::optional<QString> text = readText(assetFolder + u'/' + QLatin1String(kAssetNames[i]));
        if (!text)
            throw std::runtime_error("Unable to load asset: assets/studio/" + std::string(kAssetNames[i]));
        texts[i] = *text;
    }

    StudioScripts scripts;
    scripts.m_nonce = drawNonce();
    scripts.m_hideGemini = texts[0];
    scripts.m_appFrame = texts[1];
    scripts.m_noAutoplay = texts[2];
    // Every occurrence of the placeholder in hostKeys becomes the nonce. The other three scripts
    // are kept exactly as read.
    scripts.m_hostKeys = texts[3].replace(QLatin1String(kNoncePlaceholder), scripts.m_nonce);
    co_return scripts;
}

QString StudioScripts::drawNonce()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // The hex digits follow the bytes of the four words in memory order.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex());
}

UserScript StudioScripts::script(const QString &source, bool mainFrameOnly)
{
    return UserScript{source, mainFrameOnly};
}

UserScripts StudioScripts::forMainView() const
{
    // Only hideGemini is confined to the main frame. forPanel drops hideGemini and appFrame and
    // adds noAutoplay.
    return {script(m_hideGemini, true), script(m_appFrame, false), script(m_hostKeys, false)};
}

UserScripts StudioScripts::forPanel() const
{
    return {script(m_noAutoplay, false), script(m_hostKeys, false)};
}

} // namespace tamsu

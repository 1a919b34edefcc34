#pragma once

#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QStringView>

namespace tamsu {

// Joins the page messages that the studio's page script sends in slices, so that no single
// call through the web channel carries more than one slice of a large message (a download
// of a hundred megabytes is a message of over a hundred million characters). A slice is
// the page message
//
//   "tamsu-part:" ID ":" INDEX ":" COUNT ":" TEXT
//
// ID names the message (1 to 64 letters, digits, "-" or "_", chosen by the page), INDEX
// counts from 0 to COUNT - 1 and the slices come in that order; the message is the TEXTs
// joined. Everything here is page input: a slice that does not continue its message ends
// that message, and the limits bound what a page can make the application hold.
class PageMessageJoiner {
public:
    static inline const QString kPrefix = QStringLiteral("tamsu-part:");

    struct Limits {
        qsizetype maxSliceChars = 512 * 1024;
        int maxSlices = 4096;
        // A message's text in UTF-8: a 100 MiB file is 140 million Base64 characters.
        qsizetype maxMessageBytes = qsizetype(160) * 1024 * 1024;
        // All unfinished messages together.
        qsizetype maxPendingBytes = qsizetype(320) * 1024 * 1024;
        int maxPendingMessages = 4;
    };

    enum class Outcome {
        pending,         // taken; the message goes on
        joined,          // the last slice: `message` holds the whole message
        malformed,       // not a slice; ignored
        outOfOrder,      // does not continue a message (its message, if any, is dropped)
        tooLarge,        // over a size limit (its message, if any, is dropped)
        tooManyMessages, // would start a message while the limit of unfinished ones is reached
    };

    struct Taken {
        Outcome outcome = Outcome::malformed;
        // The message's text in UTF-8, in its slices' order; only for `joined`.
        QByteArrayList message;
    };

    PageMessageJoiner();
    explicit PageMessageJoiner(Limits limits);
    ~PageMessageJoiner();
    PageMessageJoiner(const PageMessageJoiner &) = delete;
    PageMessageJoiner &operator=(const PageMessageJoiner &) = delete;

    // One slice: the page message's text after kPrefix.
    Taken take(QStringView slice);

    // The main view starts to leave its page: the messages begun so far are that page's.
    // The navigation may still be refused or turn into a download, and the page stays.
    void pageLeaving();
    // A page finished loading: the messages of a page left before it can never finish.
    void pageLoaded();
    // Drops every unfinished message.
    void clear();

    int pendingMessages() const { return int(m_messages.size()); }
    qsizetype pendingBytes() const { return m_pendingBytes; }

private:
    struct Message {
        QByteArrayList parts;
        int count = 0;
        qsizetype bytes = 0;
        int page = 0;
    };

    Taken refuse(Outcome outcome, const QString &id);
    void drop(const QString &id);

    Limits m_limits;
    QHash<QString, Message> m_messages;
    qsizetype m_pendingBytes = 0;
    // Counts the pages left; a message belongs to the page that was shown when it began.
    int m_page = 0;
};

} // namespace tamsu

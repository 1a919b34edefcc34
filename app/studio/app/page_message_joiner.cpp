/*
 * Reassembles page messages that arrive in slices. Each slice's header fields are parsed and
 * checked against the progress of its message. Unfinished messages are kept in a hash keyed by ID,
 * each with its parts, expected count, byte total and the page counter from when it began. A
 * running byte total over all of them enforces the shared limit. pageLeaving advances the page
 * counter and pageLoaded drops messages from earlier pages. Every dropped message's parts go to
 * releaseOffThread.
 */
#include "studio/app/page_message_joiner.h"

#include "utils/off_thread.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace tamsu {

namespace {

constexpr qsizetype kMaxIdChars = 64;
constexpr qsizetype kMaxNumberDigits = 9;

bool isIdCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'_';
}

// Reads the field up to the next ":" at `from` and moves `from` past that colon.
std::optional<QStringView> field(QStringView text, qsizetype &from, qsizetype maxChars)
{
    // The window is maxChars + 1 characters long, so a colon directly after a full-length field is
    // still found. With a maximum of 64, an ID of 64 characters is accepted and one of 65 is not.
    // A colon at 0 (an empty field) or no colon at all gives nullopt.
    const qsizetype colon = text.sliced(from, std::min(maxChars + 1, text.size() - from)).indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    const QStringView value = text.sliced(from, colon);
    from += colon + 1;
    return value;
}

// A decimal number of at most nine digits, without sign or blanks.
std::optional<int> number(QStringView digits)
{
    // At most nine digits keeps the value at or below 999,999,999, so it always fits in an int.
    if (digits.isEmpty() || digits.size() > kMaxNumberDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

PageMessageJoiner::PageMessageJoiner()
    : PageMessageJoiner(Limits{})
{
}

PageMessageJoiner::PageMessageJoiner(Limits limits)
    : m_limits(limits)
{
}

PageMessageJoiner::~PageMessageJoiner()
{
    clear();
}

PageMessageJoiner::Taken PageMessageJoiner::take(QStringView slice)
{
    qsizetype at = 0;
    const std::optional<QStringView> idField = field(slice, at, kMaxIdChars);
    // A bad ID returns the default Taken (malformed) and drops nothing.
    if (!idField || !std::all_of(idField->begin(), idField->end(), isIdCharacter))
        return {};
    const std::optional<QStringView> indexField = field(slice, at, kMaxNumberDigits);
    const std::optional<QStringView> countField =
        indexField ? field(slice, at, kMaxNumberDigits) : std::nullopt;
    const std::optional<int> index = indexField ? number(*indexField) : std::nullopt;
    const std::optional<int> count = countField ? number(*countField) : std::nullopt;
    // For example, "x:2:2:" (index equal to count) and a count of 0 are both malformed, and
    // neither drops any message.
    if (!index || !count || *count < 1 || *index >= *count)
        return {};
    const QString id = idField->toString();
    if (*count > m_limits.maxSlices)
        return refuse(Outcome::tooLarge, id);

    auto found = m_messages.find(id);
    if (*index == 0) {
        if (found != m_messages.end())
            return refuse(Outcome::outOfOrder, id);
        // A one-slice message never stays pending, so it skips the pending-count check.
        // tooManyMessages drops nothing.
        if (*count > 1 && m_messages.size() >= m_limits.maxPendingMessages)
            return {Outcome::tooManyMessages, {}};
    } else if (found == m_messages.end() || found->count != *count || found->parts.size() != *index) {
        return refuse(Outcome::outOfOrder, id);
    }

    const QStringView text = slice.sliced(at);
    if (text.size() > m_limits.maxSliceChars)
        return refuse(Outcome::tooLarge, id);
    QByteArray part = text.toUtf8();
    // Sizes are counted in UTF-8 bytes. Both the message limit and the overall limit are checked
    // before anything is stored.
    const qsizetype messageBytes = (found != m_messages.end() ? found->bytes : 0) + part.size();
    if (messageBytes > m_limits.maxMessageBytes || m_pendingBytes + part.size() > m_limits.maxPendingBytes)
        return refuse(Outcome::tooLarge, id);

    // The entry is inserted only after every check passes, so a refused first slice leaves no
    // trace. It is stamped with the current page counter.
    if (found == m_messages.end())
        found = m_messages.insert(id, Message{{}, *count, 0, m_page});
    found->parts.append(std::move(part));
    found->bytes = messageBytes;
    m_pendingBytes += found->parts.last().size();
    if (found->parts.size() < found->count)
        return {Outcome::pending, {}};

    Taken taken{Outcome::joined, std::move(found->parts)};
    // found->bytes already includes this last part, so the subtraction undoes every addition made
    // for the message.
    m_pendingBytes -= found->bytes;
    m_messages.erase(found);
    return taken;
}

void PageMessageJoiner::pageLeaving()
{
    ++m_page;
}

void PageMessageJoiner::pageLoaded()
{
    QStringList left;
    // IDs are gathered first and dropped afterwards, because drop erases entries from the hash
    // being iterated.
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
        // A message begun on page 0 is dropped once pageLeaving has made the counter 1. A message
        // begun after the leave carries 1 and stays.
        if (it->page < m_page)
            left.append(it.key());
    }
    for (const QString &id : left)
        drop(id);
}

void PageMessageJoiner::clear()
{
    while (!m_messages.isEmpty())
        drop(m_messages.cbegin().key());
}

PageMessageJoiner::Taken PageMessageJoiner::refuse(Outcome outcome, const QString &id)
{
    drop(id);
    return {outcome, {}};
}

void PageMessageJoiner::drop(const QString &id)
{
    const auto found = m_messages.find(id);
    if (found == m_messages.end())
        return;
    m_pendingBytes -= found->bytes;
    releaseOffThread(std::move(found->parts));
    m_messages.erase(found);
}

} // namespace tamsu

/*
 * Builds immutable, shared profile snapshots and derives the greeting name, the avatar letter and
 * the display name from their optional fields. Snapshots are made only through create, so each one
 * is reached through a shared pointer. copyWith makes a new object rather than changing one, which
 * lets listeners detect a change by pointer identity alone.
 */
#include "models/profile_snapshot.h"

#include <QRegularExpression>

namespace tamsu {

QString upperInitial(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // A high surrogate followed by a low one is a single character, so both code units go to
    // toUpper together.
    const bool pair = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    return text.left(pair ? 2 : 1).toUpper();
}

ProfileSnapshot::ProfileSnapshot(Fields fields)
    : m_fields(std::move(fields))
{
}

ProfileSnapshot::Ptr ProfileSnapshot::create(Fields fields)
{
    return Ptr(new ProfileSnapshot(std::move(fields)));
}

const ProfileSnapshot::Ptr &ProfileSnapshot::empty()
{
    static const Ptr s_empty = create({});
    return s_empty;
}

std::optional<QString> ProfileSnapshot::effectiveFirstName() const
{
    const QString first = m_fields.firstName.value_or(QString()).trimmed();
    if (!first.isEmpty())
        return first;
    const QString name = m_fields.name.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        // White space as trimmed() knows it, the no-break space included.
        static const QRegularExpression s_blanks(QStringLiteral("\\s+"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
        // "alpha   beta" splits on the whole run of blanks and yields "alpha".
        return name.split(s_blanks).constFirst();
    }
    return std::nullopt;
}

QString ProfileSnapshot::initial() const
{
    // When there is no usable first name, the name as stored, untrimmed, becomes the source.
    const QString source = effectiveFirstName().value_or(m_fields.name.value_or(QString()));
    if (source.isEmpty())
        return QStringLiteral("U");
    return upperInitial(source);
}

QString ProfileSnapshot::displayName() const
{
    const QString name = m_fields.name.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    const QString joined =
        m_fields.firstName.value_or(QString()) + QLatin1Char(' ') + m_fields.lastName.value_or(QString());
    return joined.trimmed();
}

ProfileSnapshot::Ptr ProfileSnapshot::copyWith(std::optional<QString> name) const
{
    Fields fields = m_fields;
    fields.name = std::move(name);
    return create(std::move(fields));
}

} // namespace tamsu

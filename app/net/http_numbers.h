#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace tamsu {

// Whether the text is one or more decimal digits and nothing else: no sign, no blank.
bool isDecimalDigits(QByteArrayView text);

// A Content-Length field's value: decimal digits only (no sign, no list), at most 18 of them so
// that it cannot overflow; none for anything else.
std::optional<qint64> parseContentLength(QByteArrayView value);

// What a message's Content-Length fields announce, their values joined into one list with
// commas. A sender may repeat the field or list the same length several times ("5, 5"); lengths
// that differ leave the body's end unknown, and the message is refused.
struct AnnouncedLength {
    enum class Verdict { length, noLength, differing };
    Verdict verdict = Verdict::noLength;
    qint64 length = 0; // with Verdict::length
};
AnnouncedLength parseContentLengthList(QByteArrayView values);

} // namespace tamsu

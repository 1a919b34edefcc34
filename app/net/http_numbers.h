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

} // namespace tamsu

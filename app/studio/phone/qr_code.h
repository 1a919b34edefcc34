#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tamsu {

// The modules of a QR code: the smallest version that holds the text as 8-bit data, error
// correction level M.
struct QrMatrix {
    int size = 0; // modules per side
    std::vector<bool> dark;

    bool isDark(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};

// Nothing when the text does not fit in any version.
std::optional<QrMatrix> encodeQr(const QString &text);

} // namespace tamsu

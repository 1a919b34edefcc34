#pragma once

#include "studio/widgets/painted_text.h"

#include <vector>

namespace tamsu {

// The text style of the wordmark's letters: white, heavy, no letter spacing, a line
// exactly as tall as the font size. The first three families are the wordmark's own;
// the last is a heavy sans-serif that Linux systems ship, so the word stays heavy
// where none of the others is installed.
PaintedTextStyle tamsuWordmarkStyle(double size);

// The wordmark "TAMSU" followed by a dot, measured letter by letter at one font size,
// so that a painter can place, animate and draw each letter on its own. Each letter
// is laid out alone, so no kerning applies between letters.
class WordmarkLayout {
public:
    explicit WordmarkLayout(double size);

    double size() const { return m_size; }
    const std::vector<PaintedText> &letters() const { return m_letters; }
    const std::vector<double> &letterOffsets() const { return m_letterOffsets; }
    double lettersWidth() const { return m_lettersWidth; }
    // Space between the last letter and the dot.
    double gap() const { return m_gap; }
    // The dot's diameter.
    double dot() const { return m_dot; }
    // The whole wordmark, dot included.
    double width() const { return m_width; }
    // Distance from the top of the first letter's layout to its alphabetic baseline.
    double baselineInLetter() const { return m_baselineInLetter; }

private:
    double m_size;
    std::vector<PaintedText> m_letters;
    std::vector<double> m_letterOffsets;
    double m_lettersWidth = 0;
    double m_gap = 0;
    double m_dot = 0;
    double m_width = 0;
    double m_baselineInLetter = 0;
};

} // namespace tamsu

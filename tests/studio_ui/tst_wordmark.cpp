/*
 * Checks the wordmark's layout and style at a font size of 72. The layout has a gap, a dot and a
 * total width, and five letters placed end to end from offset 0, each a single line exactly 72
 * tall with its baseline in the lower half. The style is a white, Black-weight font with a family
 * fallback list whose matched face is bold.
 */
#include "studio/widgets/tamsu_wordmark.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

using namespace tamsu;

class TestWordmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void metricsFollowTheSize()
    {
        // The expected values are 0.06 × 72 = 4.32 and 0.26 × 72 = 18.72; the full width is the
        // letters, then the gap, then the dot.
        const WordmarkLayout layout(72);
        QCOMPARE(layout.size(), 72.0);
        QVERIFY(qFuzzyCompare(layout.gap(), 4.32));
        QVERIFY(qFuzzyCompare(layout.dot(), 18.72));
        QVERIFY(qFuzzyCompare(layout.width(), layout.lettersWidth() + layout.gap() + layout.dot()));
    }

    void lettersFollowOneAnother()
    {
        const WordmarkLayout layout(72);
        QCOMPARE(layout.letters().size(), std::size_t(5));
        QCOMPARE(layout.letterOffsets().size(), std::size_t(5));
        QCOMPARE(layout.letterOffsets().front(), 0.0);
        // Each offset is the previous offset plus the previous letter's width; for example, offset
        // 1 equals letter 0's width because offset 0 is 0.
        for (std::size_t i = 1; i < layout.letterOffsets().size(); ++i) {
            QVERIFY(layout.letterOffsets()[i] > layout.letterOffsets()[i - 1]);
            QVERIFY(qFuzzyCompare(layout.letterOffsets()[i],
                                  layout.letterOffsets()[i - 1] + layout.letters()[i - 1].width()));
        }
        // The last letter ends exactly at lettersWidth, so no spacing is added between or after
        // the letters.
        QVERIFY(qFuzzyCompare(layout.letterOffsets().back() + layout.letters().back().width(),
                              layout.lettersWidth()));
        for (const PaintedText &letter : layout.letters()) {
            QCOMPARE(letter.lineCount(), 1);
            QCOMPARE(letter.height(), 72.0); // a line exactly as tall as the font size
        }
        // The baseline lies strictly between half the letter height (36) and its full height (72).
        QVERIFY(layout.baselineInLetter() > 36 && layout.baselineInLetter() < 72);
    }

    void styleIsHeavyWhiteType()
    {
        const PaintedTextStyle style = tamsuWordmarkStyle(72);
        QCOMPARE(style.color, QColor(Qt::white));
        QCOMPARE(style.height, 1.0);
        QCOMPARE(style.font.families(),
                 (QStringList{"Segoe UI Black", "Arial Black", "Segoe UI", "DejaVu Sans"}));
        QCOMPARE(style.font.weight(), QFont::Black);
        QCOMPARE(style.font.pixelSize(), 72);
        // Whatever family is found, the face drawn is a bold one.
        const QFontInfo found(style.font);
        // QFontInfo reports the face actually matched on this system; if it is not in the list,
        // the failure message prints its family.
        QVERIFY2(style.font.families().contains(found.family()), qPrintable(found.family()));
        QVERIFY(found.bold());
    }
};

QTEST_MAIN(TestWordmark)
#include "tst_wordmark.moc"

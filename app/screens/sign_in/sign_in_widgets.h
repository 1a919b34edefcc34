#pragma once

#include "ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QValidator>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

namespace tamsu {

class Spinner;
class DropShadow;

// Room beside and below a step's content, inside the step's own widget: the buttons' glows and
// the shaking code boxes reach into it instead of being cut off at the content's edge.
constexpr int kStepOverflowRoom = 24;

// Text that takes taps: a link-like line ("← Change number", "Resend code").
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
    void setStyle(const TextStyle &style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle m_style;
};

// The sign-in screen's main button: full width, amber, rounded, with an amber glow, the label in
// bold ink and a forward arrow; an ink spinner instead while loading (it takes no taps then).
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kRadius = 14;

    explicit PrimaryButton(const QString &label, QWidget *parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QSize sizeHint() const override { return QSize(240, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_loading = false;
    Spinner *m_spinner;
};

// "Verify" with a rounded forward arrow: amber with a glow when the code is complete, light grey
// otherwise; the change of look animates over 250 ms.
class VerifyButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 250;

    explicit VerifyButton(QWidget *parent = nullptr);
    void setReady(bool ready);
    bool isReady() const { return m_ready; }
    // 0 grey to 1 amber, as currently drawn.
    qreal readiness() const { return m_readiness; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyReadiness(qreal value);

    bool m_ready = false;
    qreal m_readiness = 0;
    QVariantAnimation m_change;
    DropShadow *m_glow;
};

// A white rounded box with a light grey border around the row of an input.
class InputBox : public QWidget {
    Q_OBJECT
public:
    explicit InputBox(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// The six code boxes in one row, spread evenly over the row's width and moved sideways by an
// offset (the shake). The boxes belong to the row's parent, so a shaken box may leave the row's
// rectangle without being cut off.
class CodeBoxRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 6;
    static constexpr int kBoxHeight = 58;
    static constexpr int kMaxBoxWidth = 56;

    explicit CodeBoxRow(QWidget *parent);
    QLineEdit *box(int index) const { return m_boxes.at(static_cast<size_t>(index)); }
    void setOffset(qreal offset);
    qreal offset() const { return m_offset; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeBoxes();

    std::array<QLineEdit *, kCount> m_boxes{};
    qreal m_offset = 0;
};

// The short grey handle bar at the top of the sheet.
class HandleBar : public QWidget {
    Q_OBJECT
public:
    explicit HandleBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The brand header: "TAMSU" very heavy and letter-spaced with an amber ".", and under it
// "WEAVING THE FUTURE OF FASHION" in small spaced amber capitals.
class BrandHeader : public QWidget {
    Q_OBJECT
public:
    explicit BrandHeader(Qt::Alignment align = Qt::AlignHCenter, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Alignment m_align;
};

// Accepts at most a number of user-perceived characters (a flag or an emoji counts once).
class CharacterLimitValidator : public QValidator {
    Q_OBJECT
public:
    CharacterLimitValidator(int limit, QObject *parent = nullptr);
    State validate(QString &input, int &position) const override;

private:
    int m_limit;
};

// Keeps the digits of what is typed or pasted, at most `maxDigits` of them, so a
// pasted "98765 43210" becomes 9876543210 instead of being refused whole.
class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    DigitsValidator(int maxDigits, QObject *parent = nullptr);
    State validate(QString &input, int &position) const override;

private:
    int m_maxDigits;
};

// Small line icons of the sign-in steps.
enum class LineIcon { chevronDown, person, timer };
QPixmap lineIcon(LineIcon kind, const QColor &color, int size);

// A label in a text style; rich text when it holds markup.
QWidget *styledLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
// "<text><amber .>": the step titles.
QString withAmberDot(const QString &text);

} // namespace tamsu

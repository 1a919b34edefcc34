#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QScrollArea;

namespace tamsu {

class AvatarTile;
class HomeController;
class ScrollAnchor;
class ShowcaseCardStack;
struct TextStyle;

// The home page (the first page of the home screen): the top bar with the bell and the avatar,
// the greeting, the studio card with Start and, while no Google session is known, the Google
// button, and the showcase. From 900 wide it is a two-column page, below that one column; a change
// of width moves the same parts into the other layout, so they keep their state, and the page
// keeps the place the user scrolled to. The taps are reported; the home screen acts on them.
class HomeContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;
    static constexpr int narrowDeckHeight = 320;
    static constexpr int wideDeckHeight = 360;
    static constexpr int sectionMaxWidth = 760;
    static constexpr int wideMaxWidth = 1200;

    explicit HomeContent(HomeController &controller, QWidget *parent = nullptr);

    bool isWide() const { return m_wide; }
    // The line above the welcome for the hour of the local time when the page was built.
    QString greetingLine() const;
    QString welcomeText() const;
    QAbstractButton *startButton() const { return m_startButton; }
    // Null while hidden (before the first Google check, or once a Google session is found).
    QAbstractButton *googleButton() const;
    QAbstractButton *bellButton() const { return m_bell; }
    AvatarTile *avatar() const { return m_avatar; }
    QWidget *showcaseDeck() const;

    // The local hour the greeting reads (tests); -1 goes back to the clock.
    void setHourForTesting(int hour);

Q_SIGNALS:
    void startRequested();
    void googleRequested();
    void bellRequested();
    void avatarRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);
    QWidget *columnPage();
    QWidget *widePage();
    void followWindow();
    QWidget *buildTopBar();
    QWidget *buildGreeting();
    QWidget *buildStudioCard();
    QWidget *buildShowcaseSection();
    TextStyle welcomeStyle() const;
    void refresh();
    void refreshProfile();
    int hour() const;

    HomeController &m_controller;
    bool m_wide = false;
    bool m_arranged = false;
    int m_testHour = -1;
    QScrollArea *m_scroll;
    ScrollAnchor *m_anchor = nullptr;
    // The parts that both layouts show, made once.
    QWidget *m_topBar = nullptr;
    QWidget *m_greeting = nullptr;
    QWidget *m_studioCard = nullptr;
    QWidget *m_showcase = nullptr;
    // The wide layout's block under the top bar, at least the page's height less 100.
    QPointer<QWidget> m_wideBlock;
    QLabel *m_brand = nullptr;
    QLabel *m_greetingLine = nullptr;
    QLabel *m_welcome = nullptr;
    QAbstractButton *m_startButton = nullptr;
    QAbstractButton *m_googleButton = nullptr;
    QAbstractButton *m_bell = nullptr;
    AvatarTile *m_avatar = nullptr;
    ShowcaseCardStack *m_deck = nullptr;
};

// A 40 by 40 tile with an icon, and a small amber dot over its top right corner when asked.
class IconTile : public QAbstractButton {
    Q_OBJECT
public:
    IconTile(const QString &icon, bool showDot, QWidget *parent = nullptr);
    bool showsDot() const { return m_showDot; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_showDot;
};

// The profile's avatar: an amber 40 by 40 tile holding the profile photo, or the profile's
// initial while there is no photo or it cannot be loaded.
class AvatarTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit AvatarTile(QWidget *parent = nullptr);
    void setProfile(const QString &initial, const QString &photoUrl);
    QString initial() const { return m_initial; }
    bool showsPhoto() const { return !m_photo.isNull(); }
    bool isLoadingPhoto() const { return m_loading; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initial;
    QString m_photoUrl;
    QImage m_photo;
    bool m_loading = false;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tamsu

#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tamsu {

class AppBottomNav;
class LibraryController;
class LibraryGrid;
class Spinner;

// The images of the user's "Tamsu" folder as a grid, newest first. A tap opens an image in the
// full-screen preview; a long press starts selection mode, in which taps select and the header
// offers Share and Delete. The screen reads and deletes files only (it creates the folder when it
// is missing).
class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    explicit LibraryScreen(QWidget *parent = nullptr);
    ~LibraryScreen() override;

    LibraryController &controller() const { return *m_controller; }
    LibraryGrid *grid() const { return m_grid; }
    AppBottomNav *navigation() const { return m_navigation; }

    // What the body shows, in its order of precedence.
    enum class Body { loading, error, empty, grid };
    Body body() const;

    // The header's parts and the path chip (tests and the gallery).
    QToolButton *leadingButton() const { return m_leading; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *shareButton() const { return m_share; }
    QToolButton *deleteButton() const { return m_delete; }
    QString title() const;
    QString pathText() const;
    QString countText() const;
    QString errorText() const;
    QPushButton *settingsButton() const { return m_settings; }

private:
    void rebuild();
    void onTileTapped(int index);
    void openPreview(int index);
    QCoro::Task<> shareSelected();
    QCoro::Task<> deleteSelected();

    LibraryController *m_controller;
    QToolButton *m_leading;
    QLabel *m_title;
    QToolButton *m_refresh;
    QToolButton *m_share;
    QToolButton *m_delete;
    QLabel *m_path;
    QLabel *m_count;
    QStackedWidget *m_body;
    Spinner *m_spinner;
    QLabel *m_error;
    QPushButton *m_settings;
    LibraryGrid *m_grid;
    AppBottomNav *m_navigation;
};

} // namespace tamsu

#pragma once

#include <QPointer>
#include <QWidget>

namespace tamsu::engine {

// The engine's view: the host puts it into its window, the application fills it with its
// root element.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);

    // Shows `root` filling the view, replacing (and deleting) the previous root element.
    void setRootElement(QWidget *root);
    QWidget *rootElement() const { return m_root; }

private:
    QPointer<QWidget> m_root;
};

} // namespace tamsu::engine

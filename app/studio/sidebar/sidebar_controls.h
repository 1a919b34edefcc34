#pragma once

#include <QWidget>

#include <functional>

namespace tamsu {

// Where the "Send to phone" pill goes in a studio of the given height, and whether the
// window is tall enough to show it.
struct SidebarGeometry {
    double height = 0;
    double scale = 1.0;

    // The pill's top edge; its bottom edge lies 70 × scale above the studio's bottom.
    double top() const { return height - 70 * scale - 42 * scale; }
    // More than 500 logical pixels above the pill, so it cannot cover the page's own sidebar.
    bool fits() const { return top() / scale > 500; }
};

// The "Send to phone" pill at the bottom left of the studio. It fills the box it is
// given (172 × 42 at scale 1) and runs `onTap` when clicked.
class SendToPhoneButton : public QWidget {
    Q_OBJECT
public:
    SendToPhoneButton(double scale, std::function<void()> onTap, QWidget *parent = nullptr);

    double scale() const { return m_scale; }

private:
    double m_scale;
};

} // namespace tamsu

#pragma once

#include <QWidget>

namespace tamsu {

// The root element: the application frame whose home is the launch screen.
class TamsuStudioApp : public QWidget {
    Q_OBJECT
public:
    explicit TamsuStudioApp(QWidget *parent = nullptr);
};

} // namespace tamsu

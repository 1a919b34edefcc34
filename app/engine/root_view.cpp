/*
 * Hosts one replaceable root widget in a margin-free vertical layout, deleting the previous root
 * when it is replaced.
 */
#include "engine/root_view.h"

#include <QVBoxLayout>

namespace tamsu::engine {

RootView::RootView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void RootView::setRootElement(QWidget *root)
{
    // Setting the current root again would otherwise delete it.
    if (m_root == root)
        return;
    delete m_root;
    m_root = root;
    if (root)
        layout()->addWidget(root);
}

} // namespace tamsu::engine

#include <QApplication>
#include <QMainWindow>

extern "C" QWidget *tamsu_app_main();

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TAMSU Studio"));
    window.setCentralWidget(tamsu_app_main());
    window.show();
    return QApplication::exec();
}

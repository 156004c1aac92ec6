// The floor for the start-up benchmark: a bare Qt Widgets window of the player's title and size, with
// nothing in it. Launch to its mapped window is what any Qt program on this machine pays.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zozuderu"));
    window.resize(500, 400);
    window.show();
    return app.exec();
}

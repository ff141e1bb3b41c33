#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("VESK");
    w.resize(1000, 718);
    w.show();
    return app.exec();
}

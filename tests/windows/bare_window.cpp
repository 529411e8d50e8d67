// The yardstick for the programs' start under Wine: a bare Qt Widgets
// window, built with the same Qt for Windows and started the same way, that
// does nothing but show itself. scripts/bench.sh times each program's start
// to its window beside this one's.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare window"));
    w.resize(400, 300);
    w.show();
    return app.exec();
}

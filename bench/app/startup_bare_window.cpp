// The floor of a Qt Widgets start-up: a QLabel in a QApplication, nothing
// else. bench_startup starts it beside the station.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Kalvitor KV512"));
    label.show();
    return app.exec();
}

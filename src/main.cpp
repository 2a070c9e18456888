// Entry point of Korvalis. The application shell replaces this placeholder with the real start-up.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Korvalis");
    label.show();
    return app.exec();
}

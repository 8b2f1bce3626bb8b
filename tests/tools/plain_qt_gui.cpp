// A plain program linked to Qt Gui and to the C++ and maths runtimes, naming its libraries in the
// usual order: its start's bindings are what check_same_bindings.sh compares a tool's with.
#include <QGuiApplication>
#include <cmath>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2) QGuiApplication app(argc, argv);
    double whole = 0;
    const std::string name(argv[0]);
    return std::modf(double(name.size()) / (argc + 2), &whole) > 1 ? 1 : 0;
}

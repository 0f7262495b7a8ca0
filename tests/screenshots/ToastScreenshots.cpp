// Renders the toasts, stacked as they show at the bottom right of the screen,
// over a light and a dark desktop, to PNG files in the folder given as the
// first argument.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyleFactory>

#include "app/Toasts.h"
#include "platform/sim/SimPanelWindowing.h"

namespace {

QPalette palette(bool dark) {
  QPalette p;
  p.setColor(QPalette::Window, QColor(dark ? "#2a2a2d" : "#f6f6f7"));
  p.setColor(QPalette::WindowText, QColor(dark ? "#f2f2f4" : "#1d1d1f"));
  p.setColor(QPalette::Base, QColor(dark ? "#3a3a3e" : "#ffffff"));
  p.setColor(QPalette::Highlight, QColor(dark ? "#4a90e2" : "#3584e4"));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  QApplication::setFont(font);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);

  for (bool dark : {false, true}) {
    QApplication::setPalette(palette(dark));
    // With a compositor, so the pictures keep the rounded corners' transparency.
    ToastCenter center(std::make_shared<platform::sim::SimPanelWindowing>(true), [](double, std::function<void()>) {});
    center.setAnimated(false);
    center.show(QStringLiteral("Key bindings saved"), 4, QStringLiteral("checkmark"));
    center.show(QStringLiteral("Configuration restored from a backup"), 4, QStringLiteral("exclamationmark.triangle"));
    center.show(QStringLiteral("Orvane could not save the latest configuration changes. Check disk space and file "
                               "permissions, then try again."),
                4, QStringLiteral("xmark.octagon"));
    const auto panels = center.visiblePanels();
    QRect bounds;
    for (ToastPanel* panel : panels) bounds |= panel->geometry();
    QImage image(bounds.size() + QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette(dark).color(QPalette::Window));
    QPainter painter(&image);
    for (ToastPanel* panel : panels)
      painter.drawPixmap(panel->geometry().topLeft() - bounds.topLeft() + QPoint(24, 24), panel->grab());
    painter.end();
    image.save(folder + "/toasts-" + (dark ? "dark" : "light") + ".png");
  }
  return 0;
}

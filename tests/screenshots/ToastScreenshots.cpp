// Renders the toasts, stacked as they show at the bottom right of the screen,
// over a light and a dark desktop, to PNG files in the folder given as the
// first argument.
#include <QApplication>
#include <QPainter>

#include "app/Toasts.h"
#include "platform/sim/SimPanelWindowing.h"
#include "screenshots/ScreenshotKit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  screenshots::useFusionLook();
  const QDir folder = screenshots::outputFolder(argc, argv);
  screenshots::forEachAppearance([&](const QString& appearance) {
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
    image.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&image);
    for (ToastPanel* panel : panels)
      painter.drawPixmap(panel->geometry().topLeft() - bounds.topLeft() + QPoint(24, 24), panel->grab());
    painter.end();
    image.save(folder.filePath("toasts-" + appearance + ".png"));
  });
  return 0;
}

#pragma once
// What the editor screenshot programs share: the Fusion look at 10 pt, the
// light and dark palettes, the output folder and a pass per appearance.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <functional>

#include "ui/DesktopStyle.h"

namespace screenshots {

inline QPalette lightPalette() {
  QPalette p = QStyleFactory::create("Fusion")->standardPalette();
  p.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF6));
  p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
  p.setColor(QPalette::Button, QColor(0xFB, 0xFB, 0xFC));
  p.setColor(QPalette::Highlight, QColor(0x1F, 0x6F, 0xEB));
  return p;
}

inline QPalette darkPalette() {
  QPalette p;
  const QColor window(0x23, 0x24, 0x28), base(0x2D, 0x2E, 0x33), text(0xEC, 0xEC, 0xEF);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x38, 0x39, 0x3F));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x3D, 0x8B, 0xFF));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9B, 0xA3));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7A, 0x7B, 0x82));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7A, 0x7B, 0x82));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7A, 0x7B, 0x82));
  p.setColor(QPalette::Light, QColor(0x4A, 0x4B, 0x52));
  p.setColor(QPalette::Mid, QColor(0x30, 0x31, 0x36));
  p.setColor(QPalette::Dark, QColor(0x1A, 0x1B, 0x1E));
  return p;
}

// The Fusion style and a 10 pt font, so the pictures do not depend on the desktop.
inline void useFusionLook() {
  QApplication::setStyle(new ui::DesktopStyle(QStyleFactory::create("Fusion")));
  QFont font = QApplication::font();
  font.setPointSizeF(10);
  QApplication::setFont(font);
}

// The folder named by the first argument (build/screenshots without one), made if missing.
inline QDir outputFolder(int argc, char** argv) {
  QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots"));
  folder.mkpath(".");
  return folder;
}

// Shows `content` (taken over) alone in a frame of `size` off screen, lets it
// settle (`settle` runs before the grab) and saves it as `path`.
// Lets layouts that grow inside a scroll area settle: each pass may post the
// next request (content, then the area), so a single pass can leave a view
// squeezed that a person never sees squeezed.
inline void settleLayouts() {
  for (int pass = 0; pass < 8; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

inline void saveFramed(const QString& path, QWidget* content, QSize size, const std::function<void()>& settle = {}) {
  QWidget frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  frame.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  frame.resize(size);
  frame.show();
  settleLayouts();
  if (settle) settle();
  settleLayouts();
  frame.grab().save(path);
}

// Runs `shoot` with the light palette, then with the dark one, passing
// "light" or "dark" for the file names.
inline void forEachAppearance(const std::function<void(const QString& appearance)>& shoot,
                              const QPalette& light = lightPalette(), const QPalette& dark = darkPalette()) {
  for (const auto& [appearance, palette] : {std::pair{QStringLiteral("light"), light},
                                            std::pair{QStringLiteral("dark"), dark}}) {
    QApplication::setPalette(palette);
    shoot(appearance);
  }
}

// An application icon written to `folder`/`name`.png: a rounded square in
// `color` with a white letter; returns the file's path.
inline QString letterIconFile(const QString& folder, const QString& name, const QColor& color, const QString& letter) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, 64);
  gradient.setColorAt(0, color.lighter(125));
  gradient.setColorAt(1, color);
  QPainterPath path;
  path.addRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
  p.fillPath(path, gradient);
  QFont font = QApplication::font();
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, letter);
  p.end();
  const QString file = folder + "/" + name + ".png";
  image.save(file);
  return file;
}

}  // namespace screenshots

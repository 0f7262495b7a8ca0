#pragma once
// Toasts: small click-through panels at the bottom right of the screen under
// the pointer, a message after an optional symbol (wrapped onto up to five
// lines, never cut short of its advice), gone by themselves
// after a while. At most three show at once; a newer one pushes the older ones
// up and evicts the oldest beyond three. A burst of toasts stays on the screen
// where it began. They never take the focus and let clicks through.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/PanelWindowing.h"
#include "ui/FloatingPanel.h"

class QScreen;
class QVariantAnimation;

class ToastPanel final : public ui::FloatingPanel {
  Q_OBJECT

 public:
  ToastPanel(std::shared_ptr<platform::PanelWindowing> windowing, const QString& message,
             const std::optional<QString>& symbolName);
  QString message() const { return m_message; }
  // The message as shown, one entry per line.
  QStringList shownLines() const { return m_lines; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_message;
  QStringList m_lines;
  QPalette m_palette;  // the heads-up surface's
  QString m_symbolName;  // empty without a symbol
  QColor m_symbolColor;
};

class ToastCenter : public QObject {
  Q_OBJECT

 public:
  // Runs `work` once after `seconds` (QTimer in the app; a manual clock in tests).
  using Schedule = std::function<void(double seconds, std::function<void()> work)>;
  // `windowing` tells whether the toasts may be translucent.
  explicit ToastCenter(std::shared_ptr<platform::PanelWindowing> windowing, Schedule schedule = {},
                       QObject* parent = nullptr);
  ~ToastCenter() override;

  // Main thread.
  void show(const QString& message, double duration, const std::optional<QString>& symbolName);
  std::vector<ToastPanel*> visiblePanels() const;  // oldest first
  // Whether slides and fades are drawn (off in tests and with reduced motion).
  void setAnimated(bool animated) { m_animated = animated; }

 private:
  struct Item;
  void dismiss(const std::shared_ptr<Item>& item);
  void fadeOutAndClose(const std::shared_ptr<Item>& item);
  void layout(bool easeOut);
  QScreen* screenForPointer() const;

  std::shared_ptr<platform::PanelWindowing> m_windowing;
  Schedule m_schedule;
  std::vector<std::shared_ptr<Item>> m_items;
  QPointer<QScreen> m_lockedScreen;
  bool m_animated = true;
};

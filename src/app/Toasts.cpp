#include "app/Toasts.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "app/ToastLayout.h"

namespace {
constexpr int kPaddingH = 16, kPaddingV = 10, kGap = 8, kIconSize = 16, kRadius = 12, kMaxLines = 5;

QFont toastFont() {
  QFont font = QApplication::font();
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

// The message broken into lines at word boundaries, at most kMaxLines of them
// (the last one elided when the message is longer still), and the widest line.
std::pair<QStringList, int> wrappedLines(const QString& message, const QFont& font, int maxWidth) {
  QTextLayout layout(message, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const QFontMetrics metrics(font);
  QStringList lines;
  int widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(maxWidth);
    QString text = message.mid(line.textStart(), line.textLength());
    if (lines.size() == kMaxLines - 1 && line.textStart() + line.textLength() < message.size()) {
      text = metrics.elidedText(message.mid(line.textStart()), Qt::ElideRight, maxWidth);
    }
    text = text.trimmed();
    lines << text;
    widest = std::max(widest, metrics.horizontalAdvance(text));
    if (lines.size() == kMaxLines) break;
  }
  layout.endLayout();
  return {lines, std::min(widest, maxWidth)};
}

// Symbols the app's messages use, drawn with the style's own icons.
QIcon iconForSymbol(const std::optional<QString>& name) {
  if (!name) return {};
  QStyle* style = QApplication::style();
  if (name->startsWith(QStringLiteral("exclamationmark"))) return style->standardIcon(QStyle::SP_MessageBoxWarning);
  if (name->startsWith(QStringLiteral("xmark"))) return style->standardIcon(QStyle::SP_MessageBoxCritical);
  if (name->startsWith(QStringLiteral("info"))) return style->standardIcon(QStyle::SP_MessageBoxInformation);
  if (name->startsWith(QStringLiteral("checkmark"))) return style->standardIcon(QStyle::SP_DialogApplyButton);
  if (name->startsWith(QStringLiteral("arrow.counterclockwise"))) return style->standardIcon(QStyle::SP_BrowserReload);
  return {};
}

}  // namespace

ToastPanel::ToastPanel(std::shared_ptr<platform::PanelWindowing> windowing, const QString& message,
                       const std::optional<QString>& symbolName)
    : FloatingPanel(std::move(windowing), Kind::overlay, Shape{kRadius, true}),
      m_message(message),
      m_icon(iconForSymbol(symbolName)) {
  setObjectName(QStringLiteral("toast"));
  setAttribute(Qt::WA_DeleteOnClose);

  const QFontMetrics metrics(toastFont());
  const int iconWidth = m_icon.isNull() ? 0 : kIconSize + kGap;
  const int maxText = ToastLayout::kMaxWidth - 2 * kPaddingH - iconWidth;
  // A long message wraps onto further lines rather than losing its end.
  const auto [lines, widest] = wrappedLines(message, toastFont(), maxText);
  m_lines = lines;
  const int width = std::min(ToastLayout::kMaxWidth, widest + iconWidth + 2 * kPaddingH);
  const int textHeight = metrics.lineSpacing() * (static_cast<int>(m_lines.size()) - 1) + metrics.height();
  const int height = std::max(textHeight, m_icon.isNull() ? 0 : kIconSize) + 2 * kPaddingV;
  setFixedSize(width, height);
}

void ToastPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A dark heads-up surface reads the same over light and dark desktops.
  paintSurface(painter, QColor(32, 33, 36), QColor(255, 255, 255, 40), 235 / 255.0);
  int x = kPaddingH;
  if (!m_icon.isNull()) {
    // Beside the first line.
    const QFontMetrics metrics(toastFont());
    const int top = m_lines.size() > 1 ? kPaddingV + (metrics.height() - kIconSize) / 2 : (height() - kIconSize) / 2;
    m_icon.paint(&painter, QRect(x, top, kIconSize, kIconSize));
    x += kIconSize + kGap;
  }
  painter.setFont(toastFont());
  painter.setPen(QColor(245, 245, 247));
  painter.drawText(QRect(x, kPaddingV, width() - x - kPaddingH, height() - 2 * kPaddingV),
                   Qt::AlignVCenter | Qt::AlignLeft, m_lines.join(QLatin1Char('\n')));
}

struct ToastCenter::Item {
  QPointer<ToastPanel> panel;
  QSize size;
  bool dismissed = false;
};

ToastCenter::ToastCenter(std::shared_ptr<platform::PanelWindowing> windowing, Schedule schedule, QObject* parent)
    : QObject(parent), m_windowing(std::move(windowing)), m_schedule(std::move(schedule)) {
  if (!m_schedule) {
    m_schedule = [this](double seconds, std::function<void()> work) {
      QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), this, std::move(work));
    };
  }
}

ToastCenter::~ToastCenter() {
  for (auto& item : m_items) {
    if (item->panel) delete item->panel.data();
  }
}

QScreen* ToastCenter::screenForPointer() const {
  const QPoint pointer = QCursor::pos();
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(pointer)) return screen;
  }
  return QGuiApplication::primaryScreen();
}

std::vector<ToastPanel*> ToastCenter::visiblePanels() const {
  std::vector<ToastPanel*> panels;
  for (const auto& item : m_items) panels.push_back(item->panel.data());
  return panels;
}

void ToastCenter::show(const QString& message, double duration, const std::optional<QString>& symbolName) {
  if (m_items.empty()) m_lockedScreen = screenForPointer();
  auto item = std::make_shared<Item>();
  item->panel = new ToastPanel(m_windowing, message, symbolName);
  item->size = item->panel->size();
  m_items.push_back(item);
  while (static_cast<int>(m_items.size()) > ToastLayout::kMaxVisible) {
    auto oldest = m_items.front();
    m_items.erase(m_items.begin());
    fadeOutAndClose(oldest);
  }
  layout(true);
  std::weak_ptr<Item> weak = item;
  QPointer<ToastCenter> self(this);
  m_schedule(duration, [self, weak] {
    auto strong = weak.lock();
    if (self && strong) self->dismiss(strong);
  });
}

void ToastCenter::layout(bool easeOut) {
  std::vector<QSize> sizes;
  for (const auto& item : m_items) sizes.push_back(item->size);
  QScreen* screen = m_lockedScreen ? m_lockedScreen.data() : screenForPointer();
  const auto frames = screen ? ToastLayout::targetFrames(screen->availableGeometry(), sizes)
                             : std::vector<QRect>(sizes.size());
  for (size_t i = 0; i < m_items.size(); ++i) {
    ToastPanel* panel = m_items[i]->panel;
    if (!panel) continue;
    const bool isNew = !panel->isVisible();
    if (isNew) {
      panel->move(frames[i].topLeft() + QPoint(0, ToastLayout::kSlideDistance));
      panel->setWindowOpacity(m_animated ? 0.0 : 1.0);
      panel->showWithoutActivating();
    }
    if (!m_animated) {
      panel->move(frames[i].topLeft());
      continue;
    }
    auto* slide = new QPropertyAnimation(panel, "pos", panel);
    slide->setDuration(static_cast<int>(ToastLayout::kAnimationDuration * 1000));
    slide->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    slide->setEndValue(frames[i].topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    if (isNew) {
      auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
      fade->setDuration(static_cast<int>(ToastLayout::kAnimationDuration * 1000));
      fade->setEasingCurve(QEasingCurve::OutCubic);
      fade->setEndValue(1.0);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
}

void ToastCenter::dismiss(const std::shared_ptr<Item>& item) {
  auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return;  // already dismissed or evicted
  m_items.erase(it);
  fadeOutAndClose(item);
  if (m_items.empty()) {
    m_lockedScreen = nullptr;
  } else {
    layout(false);
  }
}

void ToastCenter::fadeOutAndClose(const std::shared_ptr<Item>& item) {
  item->dismissed = true;
  ToastPanel* panel = item->panel;
  if (!panel) return;
  if (!m_animated) {
    panel->close();
    return;
  }
  auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
  fade->setDuration(static_cast<int>(ToastLayout::kAnimationDuration * 1000));
  fade->setEasingCurve(QEasingCurve::InCubic);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, panel, &QWidget::close);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

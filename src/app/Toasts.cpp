/*
 * Shows short messages as stacked panels that close after a delay. A panel wraps its text and
 * fixes its own size when built, and painting reuses those lines. The center keeps its live toasts
 * in one list, oldest first: showing appends, evicts from the front, lays out the rest and
 * schedules a dismissal. Dismissal takes the toast off the list before the others move, so they
 * close the gap while it fades. A toast off the list is no longer laid out, and its panel deletes
 * itself on closing.
 */
#include "app/Toasts.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "app/ToastLayout.h"
#include "platform/UsableScreenArea.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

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
    // On the fifth line, if text remains, the whole rest of the message is elided to one line's
    // width, so the ellipsis stands for all that did not fit.
    if (lines.size() == kMaxLines - 1 && line.textStart() + line.textLength() < message.size()) {
      text = metrics.elidedText(message.mid(line.textStart()), Qt::ElideRight, maxWidth);
    }
    // Trimming drops the space left at a break, so it does not count towards the widest line.
    text = text.trimmed();
    lines << text;
    widest = std::max(widest, metrics.horizontalAdvance(text));
    if (lines.size() == kMaxLines) break;
  }
  layout.endLayout();
  return {lines, std::min(widest, maxWidth)};
}

// The kit's symbol for a message's symbol name (a family's filled form when
// the kit has no symbol of that name), in its colour on the heads-up surface.
struct ToastSymbol {
  QString name;
  QColor color;
};
// The first matching prefix decides the colour, even when the kit has the exact symbol. For
// example, "info.bubble" keeps its own shape if the kit has it and otherwise becomes
// "info.circle.fill", in the accent colour either way. A name with no matching prefix is used only
// if the kit has it, in the label colour; otherwise the toast has no symbol.
std::optional<ToastSymbol> toastSymbol(const std::optional<QString>& name, const QPalette& hud) {
  if (!name) return std::nullopt;
  using ui::SystemColors;
  struct Family {
    const char* prefix;
    const char* symbol;
    QColor color;
  };
  const Family families[] = {
      {"exclamationmark", "exclamationmark.triangle.fill", SystemColors::orange(hud)},
      {"xmark", "xmark.circle.fill", SystemColors::red(hud)},
      {"info", "info.circle.fill", SystemColors::accent(hud)},
      {"checkmark", "checkmark", SystemColors::label(hud)},
      {"arrow.counterclockwise", "arrow.counterclockwise", SystemColors::label(hud)},
  };
  for (const Family& family : families) {
    if (!name->startsWith(QLatin1String(family.prefix))) continue;
    return ToastSymbol{ui::hasSymbol(*name) ? *name : QString::fromLatin1(family.symbol), family.color};
  }
  if (ui::hasSymbol(*name)) return ToastSymbol{*name, SystemColors::label(hud)};
  return std::nullopt;
}
}  // namespace

ToastPanel::ToastPanel(std::shared_ptr<platform::PanelWindowing> windowing, const QString& message,
                       const std::optional<QString>& symbolName)
    : FloatingPanel(std::move(windowing), Kind::overlay, Shape{kRadius, true}),
      m_message(message),
      m_palette(ui::SystemColors::hudPalette(QApplication::palette())) {
  if (const auto symbol = toastSymbol(symbolName, m_palette)) {
    m_symbolName = symbol->name;
    m_symbolColor = symbol->color;
  }
  setObjectName(QStringLiteral("toast"));
  // Closing the panel also deletes it, which is why the center holds it through a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);

  const QFontMetrics metrics(toastFont());
  const int iconWidth = m_symbolName.isEmpty() ? 0 : kIconSize + kGap;
  // With a symbol the text may be 460 - 32 - 24 = 404 pixels wide, without one 428. Painting must
  // use the same paddings, or the lines measured here no longer fit.
  const int maxText = ToastLayout::kMaxWidth - 2 * kPaddingH - iconWidth;
  // A long message wraps onto further lines rather than losing its end.
  const auto [lines, widest] = wrappedLines(message, toastFont(), maxText);
  m_lines = lines;
  const int width = std::min(ToastLayout::kMaxWidth, widest + iconWidth + 2 * kPaddingH);
  // Line spacing counts only between lines; the last one adds just its font height.
  const int textHeight = metrics.lineSpacing() * (static_cast<int>(m_lines.size()) - 1) + metrics.height();
  const int height = std::max(textHeight, m_symbolName.isEmpty() ? 0 : kIconSize) + 2 * kPaddingV;
  setFixedSize(width, height);
}

void ToastPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A dark heads-up surface reads the same over light and dark desktops.
  paintSurface(painter, ui::SystemColors::windowBackground(m_palette), ui::SystemColors::separator(m_palette),
               235 / 255.0);
  int x = kPaddingH;
  if (!m_symbolName.isEmpty()) {
    // Beside the first line.
    const QFontMetrics metrics(toastFont());
    // With several lines the symbol is centred on the first line's height; with a single line it
    // is centred in the whole panel.
    const int top = m_lines.size() > 1 ? kPaddingV + (metrics.height() - kIconSize) / 2 : (height() - kIconSize) / 2;
    painter.drawPixmap(QPoint(x, top), ui::symbolPixmap(m_symbolName, m_symbolColor, QSize(kIconSize, kIconSize),
                                                        devicePixelRatioF()));
    x += kIconSize + kGap;
  }
  painter.setFont(toastFont());
  painter.setPen(ui::SystemColors::label(m_palette));
  // No wrap flag is passed, so the text breaks just where the constructor broke it.
  painter.drawText(QRect(x, kPaddingV, width() - x - kPaddingH, height() - 2 * kPaddingV),
                   Qt::AlignVCenter | Qt::AlignLeft, m_lines.join(QLatin1Char('\n')));
}

struct ToastCenter::Item {
  QPointer<ToastPanel> panel;
  // Taken once at creation, so the toast keeps its place in the stack even if its panel has gone.
  QSize size;
  bool dismissed = false;
};

ToastCenter::ToastCenter(std::shared_ptr<platform::PanelWindowing> windowing, Schedule schedule, QObject* parent)
    : QObject(parent), m_windowing(std::move(windowing)), m_schedule(std::move(schedule)) {
  if (!m_schedule) {
    m_schedule = [this](double seconds, std::function<void()> work) {
      // Passing this as the context object drops the pending call when the center is destroyed. A
      // duration of 2.5 seconds becomes 2500 milliseconds.
      QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), this, std::move(work));
    };
  }
}

ToastCenter::~ToastCenter() {
  // Covers the toasts still listed; a panel already fading out has left the list and deletes
  // itself when it closes.
  for (auto& item : m_items) {
    if (item->panel) delete item->panel.data();
  }
}

QScreen* ToastCenter::screenForPointer() const {
  const QPoint pointer = QCursor::pos();
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(pointer)) return screen;
  }
  // Reached when the pointer lies on none of the screens. The result can be null when there is no
  // screen, which layout() allows for.
  return QGuiApplication::primaryScreen();
}

std::vector<ToastPanel*> ToastCenter::visiblePanels() const {
  std::vector<ToastPanel*> panels;
  for (const auto& item : m_items) panels.push_back(item->panel.data());
  return panels;
}

void ToastCenter::show(const QString& message, double duration, const std::optional<QString>& symbolName) {
  // The screen is chosen only when no toast is listed, so later toasts join the stack where it
  // stands.
  if (m_items.empty()) m_lockedScreen = screenForPointer();
  auto item = std::make_shared<Item>();
  item->panel = new ToastPanel(m_windowing, message, symbolName);
  item->size = item->panel->size();
  m_items.push_back(item);
  // Eviction comes before layout(), so frames are worked out only for the toasts that stay. With
  // three showing, a fourth pushes out the first.
  while (static_cast<int>(m_items.size()) > ToastLayout::kMaxVisible) {
    auto oldest = m_items.front();
    m_items.erase(m_items.begin());
    fadeOutAndClose(oldest);
  }
  layout(true);
  // The callback must not keep the toast alive: once evicted, its item is freed and the lock
  // fails. The guarded self pointer covers a custom schedule that runs the work after the center
  // has gone.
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
  // The locked screen turns null if it is unplugged; the pointer's screen then takes over.
  QScreen* screen = m_lockedScreen ? m_lockedScreen.data() : screenForPointer();
  const auto frames = screen ? ToastLayout::targetFrames(platform::usableScreenArea(*screen), sizes)
                             : std::vector<QRect>(sizes.size());
  for (size_t i = 0; i < m_items.size(); ++i) {
    ToastPanel* panel = m_items[i]->panel;
    if (!panel) continue;
    // A panel not yet visible is one just added; it starts 16 pixels below its target and fades in
    // while it rises.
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
    // No start value is set, so the slide begins wherever the panel is now. Qt stops a running
    // animation of the same property when a new one starts, so a toast can be redirected halfway.
    // The panel owns the animation, which therefore cannot outlive it.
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

// The item must be the caller's own reference, not an element of m_items, because erasing would
// invalidate that before the fade uses it.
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
  // The panel closes only once the fade has ended, and closing deletes it.
  connect(fade, &QPropertyAnimation::finished, panel, &QWidget::close);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

#pragma once
// The form controls of the inspector's parameter editors, so every row looks
// and behaves alike: a labelled row with a 96-point label column, a pop-up
// picker, a one-line text field, a path row with a choose button, the
// Command-digit hint badge and the validation message line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace ui {

class InspectorPropertyRow : public QWidget {
 public:
  static constexpr int kLabelWidth = 96;
  InspectorPropertyRow(const QString& title, QWidget* content, Qt::Alignment verticalAlignment = Qt::AlignVCenter,
                       QWidget* parent = nullptr);
  QLabel* titleLabel() const { return m_title; }

 private:
  QLabel* m_title;
};

// A small key cap over the top-right corner of a control, 7 px right of and
// 9 px above it, drawn above the neighbours without taking part in the layout
// and letting clicks through. Its owner decides when it is active (the hints
// are on, or Ctrl is held). It lives in the nearest scrolling content or the
// window around the control, so the control's bounds never clip it, and goes
// with the control. A badge without a text never shows.
class KeyboardHintBadge : public QLabel {
  Q_OBJECT  // found by type among the other labels

 public:
  // How far the cap reaches past its control's right edge.
  static constexpr int kOverhang = 7;

  KeyboardHintBadge(const QString& symbol, QWidget* target);
  ~KeyboardHintBadge() override;
  // The cap's own size, whatever the layout around it.
  QSize sizeHint() const override;
  void setActive(bool active);
  bool isActive() const { return m_active; }
  QWidget* target() const { return m_target; }
  // Sets every badge of a control inside `root` (or of `root`) active or not.
  static void setActiveWithin(const QWidget* root, bool active);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void place();
  bool coversOtherControl(const QRect& cap) const;
  // The lowest bottom edge of text above the target that `cap` would cover (0 when none).
  int textAbove(const QRect& cap) const;
  QWidget* overlayHost() const;
  void watchAncestors(QWidget* host);

  QPointer<QWidget> m_target;
  QList<QPointer<QWidget>> m_watched;
  bool m_active = false;
};

struct InspectorControlOptions {
  bool canEdit = true;
  // Badge text; the badge is active only with a text and hints enabled.
  std::optional<QString> badge;
  bool hintsEnabled = false;
};

// A picker row: a combo box without its own label, titled by the row.
QComboBox* makeInspectorPicker(const QString& title, const QString& accessibilityIdentifier,
                               const InspectorControlOptions& options, QWidget* parent = nullptr);
// A text field that shows the caller's text and reports every edit.
QLineEdit* makeInspectorTextField(const QString& title, const QString& text, const QString& accessibilityIdentifier,
                                  const InspectorControlOptions& options, std::function<void(const QString&)> onChange,
                                  QWidget* parent = nullptr);

// The path (wrap-friendly, selectable, revealed on double click) or "No path
// selected", and a choose button under it.
class InspectorPathChooseRow : public QWidget {
 public:
  InspectorPathChooseRow(const std::optional<QString>& path, const QString& buttonTitle,
                         const InspectorControlOptions& options, std::function<void()> choose,
                         std::function<void(const QString&)> reveal, QWidget* parent = nullptr);
  QPushButton* chooseButton() const { return m_button; }
  QLabel* pathLabel() const { return m_path; }
  QLabel* iconLabel() const { return m_icon; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* m_icon = nullptr;
  QLabel* m_path = nullptr;
  QPushButton* m_button = nullptr;
  QString m_pathText;
  std::function<void(const QString&)> m_reveal;
};

// "exclamationmark.circle.fill" and a message line under a control.
class InspectorValidationMessage : public QWidget {
 public:
  explicit InspectorValidationMessage(const QString& message, QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 private:
  QLabel* m_text;
};

// A copy of a path that wraps: a zero-width space after every separator
// ("/", "-", "_", "."), and between the letters of a name too long for a line.
QString wrappedPathDisplayText(const QString& path);
// The caption font used under controls.
QFont captionFont(const QFont& base);

}  // namespace ui

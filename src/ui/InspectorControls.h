#pragma once
// The form controls of the inspector's parameter editors, so every row looks
// and behaves alike: a labelled row with a 96-point label column, a pop-up
// picker, a one-line text field, a path row with a choose button, the
// Command-digit hint badge and the validation message line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

// A small key badge over a control, shown while Command (Ctrl) is held and the
// badge is active.
class KeyboardHintBadge : public QLabel {
 public:
  KeyboardHintBadge(const QString& symbol, QWidget* target);
  ~KeyboardHintBadge() override;
  void setActive(bool active);
  bool isActive() const { return m_active; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void place();

  QWidget* m_target;
  bool m_active = false;
  bool m_commandHeld = false;
  int m_monitor = 0;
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

#pragma once
// Building blocks of the parameter editors: outlined multi-line text editors,
// the buffered insert-text editor, the argument editor, picker and path rows
// that can be updated in place, and the collapsible "Options" group. Each
// shows what the caller passes and reports edits; setting a value from the
// draft never reports it back.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/InspectorControls.h"

namespace editor {

// A vertical layout on `widget` without margins, `spacing` apart.
QVBoxLayout* stackLayout(QWidget* widget, int spacing);
// Caption text under controls, secondary colour unless a colour is given.
QLabel* makeCaptionLabel(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt,
                         qreal sizeDelta = 0);
// A labelled row (label column 96 points wide) whose title may wrap.
ui::InspectorPropertyRow* makePropertyRow(const QString& title, QWidget* content,
                                          Qt::Alignment alignment = Qt::AlignVCenter);
// A control indented to the column of the labelled rows' controls.
QWidget* indentedToControls(QWidget* control);
// Replaces a line edit's text only when it differs, so the caret stays.
void syncText(QLineEdit* field, const QString& text);
// Selects the item whose data equals `value` without reporting it (none: no selection).
void syncPicker(QComboBox* picker, const QVariant& value);

// A monospaced plain-text editor inside a rounded, 1-point outline in the
// separator colour (red while it warns), with height limits.
class OutlinedTextEditor : public QWidget {
 public:
  OutlinedTextEditor(int minimumHeight, int idealHeight, int maximumHeight, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return m_editor; }
  // The field's name for a screen reader, also on its viewport, which hands
  // the focus to the field and so reads as focused with it.
  void setFieldName(const QString& name);
  // Replaces the text without reporting it; the caret stays where it can.
  void setText(const QString& text);
  QString text() const { return m_editor->toPlainText(); }
  void setWarning(bool warning);
  bool showsWarning() const { return m_warning; }
  // Called with the whole text after every user edit.
  std::function<void(const QString&)> onEdit;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* m_editor;
  int m_idealHeight;
  bool m_warning = false;
  bool m_settingText = false;
};

// The insert-text field: edits its own copy of the text, passes each edit
// through the sanitizer, keeps the sanitized text and always reports it.
class BufferedTextEditor : public OutlinedTextEditor {
 public:
  BufferedTextEditor(std::function<QString(const QString&)> sanitize, std::function<void(const QString&)> onChange,
                     QWidget* parent = nullptr);
};

// "Arguments" or "Launch arguments": a labelled outlined editor over
// "One argument per line.", reporting the whole text at every change.
class ArgumentLinesEditor : public QWidget {
 public:
  ArgumentLinesEditor(const QString& title, const QString& accessibilityIdentifier, bool canEdit,
                      std::function<void(const QString&)> onChange, QWidget* parent = nullptr);
  void setText(const QString& text) { m_editor->setText(text); }
  OutlinedTextEditor* editor() const { return m_editor; }

 private:
  OutlinedTextEditor* m_editor;
};

// A labelled picker row whose items carry their values as data.
class PickerRow : public QWidget {
 public:
  PickerRow(const QString& title, const QString& accessibilityIdentifier, const ui::InspectorControlOptions& options,
            QWidget* parent = nullptr);
  QComboBox* picker() const { return m_picker; }
  void addItem(const QString& text, const QVariant& value, const QIcon& icon = {});
  void setValue(const QVariant& value) { syncPicker(m_picker, value); }
  // Called with the chosen item's value when the user picks one.
  std::function<void(const QVariant&)> onChoose;

 private:
  QComboBox* m_picker;
};

// A labelled path row ("Path", "Open with") that rebuilds its content when the path changes.
class PathRow : public QWidget {
 public:
  PathRow(const QString& prefix, const QString& buttonTitle, const ui::InspectorControlOptions& options,
          std::function<void()> choose, std::function<void(const QString&)> reveal, QWidget* parent = nullptr);
  void setPath(const std::optional<QString>& path);
  ui::InspectorPathChooseRow* row() const { return m_row; }

 private:
  ui::InspectorControlOptions m_options;
  QString m_buttonTitle;
  std::function<void()> m_choose;
  std::function<void(const QString&)> m_reveal;
  std::optional<QString> m_path;
  QWidget* m_holder;
  ui::InspectorPathChooseRow* m_row = nullptr;
};

// A titled group that shows its content while expanded; the owner decides
// whether it is expanded, the header only asks.
class OptionsDisclosure : public QWidget {
 public:
  OptionsDisclosure(const QString& title, QWidget* content, QWidget* parent = nullptr);
  void setExpanded(bool expanded);
  bool isExpanded() const { return m_expanded; }
  QToolButton* header() const { return m_header; }
  // Called with the wanted state when the user clicks the header.
  std::function<void(bool)> onToggle;

 private:
  QToolButton* m_header;
  QWidget* m_content;
  bool m_expanded = false;
};

}  // namespace editor

/*
 * Routes the editor's outside actions to whichever service the host supplied and falls back to
 * Qt's desktop facilities when there is none. The helpers that take an environment test its
 * members at every call, so a service set later is picked up. The focus lookup wraps Qt's text
 * widgets in an adapter that gives text and selection in one common form.
 */
#include "editor/action/ActionEditorEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "editor/action/InsertTextEditing.h"
#include "platform/Opener.h"
#include "platform/Pasteboard.h"

namespace editor {

QUrl referenceURL(const QString& topic) {
  return QUrl(QStringLiteral("https://orvane.tirl.name/references/") + topic);
}

std::optional<QString> chooseEditorPath(const ActionEditorEnvironment& env, ChooseFileKind kind, QWidget* parent) {
  // A supplied chooser gets the kind alone. The parent counts just for the fallback, which
  // receives its top-level window.
  if (env.choosePath) return env.choosePath(kind);
  return choosePath(kind, parent ? parent->window() : nullptr);
}

void openEditorURL(const ActionEditorEnvironment& env, const QUrl& url) {
  if (env.openURL) {
    env.openURL(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

void revealEditorPath(const ActionEditorEnvironment& env, const QString& path) {
  if (env.revealPath) {
    env.revealPath(path);
    return;
  }
  if (env.opener) {
    env.opener->revealFile(path);
    return;
  }
  // The file name is dropped and the folder opened: /data/run.sh opens /data.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void copyEditorText(const ActionEditorEnvironment& env, const QString& text) {
  if (env.pasteboard) {
    env.pasteboard->clearContents();
    env.pasteboard->setString(text);
    return;
  }
  QApplication::clipboard()->setText(text);
}

namespace {

// The application's focus widget when it edits text.
class FocusWidgetTextView final : public FocusedTextView {
 public:
  explicit FocusWidgetTextView(QWidget* widget) : m_widget(widget) {}
  QString text() const override {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget)) return rich->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(m_widget)) return line->text();
    return {};
  }
  // A start and a length in UTF-16 units: bcd selected in abcdef gives 1 and 3, whichever way it
  // was dragged. A bare caret gives length 0.
  std::optional<std::pair<int, int>> firstSelectedRange() const override {
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget)) cursor = plain->textCursor();
    else if (auto* rich = qobject_cast<QTextEdit*>(m_widget)) cursor = rich->textCursor();
    else if (auto* line = qobject_cast<QLineEdit*>(m_widget)) {
      if (line->hasSelectedText()) return std::pair{line->selectionStart(), int(line->selectedText().size())};
      return std::pair{line->cursorPosition(), 0};
    } else {
      return std::nullopt;
    }
    return std::pair{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
  }

 private:
  // Not owned and not cleared when the widget is destroyed, so the view must not outlive it.
  QWidget* m_widget;
};

}  // namespace

std::unique_ptr<FocusedTextView> editorFocusedTextView(const ActionEditorEnvironment& env) {
  if (env.focusedTextView) return env.focusedTextView();
  QWidget* focus = QApplication::focusWidget();
  // A null focus widget fails all three casts, so having no focus ends here too.
  if (!qobject_cast<QPlainTextEdit*>(focus) && !qobject_cast<QTextEdit*>(focus) && !qobject_cast<QLineEdit*>(focus)) {
    return nullptr;
  }
  return std::make_unique<FocusWidgetTextView>(focus);
}

}  // namespace editor

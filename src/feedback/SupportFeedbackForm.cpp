/*
 * Holds the state behind the support message form: the editable diagnostics, the status and error
 * texts, and the progress of one send at a time. send hands the fields to the reporter and
 * returns; the reporter's callback later records the outcome and calls m_changed. That callback
 * reaches the form through a shared cell, which the destructor clears.
 */
#include "feedback/SupportFeedbackForm.h"

#include <QCoreApplication>

#include "platform/Pasteboard.h"

namespace feedback {

// The reporter must not be null, as it is asked for its endpoint here. The answer is stored, so an
// endpoint set later does not enable this form.
SupportFeedbackForm::SupportFeedbackForm(std::shared_ptr<SupportFeedbackReporter> reporter,
                                         QString initialDiagnosticsText)
    : diagnosticsText(initialDiagnosticsText),
      m_reporter(std::move(reporter)),
      m_initialDiagnosticsText(std::move(initialDiagnosticsText)),
      m_hasSupportAddress(m_reporter->hasEndpoint()),
      m_self(std::make_shared<SupportFeedbackForm*>(this)) {}

// Callbacks still pending share this cell, find null in it and return without touching the
// destroyed form.
SupportFeedbackForm::~SupportFeedbackForm() { *m_self = nullptr; }

QString SupportFeedbackForm::sentText() { return QCoreApplication::translate("SupportFeedbackSheet", "Message sent."); }

QString SupportFeedbackForm::failureText() {
  return QCoreApplication::translate("SupportFeedbackSheet",
                                     "Unable to send right now. Your message and diagnostics are still here.");
}

QString SupportFeedbackForm::noSupportAddressText() {
  return QCoreApplication::translate(
      "SupportFeedbackSheet",
      "This build of Orvane has no support address, so it cannot send messages. The address is set when Orvane is "
      "built (the CMake option ORVANE_SUPPORT_ENDPOINT), or for one user by the preference "
      "SupportFeedbackReporterEndpoint in ~/.config/Orvane/name.tirl.Orvane.json.");
}

// A message of white space alone counts as empty.
bool SupportFeedbackForm::isSendDisabled() const {
  return !m_hasSupportAddress || m_isSending || message.trimmed().isEmpty();
}

void SupportFeedbackForm::copyDiagnostics(platform::Pasteboard& pasteboard) {
  pasteboard.clearContents();
  pasteboard.setString(diagnosticsText);
  m_statusMessage = QCoreApplication::translate("SupportFeedbackSheet", "Diagnostics copied.");
  m_errorMessage.reset();
}

void SupportFeedbackForm::resetDiagnostics() {
  diagnosticsText = m_initialDiagnosticsText;
  m_statusMessage = QCoreApplication::translate("SupportFeedbackSheet", "Diagnostics reset.");
  m_errorMessage.reset();
}

void SupportFeedbackForm::send() {
  // Also keeps a second send from starting while one is running.
  if (isSendDisabled()) return;
  m_isSending = true;
  m_statusMessage.reset();
  m_errorMessage.reset();
  const std::optional<QString> diagnostics = includesDiagnostics ? std::optional(diagnosticsText) : std::nullopt;
  // Captures the shared cell, not this, because the form may be gone when the answer comes.
  m_reporter->send(message, email, diagnostics, [self = m_self](const SupportFeedbackResult& result) {
    SupportFeedbackForm* form = *self;
    if (!form) return;
    form->m_isSending = false;
    // A result that tests true carries an error. The message and diagnostics are left untouched,
    // so the user can try again.
    if (result) {
      form->m_errorMessage = failureText();
    } else {
      form->m_didSend = true;
    }
    if (form->m_changed) form->m_changed();
  });
}

}  // namespace feedback

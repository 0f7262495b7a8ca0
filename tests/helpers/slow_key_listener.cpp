// Test helper: a screen reader that hears every key on the accessibility bus
// and answers late. It follows the focus (so applications hand their keys to
// the bus) and registers a synchronous keystroke listener for key presses and
// releases that lets each key pass after argv[1] milliseconds.
// Prints "ready" once listening, "key" per key heard; prints "total <n>" and
// exits when standard input closes.
#include <QCoreApplication>
#include <QThread>
#include <atspi/atspi.h>
#include <cstdio>
#include <cstdlib>

#include "HelperProcess.h"

namespace {

struct Listener {
  int delayMs = 0;
  int heard = 0;
};

void onEvent(AtspiEvent* event, void*) { g_boxed_free(atspi_event_get_type(), event); }

gboolean onKey(AtspiDeviceEvent* event, void* data) {
  auto* listener = static_cast<Listener*>(data);
  ++listener->heard;
  std::printf("key\n");
  std::fflush(stdout);
  QThread::msleep(static_cast<unsigned long>(listener->delayMs));
  g_boxed_free(atspi_device_event_get_type(), event);
  return FALSE;  // heard, not taken: the application gets the key
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  Listener listener{std::atoi(argv[1]), 0};
  atspi_init();
  AtspiEventListener* focus = atspi_event_listener_new(onEvent, nullptr, nullptr);
  if (!atspi_event_listener_register(focus, "object:state-changed:focused", nullptr)) return 3;
  AtspiDeviceListener* device = atspi_device_listener_new(onKey, &listener, nullptr);
  // Plain keys and the modifier sets the steps use.
  for (AtspiKeyMaskType modifiers : {0u, 1u << ATSPI_MODIFIER_SHIFT, 1u << ATSPI_MODIFIER_CONTROL}) {
    GError* error = nullptr;
    if (!atspi_register_keystroke_listener(device, nullptr, modifiers,
                                           (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT),
                                           ATSPI_KEYLISTENER_SYNCHRONOUS, &error)) {
      std::fprintf(stderr, "cannot listen: %s\n", error ? error->message : "?");
      return 3;
    }
  }
  const int result = helperprocess::runUntilEndOfInput(listener.heard);
  g_object_unref(device);
  g_object_unref(focus);
  return result;
}

#pragma once
// $XDG_RUNTIME_DIR and $TMPDIR as a test found them, put back on putBack()
// and when it ends, for tests that choose the runtime folder's places.
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

class SavedRuntimePlaces {
 public:
  SavedRuntimePlaces() : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_temp(qgetenv("TMPDIR")) {}
  ~SavedRuntimePlaces() { putBack(); }
  SavedRuntimePlaces(const SavedRuntimePlaces&) = delete;
  SavedRuntimePlaces& operator=(const SavedRuntimePlaces&) = delete;

  void putBack() const {
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", m_runtime}, std::pair{"TMPDIR", m_temp}}) {
      if (value.isNull()) {
        qunsetenv(name);
      } else {
        qputenv(name, value);
      }
    }
  }

 private:
  QByteArray m_runtime;
  QByteArray m_temp;
};

}  // namespace testsupport

#pragma once
// A list of rows its holders share instead of copying: the window's derived
// lists and the table that shows them hold one vector, so handing 100,000
// rows to the table costs nothing. A holder that changes the rows while
// another still holds them gets its own copy first: no holder ever sees the
// rows change under it. Many rows are freed on another thread, whichever
// holder lets go of them last: freeing thousands of rows held the window.
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor {

class SharedRows {
 public:
  using Vector = std::vector<FlatKeysAndActionRow>;
  using value_type = FlatKeysAndActionRow;
  using size_type = Vector::size_type;
  using difference_type = Vector::difference_type;
  using const_reference = const FlatKeysAndActionRow&;
  using reference = const_reference;
  using const_iterator = Vector::const_iterator;
  using iterator = const_iterator;

  SharedRows() = default;
  // Implicit, so that a vector of rows can stand wherever shared rows are
  // asked for.
  SharedRows(Vector rows) : m_rows(adopt(std::move(rows))) {}  // NOLINT(google-explicit-constructor)
  SharedRows(std::initializer_list<FlatKeysAndActionRow> rows) : SharedRows(Vector(rows)) {}

  const Vector& vector() const { return m_rows ? *m_rows : noRows(); }
  operator const Vector&() const { return vector(); }  // NOLINT(google-explicit-constructor)

  size_type size() const { return vector().size(); }
  bool empty() const { return vector().empty(); }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  const_reference operator[](size_type i) const { return vector()[i]; }
  const_reference at(size_type i) const { return vector().at(i); }
  const_reference front() const { return vector().front(); }
  const_reference back() const { return vector().back(); }

  // The rows to change in place, copied first while another holder shares
  // them. Holders on other threads must not read the rows meanwhile: only
  // one that holds them alone changes them in place.
  Vector& edit() {
    if (!m_rows) {
      m_rows = adopt({});
    } else if (m_rows.use_count() > 1) {
      m_rows = adopt(Vector(*m_rows));
    }
    return *m_rows;
  }
  void reserve(size_type count) { edit().reserve(count); }
  void push_back(FlatKeysAndActionRow row) { edit().push_back(std::move(row)); }
  void clear() { m_rows.reset(); }

  // Whether both hold the very same rows, not merely equal ones.
  bool isSharedWith(const SharedRows& other) const {
    return m_rows == other.m_rows || (empty() && other.empty());
  }

  friend bool operator==(const SharedRows& a, const SharedRows& b) {
    return a.isSharedWith(b) || a.vector() == b.vector();
  }

 private:
  static std::shared_ptr<Vector> adopt(Vector rows);
  static const Vector& noRows() {
    static const Vector none;
    return none;
  }

  std::shared_ptr<Vector> m_rows;
};

}  // namespace editor

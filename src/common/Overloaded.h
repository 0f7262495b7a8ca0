#pragma once
// Visiting a std::variant with one lambda per alternative:
// std::visit(common::Overloaded{[](const A&) {...}, [](const B&) {...}}, value);

namespace common {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace common

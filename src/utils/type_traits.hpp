#pragma once
// The field shapes that the record walkers (body binding, the request reference, the JSON writer,
// the database records and the table toolkit) tell apart: an optional value and a list.
#include <optional>
#include <type_traits>
#include <vector>

namespace kb::utils {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace kb::utils

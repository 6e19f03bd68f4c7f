#pragma once
// A move-only owning pointer for headers that many files include: std::unique_ptr brings <memory>
// (some twenty thousand preprocessed lines) into every file, this brings <type_traits> only. The
// pointee must be a complete type wherever an Owned<T> is destroyed.
#include <type_traits>
#include <utility>

namespace kb::utils {

template <class T>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* p) : p_(p) {}
  // Takes over what another owner (a std::unique_ptr) holds.
  template <class P>
    requires(!std::is_lvalue_reference_v<P> && !std::is_same_v<std::remove_cvref_t<P>, Owned> &&
             std::is_convertible_v<decltype(std::declval<P&>().release()), T*>)
  Owned(P&& owner) : p_(owner.release()) {}
  Owned(Owned&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { delete p_; }

  T* get() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives up ownership without deleting.
  T* release() { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) {
    T* old = std::exchange(p_, p);
    delete old;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace kb::utils
